-- Every table STRICT, so a value of the wrong type can never be stored,
-- whoever writes the file. SQLite knows only INTEGER, REAL and TEXT, so the
-- column kinds the first migrations declared (BOOLEAN, JSONB, TIMESTAMPTZ,
-- DATE) live on as CHECK constraints and as rows of schema_column_kinds,
-- which the store reads to type its values; a later migration that adds
-- such a column adds its row there too.
--
-- The store runs this script with the old tables renamed to kobu_old_<name>
-- and copies their rows over afterwards, converting what the loose typing
-- let in (see strict_migration.cpp); a row that cannot be converted fails
-- the migration and leaves the file as it was.
--
-- Timestamps: "yyyy-MM-ddTHH:mm:ss.zzzZ" in UTC; booleans: 0 or 1.

CREATE TABLE restaurants (
    id TEXT NOT NULL PRIMARY KEY,
    name TEXT NOT NULL,
    slug TEXT NOT NULL,
    phone TEXT,
    address TEXT,
    logo_url TEXT,
    is_active INTEGER NOT NULL DEFAULT 1 CONSTRAINT restaurants_is_active_check CHECK (is_active IN (0, 1)),
    auto_access_enabled INTEGER NOT NULL DEFAULT 0 CONSTRAINT restaurants_auto_access_enabled_check CHECK (auto_access_enabled IN (0, 1)),
    opening_time TEXT,
    closing_time TEXT,
    app_appearance TEXT NOT NULL DEFAULT 'system' CONSTRAINT restaurants_app_appearance_check CHECK (app_appearance IN ('light', 'dark', 'system')),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT restaurants_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT restaurants_updated_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', updated_at) IS updated_at)
) STRICT;

CREATE UNIQUE INDEX restaurants_slug_key ON restaurants (lower(slug));

