-- Account deletion keeps the shop's ledger and the ad credits without the account link; operator
-- point grants with their reason; the notice an operator sets; indexes for the periodic purge.
CREATE TABLE purchases_kept (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER REFERENCES accounts (id) ON DELETE SET NULL,
  item       INTEGER NOT NULL,
  price      INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
INSERT INTO purchases_kept (id, account_id, item, price, created_at)
  SELECT id, account_id, item, price, created_at FROM purchases;
DROP TABLE purchases;
ALTER TABLE purchases_kept RENAME TO purchases;
CREATE INDEX purchases_by_account ON purchases (account_id);
CREATE INDEX purchases_by_time ON purchases (created_at);

CREATE TABLE ad_credits_kept (
  transaction_id TEXT    PRIMARY KEY,
  account_id     INTEGER REFERENCES accounts (id) ON DELETE SET NULL,
  points         INTEGER NOT NULL,
  day            INTEGER NOT NULL,
  created_at     INTEGER NOT NULL
) WITHOUT ROWID;
INSERT INTO ad_credits_kept (transaction_id, account_id, points, day, created_at)
  SELECT transaction_id, account_id, points, day, created_at FROM ad_credits;
DROP TABLE ad_credits;
ALTER TABLE ad_credits_kept RENAME TO ad_credits;
CREATE INDEX ad_credits_by_account ON ad_credits (account_id, day);
CREATE INDEX ad_credits_by_day ON ad_credits (day);

CREATE TABLE point_grants (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER REFERENCES accounts (id) ON DELETE SET NULL,
  points     INTEGER NOT NULL,
  reason     TEXT    NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX point_grants_by_account ON point_grants (account_id);

CREATE TABLE server_values (
  name       TEXT    PRIMARY KEY,
  value      TEXT    NOT NULL,
  updated_at INTEGER NOT NULL
) WITHOUT ROWID;

CREATE INDEX tokens_by_expiry ON tokens (expires_at);
CREATE INDEX login_attempts_by_window ON login_attempts (window_start);
CREATE INDEX adnet_impressions_by_user ON adnet_impressions (user_id);
