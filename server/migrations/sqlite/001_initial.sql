-- Accounts, login tokens, cloud saves, the shop's ledger, ad credits, login throttling
-- and the ad-network stand-in's impressions.
CREATE TABLE accounts (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  email         TEXT    NOT NULL UNIQUE,
  name          TEXT    NOT NULL,
  password_hash TEXT    NOT NULL,
  points        INTEGER NOT NULL DEFAULT 0 CHECK (points >= 0),
  ad_day        INTEGER NOT NULL DEFAULT 0,
  ad_count      INTEGER NOT NULL DEFAULT 0,
  created_at    INTEGER NOT NULL
);

CREATE TABLE tokens (
  token_hash TEXT    PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX tokens_by_account ON tokens (account_id);

CREATE TABLE saves (
  account_id INTEGER PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
  ver        INTEGER NOT NULL,
  body       TEXT    NOT NULL,
  updated_at INTEGER NOT NULL
);

CREATE TABLE purchases (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  item       INTEGER NOT NULL,
  price      INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX purchases_by_account ON purchases (account_id);

CREATE TABLE ad_credits (
  transaction_id TEXT    PRIMARY KEY,
  account_id     INTEGER NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  points         INTEGER NOT NULL,
  day            INTEGER NOT NULL,
  created_at     INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX ad_credits_by_account ON ad_credits (account_id, day);

CREATE TABLE login_attempts (
  scope        TEXT    NOT NULL,
  key          TEXT    NOT NULL,
  window_start INTEGER NOT NULL,
  count        INTEGER NOT NULL,
  PRIMARY KEY (scope, key)
) WITHOUT ROWID;

CREATE TABLE adnet_impressions (
  id           TEXT    PRIMARY KEY,
  slot         TEXT    NOT NULL,
  user_id      INTEGER NOT NULL,
  served_at_ms INTEGER NOT NULL,
  duration_ms  INTEGER NOT NULL,
  state        INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;
CREATE INDEX adnet_impressions_by_time ON adnet_impressions (served_at_ms);
