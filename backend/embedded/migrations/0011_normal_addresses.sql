-- E-mail addresses are kept and compared in one normal form (the Unicode
-- compatibility form, case folded, no space of any kind at either end), as
-- every address typed now is. Stored ones are brought into it; one whose
-- form another row of its kind already has is left as it was, for its
-- owner to settle, since two accounts are never merged.
UPDATE auth_users SET email = kobu_address(email)
WHERE email <> kobu_address(email)
    AND NOT EXISTS (SELECT 1 FROM auth_users AS other
                    WHERE other.id <> auth_users.id AND kobu_address(other.email) = kobu_address(auth_users.email));

UPDATE restaurant_members SET email = kobu_address(email)
WHERE email <> kobu_address(email)
    AND NOT EXISTS (SELECT 1 FROM restaurant_members AS other
                    WHERE other.id <> restaurant_members.id AND other.restaurant_id = restaurant_members.restaurant_id
                        AND kobu_address(other.email) = kobu_address(restaurant_members.email));

UPDATE platform_admins SET email = kobu_address(email)
WHERE email <> kobu_address(email)
    AND NOT EXISTS (SELECT 1 FROM platform_admins AS other
                    WHERE other.id <> platform_admins.id AND kobu_address(other.email) = kobu_address(platform_admins.email));

UPDATE invitation_codes SET email = kobu_address(email) WHERE email <> kobu_address(email);

-- Counts of failures under another form of an address are no longer met.
DELETE FROM sign_in_failures WHERE email <> kobu_address(email);
