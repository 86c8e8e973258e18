-- Accounts, login tokens, cloud saves, the shop's ledger, ad credits, login throttling
-- and the ad-network stand-in's impressions.
CREATE TABLE accounts (
  id            BIGINT  GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  email         TEXT    NOT NULL UNIQUE,
  name          TEXT    NOT NULL,
  password_hash TEXT    NOT NULL,
  points        BIGINT  NOT NULL DEFAULT 0 CHECK (points >= 0),
  ad_day        BIGINT  NOT NULL DEFAULT 0,
  ad_count      BIGINT  NOT NULL DEFAULT 0,
  created_at    BIGINT  NOT NULL
);

CREATE TABLE tokens (
  token_hash TEXT   PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  expires_at BIGINT NOT NULL
);
CREATE INDEX tokens_by_account ON tokens (account_id);

CREATE TABLE saves (
  account_id BIGINT  PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
  ver        INTEGER NOT NULL,
  body       TEXT    NOT NULL,
  updated_at BIGINT  NOT NULL
);

CREATE TABLE purchases (
  id         BIGINT  GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  account_id BIGINT  NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  item       INTEGER NOT NULL,
  price      BIGINT  NOT NULL,
  created_at BIGINT  NOT NULL
);
CREATE INDEX purchases_by_account ON purchases (account_id);

CREATE TABLE ad_credits (
  transaction_id TEXT   PRIMARY KEY,
  account_id     BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  points         BIGINT NOT NULL,
  day            BIGINT NOT NULL,
  created_at     BIGINT NOT NULL
);
CREATE INDEX ad_credits_by_account ON ad_credits (account_id, day);

CREATE TABLE login_attempts (
  scope        TEXT   NOT NULL,
  key          TEXT   NOT NULL,
  window_start BIGINT NOT NULL,
  count        BIGINT NOT NULL,
  PRIMARY KEY (scope, key)
);

CREATE TABLE adnet_impressions (
  id           TEXT    PRIMARY KEY,
  slot         TEXT    NOT NULL,
  user_id      BIGINT  NOT NULL,
  served_at_ms BIGINT  NOT NULL,
  duration_ms  BIGINT  NOT NULL,
  state        INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX adnet_impressions_by_time ON adnet_impressions (served_at_ms);
