-- Account deletion keeps the shop's ledger and the ad credits without the account link; operator
-- point grants with their reason; the notice an operator sets; indexes for the periodic purge.
ALTER TABLE purchases ALTER COLUMN account_id DROP NOT NULL;
ALTER TABLE purchases DROP CONSTRAINT purchases_account_id_fkey;
ALTER TABLE purchases ADD CONSTRAINT purchases_account_id_fkey
  FOREIGN KEY (account_id) REFERENCES accounts (id) ON DELETE SET NULL;
CREATE INDEX purchases_by_time ON purchases (created_at);

ALTER TABLE ad_credits ALTER COLUMN account_id DROP NOT NULL;
ALTER TABLE ad_credits DROP CONSTRAINT ad_credits_account_id_fkey;
ALTER TABLE ad_credits ADD CONSTRAINT ad_credits_account_id_fkey
  FOREIGN KEY (account_id) REFERENCES accounts (id) ON DELETE SET NULL;
CREATE INDEX ad_credits_by_day ON ad_credits (day);

CREATE TABLE point_grants (
  id         BIGINT  GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  account_id BIGINT  REFERENCES accounts (id) ON DELETE SET NULL,
  points     BIGINT  NOT NULL,
  reason     TEXT    NOT NULL,
  created_at BIGINT  NOT NULL
);
CREATE INDEX point_grants_by_account ON point_grants (account_id);

CREATE TABLE server_values (
  name       TEXT   PRIMARY KEY,
  value      TEXT   NOT NULL,
  updated_at BIGINT NOT NULL
);

CREATE INDEX tokens_by_expiry ON tokens (expires_at);
CREATE INDEX login_attempts_by_window ON login_attempts (window_start);
CREATE INDEX adnet_impressions_by_user ON adnet_impressions (user_id);
