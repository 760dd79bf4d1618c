-- The store's own tables: never reachable through the client API.

CREATE TABLE auth_users (
    id TEXT NOT NULL PRIMARY KEY,
    email TEXT NOT NULL,
    password_hash TEXT,
    email_confirmed_at TIMESTAMPTZ,
    user_metadata JSONB,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE UNIQUE INDEX auth_users_email_key ON auth_users (lower(email));

CREATE TABLE auth_sessions (
    id TEXT NOT NULL PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES auth_users (id) ON DELETE CASCADE,
    access_token_hash TEXT NOT NULL,
    refresh_token_hash TEXT NOT NULL,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    expires_at TIMESTAMPTZ NOT NULL
);

CREATE TABLE storage_objects (
    id TEXT NOT NULL PRIMARY KEY,
    bucket TEXT NOT NULL,
    path TEXT NOT NULL,
    content_type TEXT,
    cache_control TEXT,
    size BIGINT NOT NULL DEFAULT 0,
    sha256 TEXT,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE UNIQUE INDEX storage_objects_path_key ON storage_objects (bucket, path);

CREATE TABLE velor_applied_orders (
    order_id TEXT NOT NULL PRIMARY KEY,
    applied_at TIMESTAMPTZ NOT NULL
);

CREATE TABLE passcode_attempts (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL,
    user_id TEXT,
    failed_at TIMESTAMPTZ NOT NULL,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX passcode_attempts_idx ON passcode_attempts (restaurant_id, failed_at);
