-- Counts each account's password replacements: a login issues its token only while the password it
-- checked is still the current one, so a password change also ends the logins still in flight.
ALTER TABLE accounts ADD COLUMN password_gen INTEGER NOT NULL DEFAULT 0;