CREATE TABLE restaurant_members (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    user_id TEXT,
    email TEXT NOT NULL,
    role TEXT NOT NULL CONSTRAINT restaurant_members_role_check CHECK (lower(trim(role)) IN ('admin', 'owner', 'manager', 'cook', 'waiter')),
    is_active INTEGER NOT NULL DEFAULT 1 CONSTRAINT restaurant_members_is_active_check CHECK (is_active IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT restaurant_members_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT restaurant_members_updated_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', updated_at) IS updated_at)
) STRICT;

CREATE UNIQUE INDEX restaurant_members_email_key ON restaurant_members (restaurant_id, lower(email));

CREATE INDEX restaurant_members_user_idx ON restaurant_members (user_id);

CREATE TABLE platform_admins (
    id TEXT NOT NULL PRIMARY KEY,
    user_id TEXT UNIQUE,
    email TEXT,
    role TEXT NOT NULL,
    is_active INTEGER DEFAULT 1 CONSTRAINT platform_admins_is_active_check CHECK (is_active IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT platform_admins_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE UNIQUE INDEX platform_admins_email_key ON platform_admins (lower(email));

CREATE TABLE restaurant_branding (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL UNIQUE REFERENCES restaurants (id) ON DELETE CASCADE,
    restaurant_name TEXT,
    restaurant_name_font TEXT,
    hero_tagline TEXT,
    hero_description TEXT,
    banner_image TEXT,
    logo_image TEXT,
    bill_logo_image TEXT,
    upi_id TEXT,
    business_address TEXT,
    gstin TEXT,
    fssai TEXT,
    instagram TEXT,
    email TEXT,
    phone_number TEXT,
    whatsapp TEXT,
    google_maps TEXT,
    apple_maps TEXT,
    x_link TEXT,
    cancel_override_passcode TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT restaurant_branding_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT restaurant_branding_updated_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', updated_at) IS updated_at)
) STRICT;

CREATE TABLE restaurant_order_settings (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL UNIQUE REFERENCES restaurants (id) ON DELETE CASCADE,
    packaging_per_item REAL NOT NULL DEFAULT 10,
    delivery_charge REAL NOT NULL DEFAULT 40,
    gst_enabled INTEGER NOT NULL DEFAULT 0 CONSTRAINT restaurant_order_settings_gst_enabled_check CHECK (gst_enabled IN (0, 1)),
    gst_percent REAL NOT NULL DEFAULT 0,
    cgst_split_percent REAL NOT NULL DEFAULT 50,
    sgst_split_percent REAL NOT NULL DEFAULT 50,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT restaurant_order_settings_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT restaurant_order_settings_updated_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', updated_at) IS updated_at)
) STRICT;

CREATE TABLE orders (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    order_number INTEGER,
    order_type TEXT CONSTRAINT orders_order_type_check CHECK (order_type IN ('dine_in', 'takeaway', 'delivery', 'pickup')),
    customer_note TEXT,
    customer_name TEXT,
    customer_phone TEXT,
    delivery_address TEXT,
    customer_request TEXT,
    status TEXT NOT NULL DEFAULT 'pending' CONSTRAINT orders_status_check CHECK (status IN ('pending', 'accepted', 'preparing', 'ready', 'served', 'tabbed', 'cancelled', 'completed')),
    subtotal REAL NOT NULL DEFAULT 0,
    charges TEXT NOT NULL DEFAULT '[]' CONSTRAINT orders_charges_check CHECK (charges IS NULL OR (json_valid(charges) AND json_type(charges) = 'array')),
    charges_total REAL NOT NULL DEFAULT 0,
    discount_percent REAL NOT NULL DEFAULT 0,
    discount_percent_amount REAL NOT NULL DEFAULT 0,
    discount_percent_label TEXT,
    flat_discount REAL NOT NULL DEFAULT 0,
    flat_discount_label TEXT,
    grand_total REAL NOT NULL DEFAULT 0,
    total_amount REAL,
    total REAL,
    payment_method TEXT,
    payment_upi_amount REAL NOT NULL DEFAULT 0,
    payment_cash_amount REAL NOT NULL DEFAULT 0,
    payment_completed INTEGER NOT NULL DEFAULT 0 CONSTRAINT orders_payment_completed_check CHECK (payment_completed IN (0, 1)),
    payment_status TEXT,
    order_completed INTEGER NOT NULL DEFAULT 0 CONSTRAINT orders_order_completed_check CHECK (order_completed IN (0, 1)),
    completed_at TEXT CONSTRAINT orders_completed_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', completed_at) IS completed_at),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT orders_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT orders_updated_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', updated_at) IS updated_at)
) STRICT;

CREATE UNIQUE INDEX orders_number_key ON orders (restaurant_id, order_number);

CREATE INDEX orders_restaurant_created_idx ON orders (restaurant_id, created_at);

CREATE TABLE order_items (
    id TEXT NOT NULL PRIMARY KEY,
    order_id TEXT NOT NULL REFERENCES orders (id) ON DELETE CASCADE,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    menu_item_id TEXT,
    variant_id TEXT,
    item_name TEXT,
    variant_name TEXT,
    unit_price REAL NOT NULL DEFAULT 0,
    quantity INTEGER NOT NULL DEFAULT 1,
    line_total REAL NOT NULL DEFAULT 0,
    sac_code_snapshot TEXT,
    gst_percent_snapshot REAL,
    cgst_percent_snapshot REAL,
    sgst_percent_snapshot REAL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT order_items_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE INDEX order_items_order_idx ON order_items (order_id);

CREATE TABLE merged_orders (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    merged_order_number TEXT,
    source_orders TEXT NOT NULL DEFAULT '[]' CONSTRAINT merged_orders_source_orders_check CHECK (source_orders IS NULL OR (json_valid(source_orders) AND json_type(source_orders) = 'array')),
    items TEXT NOT NULL DEFAULT '[]' CONSTRAINT merged_orders_items_check CHECK (items IS NULL OR (json_valid(items) AND json_type(items) = 'array')),
    status TEXT NOT NULL DEFAULT 'pending',
    subtotal REAL NOT NULL DEFAULT 0,
    charges_total REAL NOT NULL DEFAULT 0,
    discount_total REAL NOT NULL DEFAULT 0,
    grand_total REAL NOT NULL DEFAULT 0,
    order_completed INTEGER NOT NULL DEFAULT 0 CONSTRAINT merged_orders_order_completed_check CHECK (order_completed IN (0, 1)),
    payment_completed INTEGER NOT NULL DEFAULT 0 CONSTRAINT merged_orders_payment_completed_check CHECK (payment_completed IN (0, 1)),
    completed_at TEXT CONSTRAINT merged_orders_completed_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', completed_at) IS completed_at),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT merged_orders_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT merged_orders_updated_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', updated_at) IS updated_at)
) STRICT;

