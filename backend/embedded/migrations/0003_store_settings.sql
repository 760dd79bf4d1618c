-- The store's own settings by name, e.g. the port its images are served on.
CREATE TABLE store_settings (
    key TEXT NOT NULL PRIMARY KEY,
    value TEXT NOT NULL
) STRICT;
