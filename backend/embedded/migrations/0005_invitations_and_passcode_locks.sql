-- One-time invitation codes. A membership or platform administrator row
-- that carries only an e-mail is bound to an account only by the code made
-- when the row was added, kept as its SHA-256 hash; one code per row.
CREATE TABLE invitation_codes (
    id TEXT NOT NULL PRIMARY KEY,
    invited_table TEXT NOT NULL CONSTRAINT invitation_codes_invited_table_check CHECK (invited_table IN ('restaurant_members', 'platform_admins')),
    invited_id TEXT NOT NULL,
    email TEXT NOT NULL,
    code_hash TEXT NOT NULL,
    expires_at TEXT NOT NULL CONSTRAINT invitation_codes_expires_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', expires_at) IS expires_at),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT invitation_codes_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE UNIQUE INDEX invitation_codes_invited_key ON invitation_codes (invited_table, invited_id);

CREATE INDEX invitation_codes_email_idx ON invitation_codes (email);

-- A restaurant whose members together tried too many wrong admin passcodes:
-- its passcode checks are refused until locked_until.
CREATE TABLE passcode_locks (
    restaurant_id TEXT NOT NULL PRIMARY KEY,
    locked_until TEXT NOT NULL CONSTRAINT passcode_locks_locked_until_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', locked_until) IS locked_until)
) STRICT;

INSERT INTO schema_column_kinds (table_name, column_name, kind) VALUES
    ('invitation_codes', 'expires_at', 'timestamp'),
    ('invitation_codes', 'created_at', 'timestamp'),
    ('passcode_locks', 'locked_until', 'timestamp');