CREATE UNIQUE INDEX merged_orders_number_key ON merged_orders (restaurant_id, merged_order_number);

CREATE INDEX merged_orders_restaurant_created_idx ON merged_orders (restaurant_id, created_at);

CREATE TABLE menu_categories (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1 CONSTRAINT menu_categories_is_active_check CHECK (is_active IN (0, 1)),
    is_in_house INTEGER NOT NULL DEFAULT 0 CONSTRAINT menu_categories_is_in_house_check CHECK (is_in_house IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT menu_categories_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE TABLE menu_items (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    category_id TEXT REFERENCES menu_categories (id) ON DELETE SET NULL,
    name TEXT NOT NULL,
    description TEXT,
    image_url TEXT,
    base_price REAL NOT NULL DEFAULT 0,
    stock_enabled INTEGER NOT NULL DEFAULT 1 CONSTRAINT menu_items_stock_enabled_check CHECK (stock_enabled IN (0, 1)),
    stock_count INTEGER NOT NULL DEFAULT 0,
    is_available INTEGER NOT NULL DEFAULT 1 CONSTRAINT menu_items_is_available_check CHECK (is_available IN (0, 1)),
    vavu_type TEXT NOT NULL DEFAULT 'unassigned',
    sac_code TEXT NOT NULL DEFAULT '996331',
    gst_percent REAL NOT NULL DEFAULT 5,
    is_active INTEGER NOT NULL DEFAULT 1 CONSTRAINT menu_items_is_active_check CHECK (is_active IN (0, 1)),
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT menu_items_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    deleted_at TEXT CONSTRAINT menu_items_deleted_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', deleted_at) IS deleted_at)
) STRICT;

CREATE TABLE menu_variants (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    menu_item_id TEXT NOT NULL REFERENCES menu_items (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    price REAL NOT NULL DEFAULT 0,
    is_available INTEGER NOT NULL DEFAULT 1 CONSTRAINT menu_variants_is_available_check CHECK (is_available IN (0, 1)),
    vavu_type TEXT NOT NULL DEFAULT 'unassigned',
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT menu_variants_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE TABLE inventory_items (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    category TEXT NOT NULL DEFAULT 'other',
    unit_type TEXT NOT NULL DEFAULT 'count',
    base_unit TEXT NOT NULL DEFAULT 'pcs',
    current_quantity REAL NOT NULL DEFAULT 0,
    low_stock_quantity REAL NOT NULL DEFAULT 0,
    hsn_code TEXT,
    gst_percent REAL NOT NULL DEFAULT 5,
    currency_code TEXT NOT NULL DEFAULT 'INR',
    last_purchase_unit_cost REAL,
    average_unit_cost REAL,
    supplier_name TEXT,
    notes TEXT,
    is_active INTEGER NOT NULL DEFAULT 1 CONSTRAINT inventory_items_is_active_check CHECK (is_active IN (0, 1)),
    is_deleted INTEGER NOT NULL DEFAULT 0 CONSTRAINT inventory_items_is_deleted_check CHECK (is_deleted IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT inventory_items_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT inventory_items_updated_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', updated_at) IS updated_at)
) STRICT;

CREATE TABLE menu_inventory_recipes (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    menu_item_id TEXT NOT NULL REFERENCES menu_items (id) ON DELETE CASCADE,
    menu_variant_id TEXT REFERENCES menu_variants (id) ON DELETE CASCADE,
    inventory_item_id TEXT NOT NULL REFERENCES inventory_items (id) ON DELETE CASCADE,
    usage_type TEXT NOT NULL DEFAULT 'ingredient',
    applies_to TEXT NOT NULL DEFAULT 'all',
    quantity REAL NOT NULL DEFAULT 0,
    unit TEXT,
    base_quantity REAL,
    base_unit TEXT,
    is_active INTEGER NOT NULL DEFAULT 1 CONSTRAINT menu_inventory_recipes_is_active_check CHECK (is_active IN (0, 1)),
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT menu_inventory_recipes_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE TABLE inventory_movements (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    inventory_item_id TEXT NOT NULL REFERENCES inventory_items (id) ON DELETE CASCADE,
    source_type TEXT NOT NULL DEFAULT 'manual' CONSTRAINT inventory_movements_source_type_check CHECK (source_type IN ('manual', 'velor')),
    movement_type TEXT NOT NULL CONSTRAINT inventory_movements_movement_type_check CHECK (movement_type IN ('purchase', 'add', 'opening', 'reduce', 'wastage', 'adjustment', 'correction', 'low_stock_report', 'serve_deduction')),
    entered_quantity REAL,
    entered_unit TEXT,
    adjustment_target_quantity REAL,
    previous_quantity REAL,
    new_quantity REAL,
    base_quantity_abs REAL,
    base_unit TEXT,
    quantity_delta_base REAL,
    unit_cost REAL,
    total_cost REAL,
    currency_code TEXT,
    supplier_name TEXT,
    reason TEXT,
    inventory_item_name_snapshot TEXT,
    inventory_item_category_snapshot TEXT,
    inventory_item_unit_snapshot TEXT,
    hsn_code_snapshot TEXT,
    gst_percent_snapshot REAL,
    order_id TEXT,
    order_item_id TEXT,
    menu_item_id TEXT,
    menu_variant_id TEXT,
    metadata TEXT CONSTRAINT inventory_movements_metadata_check CHECK (metadata IS NULL OR (json_valid(metadata) AND json_type(metadata) = 'object')),
    corrects_movement_id TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT inventory_movements_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE INDEX inventory_movements_restaurant_created_idx ON inventory_movements (restaurant_id, created_at);

CREATE TABLE audit_logs (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    user_id TEXT,
    actor_email TEXT,
    actor_role TEXT,
    action TEXT NOT NULL,
    entity_type TEXT NOT NULL DEFAULT 'general',
    entity_id TEXT,
    entity_label TEXT,
    summary TEXT,
    old_data TEXT CONSTRAINT audit_logs_old_data_check CHECK (old_data IS NULL OR (json_valid(old_data) AND json_type(old_data) = 'object')),
    new_data TEXT CONSTRAINT audit_logs_new_data_check CHECK (new_data IS NULL OR (json_valid(new_data) AND json_type(new_data) = 'object')),
    metadata TEXT CONSTRAINT audit_logs_metadata_check CHECK (metadata IS NULL OR (json_valid(metadata) AND json_type(metadata) = 'object')),
    details TEXT CONSTRAINT audit_logs_details_check CHECK (details IS NULL OR (json_valid(details) AND json_type(details) = 'object')),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT audit_logs_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE INDEX audit_logs_restaurant_created_idx ON audit_logs (restaurant_id, created_at);

CREATE TABLE platform_audit_logs (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT,
    actor_user_id TEXT,
    actor_email TEXT,
    actor_role TEXT,
    action TEXT NOT NULL,
    entity_type TEXT NOT NULL DEFAULT 'restaurant',
    entity_id TEXT,
    entity_label TEXT,
    summary TEXT,
    details TEXT CONSTRAINT platform_audit_logs_details_check CHECK (details IS NULL OR (json_valid(details) AND json_type(details) = 'object')),
    metadata TEXT CONSTRAINT platform_audit_logs_metadata_check CHECK (metadata IS NULL OR (json_valid(metadata) AND json_type(metadata) = 'object')),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT platform_audit_logs_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE INDEX platform_audit_logs_restaurant_created_idx ON platform_audit_logs (restaurant_id, created_at);

CREATE TABLE kobu_workforce_staff (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    role_category TEXT,
    salary_amount REAL NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1 CONSTRAINT kobu_workforce_staff_is_active_check CHECK (is_active IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT kobu_workforce_staff_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT kobu_workforce_staff_updated_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', updated_at) IS updated_at)
) STRICT;

CREATE TABLE kobu_staff_attendance (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    staff_id TEXT NOT NULL REFERENCES kobu_workforce_staff (id) ON DELETE CASCADE,
    attendance_date TEXT NOT NULL CONSTRAINT kobu_staff_attendance_attendance_date_check CHECK (date(attendance_date) IS attendance_date),
    status TEXT NOT NULL CONSTRAINT kobu_staff_attendance_status_check CHECK (status IN ('present', 'absent', 'half_day', 'leave')),
    remarks TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT kobu_staff_attendance_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE TABLE kobu_staff_salary_adjustments (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    staff_id TEXT NOT NULL REFERENCES kobu_workforce_staff (id) ON DELETE CASCADE,
    adjustment_type TEXT NOT NULL CONSTRAINT kobu_staff_salary_adjustments_adjustment_type_check CHECK (adjustment_type IN ('addition', 'deduction')),
    amount REAL NOT NULL CONSTRAINT kobu_staff_salary_adjustments_amount_check CHECK (amount > 0),
    reason TEXT,
    adjustment_date TEXT NOT NULL CONSTRAINT kobu_staff_salary_adjustments_adjustment_date_check CHECK (date(adjustment_date) IS adjustment_date),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT kobu_staff_salary_adjustments_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE TABLE kobu_staff_salary_payments (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    staff_id TEXT NOT NULL REFERENCES kobu_workforce_staff (id) ON DELETE CASCADE,
    paid_from TEXT NOT NULL CONSTRAINT kobu_staff_salary_payments_paid_from_check CHECK (date(paid_from) IS paid_from),
    paid_to TEXT NOT NULL CONSTRAINT kobu_staff_salary_payments_paid_to_check CHECK (date(paid_to) IS paid_to),
    base_salary_snapshot REAL NOT NULL DEFAULT 0,
    additions_total REAL NOT NULL DEFAULT 0,
    deductions_total REAL NOT NULL DEFAULT 0,
    final_paid_amount REAL NOT NULL DEFAULT 0,
    paid_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT kobu_staff_salary_payments_paid_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', paid_at) IS paid_at),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT kobu_staff_salary_payments_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE TABLE kobu_restaurant_owners (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    share_percent REAL NOT NULL DEFAULT 0 CONSTRAINT kobu_restaurant_owners_share_percent_check CHECK (share_percent >= 0 AND share_percent <= 100),
    is_active INTEGER NOT NULL DEFAULT 1 CONSTRAINT kobu_restaurant_owners_is_active_check CHECK (is_active IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT kobu_restaurant_owners_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT kobu_restaurant_owners_updated_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', updated_at) IS updated_at)
) STRICT;

CREATE TABLE kobu_owner_tabs (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    order_id TEXT NOT NULL,
    owner_id TEXT NOT NULL REFERENCES kobu_restaurant_owners (id) ON DELETE CASCADE,
    order_number TEXT,
    tab_total REAL NOT NULL DEFAULT 0,
    item_count INTEGER NOT NULL DEFAULT 0,
    order_snapshot TEXT CONSTRAINT kobu_owner_tabs_order_snapshot_check CHECK (order_snapshot IS NULL OR (json_valid(order_snapshot) AND json_type(order_snapshot) = 'object')),
    tabbed_by_user_id TEXT,
    tabbed_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT kobu_owner_tabs_tabbed_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', tabbed_at) IS tabbed_at),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT kobu_owner_tabs_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE UNIQUE INDEX kobu_owner_tabs_order_key ON kobu_owner_tabs (restaurant_id, order_id);

CREATE TABLE restaurant_push_tokens (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    user_id TEXT NOT NULL,
    fcm_token TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1 CONSTRAINT restaurant_push_tokens_is_active_check CHECK (is_active IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT restaurant_push_tokens_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT restaurant_push_tokens_updated_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', updated_at) IS updated_at)
) STRICT;

CREATE UNIQUE INDEX restaurant_push_tokens_key ON restaurant_push_tokens (restaurant_id, user_id, fcm_token);

CREATE TABLE auth_users (
    id TEXT NOT NULL PRIMARY KEY,
    email TEXT NOT NULL,
    password_hash TEXT,
    email_confirmed_at TEXT CONSTRAINT auth_users_email_confirmed_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', email_confirmed_at) IS email_confirmed_at),
    user_metadata TEXT CONSTRAINT auth_users_user_metadata_check CHECK (user_metadata IS NULL OR (json_valid(user_metadata) AND json_type(user_metadata) = 'object')),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT auth_users_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT auth_users_updated_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', updated_at) IS updated_at)
) STRICT;

CREATE UNIQUE INDEX auth_users_email_key ON auth_users (lower(email));

CREATE TABLE auth_sessions (
    id TEXT NOT NULL PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES auth_users (id) ON DELETE CASCADE,
    access_token_hash TEXT NOT NULL,
    refresh_token_hash TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT auth_sessions_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    expires_at TEXT NOT NULL CONSTRAINT auth_sessions_expires_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', expires_at) IS expires_at)
) STRICT;

CREATE TABLE storage_objects (
    id TEXT NOT NULL PRIMARY KEY,
    bucket TEXT NOT NULL,
    path TEXT NOT NULL,
    content_type TEXT,
    cache_control TEXT,
    size INTEGER NOT NULL DEFAULT 0,
    sha256 TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT storage_objects_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT storage_objects_updated_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', updated_at) IS updated_at)
) STRICT;

CREATE UNIQUE INDEX storage_objects_path_key ON storage_objects (bucket, path);

CREATE TABLE velor_applied_orders (
    order_id TEXT NOT NULL PRIMARY KEY,
    applied_at TEXT NOT NULL CONSTRAINT velor_applied_orders_applied_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', applied_at) IS applied_at)
) STRICT;

CREATE TABLE passcode_attempts (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL,
    user_id TEXT,
    failed_at TEXT NOT NULL CONSTRAINT passcode_attempts_failed_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', failed_at) IS failed_at),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) CONSTRAINT passcode_attempts_created_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', created_at) IS created_at)
) STRICT;

CREATE INDEX passcode_attempts_idx ON passcode_attempts (restaurant_id, failed_at);

CREATE TABLE schema_column_kinds (
    table_name TEXT NOT NULL,
    column_name TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('boolean', 'json', 'json_array', 'json_object', 'timestamp', 'date')),
    PRIMARY KEY (table_name, column_name)
) STRICT;


-- Failed sign-ins per address, so the slow-down outlives a restart.
CREATE TABLE sign_in_failures (
    email TEXT NOT NULL PRIMARY KEY,
    failures INTEGER NOT NULL DEFAULT 0 CONSTRAINT sign_in_failures_failures_check CHECK (failures >= 0),
    locked_until TEXT CONSTRAINT sign_in_failures_locked_until_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', locked_until) IS locked_until)
) STRICT;

INSERT INTO schema_column_kinds (table_name, column_name, kind) VALUES
    ('sign_in_failures', 'locked_until', 'timestamp'),
    ('restaurants', 'is_active', 'boolean'),
    ('restaurants', 'auto_access_enabled', 'boolean'),
    ('restaurants', 'created_at', 'timestamp'),
    ('restaurants', 'updated_at', 'timestamp'),
    ('restaurant_members', 'is_active', 'boolean'),
    ('restaurant_members', 'created_at', 'timestamp'),
    ('restaurant_members', 'updated_at', 'timestamp'),
    ('platform_admins', 'is_active', 'boolean'),
    ('platform_admins', 'created_at', 'timestamp'),
    ('restaurant_branding', 'created_at', 'timestamp'),
    ('restaurant_branding', 'updated_at', 'timestamp'),
    ('restaurant_order_settings', 'gst_enabled', 'boolean'),
    ('restaurant_order_settings', 'created_at', 'timestamp'),
    ('restaurant_order_settings', 'updated_at', 'timestamp'),
    ('orders', 'charges', 'json_array'),
    ('orders', 'payment_completed', 'boolean'),
    ('orders', 'order_completed', 'boolean'),
    ('orders', 'completed_at', 'timestamp'),
    ('orders', 'created_at', 'timestamp'),
    ('orders', 'updated_at', 'timestamp'),
    ('order_items', 'created_at', 'timestamp'),
    ('merged_orders', 'source_orders', 'json_array'),
    ('merged_orders', 'items', 'json_array'),
    ('merged_orders', 'order_completed', 'boolean'),
    ('merged_orders', 'payment_completed', 'boolean'),
    ('merged_orders', 'completed_at', 'timestamp'),
    ('merged_orders', 'created_at', 'timestamp'),
    ('merged_orders', 'updated_at', 'timestamp'),
    ('menu_categories', 'is_active', 'boolean'),
    ('menu_categories', 'is_in_house', 'boolean'),
    ('menu_categories', 'created_at', 'timestamp'),
    ('menu_items', 'stock_enabled', 'boolean'),
    ('menu_items', 'is_available', 'boolean'),
    ('menu_items', 'is_active', 'boolean'),
    ('menu_items', 'created_at', 'timestamp'),
    ('menu_items', 'deleted_at', 'timestamp'),
    ('menu_variants', 'is_available', 'boolean'),
    ('menu_variants', 'created_at', 'timestamp'),
    ('inventory_items', 'is_active', 'boolean'),
    ('inventory_items', 'is_deleted', 'boolean'),
    ('inventory_items', 'created_at', 'timestamp'),
    ('inventory_items', 'updated_at', 'timestamp'),
    ('menu_inventory_recipes', 'is_active', 'boolean'),
    ('menu_inventory_recipes', 'created_at', 'timestamp'),
    ('inventory_movements', 'metadata', 'json_object'),
    ('inventory_movements', 'created_at', 'timestamp'),
    ('audit_logs', 'old_data', 'json_object'),
    ('audit_logs', 'new_data', 'json_object'),
    ('audit_logs', 'metadata', 'json_object'),
    ('audit_logs', 'details', 'json_object'),
    ('audit_logs', 'created_at', 'timestamp'),
    ('platform_audit_logs', 'details', 'json_object'),
    ('platform_audit_logs', 'metadata', 'json_object'),
    ('platform_audit_logs', 'created_at', 'timestamp'),
    ('kobu_workforce_staff', 'is_active', 'boolean'),
    ('kobu_workforce_staff', 'created_at', 'timestamp'),
    ('kobu_workforce_staff', 'updated_at', 'timestamp'),
    ('kobu_staff_attendance', 'attendance_date', 'date'),
    ('kobu_staff_attendance', 'created_at', 'timestamp'),
    ('kobu_staff_salary_adjustments', 'adjustment_date', 'date'),
    ('kobu_staff_salary_adjustments', 'created_at', 'timestamp'),
    ('kobu_staff_salary_payments', 'paid_from', 'date'),
    ('kobu_staff_salary_payments', 'paid_to', 'date'),
    ('kobu_staff_salary_payments', 'paid_at', 'timestamp'),
    ('kobu_staff_salary_payments', 'created_at', 'timestamp'),
    ('kobu_restaurant_owners', 'is_active', 'boolean'),
    ('kobu_restaurant_owners', 'created_at', 'timestamp'),
    ('kobu_restaurant_owners', 'updated_at', 'timestamp'),
    ('kobu_owner_tabs', 'order_snapshot', 'json_object'),
    ('kobu_owner_tabs', 'tabbed_at', 'timestamp'),
    ('kobu_owner_tabs', 'created_at', 'timestamp'),
    ('restaurant_push_tokens', 'is_active', 'boolean'),
    ('restaurant_push_tokens', 'created_at', 'timestamp'),
    ('restaurant_push_tokens', 'updated_at', 'timestamp'),
    ('auth_users', 'email_confirmed_at', 'timestamp'),
    ('auth_users', 'user_metadata', 'json_object'),
    ('auth_users', 'created_at', 'timestamp'),
    ('auth_users', 'updated_at', 'timestamp'),
    ('auth_sessions', 'created_at', 'timestamp'),
    ('auth_sessions', 'expires_at', 'timestamp'),
    ('storage_objects', 'created_at', 'timestamp'),
    ('storage_objects', 'updated_at', 'timestamp'),
    ('velor_applied_orders', 'applied_at', 'timestamp'),
    ('passcode_attempts', 'failed_at', 'timestamp'),
    ('passcode_attempts', 'created_at', 'timestamp');
