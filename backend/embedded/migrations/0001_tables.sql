-- Column types are declared so that each maps to one value kind on read:
-- TEXT, BOOLEAN, BIGINT, DOUBLE PRECISION, JSONB, TIMESTAMPTZ, DATE.
-- Ids and "DEFAULT CURRENT_TIMESTAMP" columns are filled by the store.

CREATE TABLE restaurants (
    id TEXT NOT NULL PRIMARY KEY,
    name TEXT NOT NULL,
    slug TEXT NOT NULL,
    phone TEXT,
    address TEXT,
    logo_url TEXT,
    is_active BOOLEAN NOT NULL DEFAULT TRUE,
    auto_access_enabled BOOLEAN NOT NULL DEFAULT FALSE,
    opening_time TEXT,
    closing_time TEXT,
    app_appearance TEXT NOT NULL DEFAULT 'system',
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE UNIQUE INDEX restaurants_slug_key ON restaurants (lower(slug));

CREATE TABLE restaurant_members (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    user_id TEXT,
    email TEXT NOT NULL,
    role TEXT NOT NULL,
    is_active BOOLEAN NOT NULL DEFAULT TRUE,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE UNIQUE INDEX restaurant_members_email_key ON restaurant_members (restaurant_id, lower(email));
CREATE INDEX restaurant_members_user_idx ON restaurant_members (user_id);

CREATE TABLE platform_admins (
    id TEXT NOT NULL PRIMARY KEY,
    user_id TEXT UNIQUE,
    email TEXT,
    role TEXT NOT NULL,
    is_active BOOLEAN DEFAULT TRUE,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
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
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE restaurant_order_settings (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL UNIQUE REFERENCES restaurants (id) ON DELETE CASCADE,
    packaging_per_item DOUBLE PRECISION NOT NULL DEFAULT 10,
    delivery_charge DOUBLE PRECISION NOT NULL DEFAULT 40,
    gst_enabled BOOLEAN NOT NULL DEFAULT FALSE,
    gst_percent DOUBLE PRECISION NOT NULL DEFAULT 0,
    cgst_split_percent DOUBLE PRECISION NOT NULL DEFAULT 50,
    sgst_split_percent DOUBLE PRECISION NOT NULL DEFAULT 50,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE orders (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    order_number BIGINT,
    order_type TEXT,
    customer_note TEXT,
    customer_name TEXT,
    customer_phone TEXT,
    delivery_address TEXT,
    customer_request TEXT,
    status TEXT NOT NULL DEFAULT 'pending',
    subtotal DOUBLE PRECISION NOT NULL DEFAULT 0,
    charges JSONB NOT NULL DEFAULT '[]',
    charges_total DOUBLE PRECISION NOT NULL DEFAULT 0,
    discount_percent DOUBLE PRECISION NOT NULL DEFAULT 0,
    discount_percent_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
    discount_percent_label TEXT,
    flat_discount DOUBLE PRECISION NOT NULL DEFAULT 0,
    flat_discount_label TEXT,
    grand_total DOUBLE PRECISION NOT NULL DEFAULT 0,
    total_amount DOUBLE PRECISION,
    total DOUBLE PRECISION,
    payment_method TEXT,
    payment_upi_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
    payment_cash_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
    payment_completed BOOLEAN NOT NULL DEFAULT FALSE,
    payment_status TEXT,
    order_completed BOOLEAN NOT NULL DEFAULT FALSE,
    completed_at TIMESTAMPTZ,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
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
    unit_price DOUBLE PRECISION NOT NULL DEFAULT 0,
    quantity BIGINT NOT NULL DEFAULT 1,
    line_total DOUBLE PRECISION NOT NULL DEFAULT 0,
    sac_code_snapshot TEXT,
    gst_percent_snapshot DOUBLE PRECISION,
    cgst_percent_snapshot DOUBLE PRECISION,
    sgst_percent_snapshot DOUBLE PRECISION,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX order_items_order_idx ON order_items (order_id);

CREATE TABLE merged_orders (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    merged_order_number TEXT,
    source_orders JSONB NOT NULL DEFAULT '[]',
    items JSONB NOT NULL DEFAULT '[]',
    status TEXT NOT NULL DEFAULT 'pending',
    subtotal DOUBLE PRECISION NOT NULL DEFAULT 0,
    charges_total DOUBLE PRECISION NOT NULL DEFAULT 0,
    discount_total DOUBLE PRECISION NOT NULL DEFAULT 0,
    grand_total DOUBLE PRECISION NOT NULL DEFAULT 0,
    order_completed BOOLEAN NOT NULL DEFAULT FALSE,
    payment_completed BOOLEAN NOT NULL DEFAULT FALSE,
    completed_at TIMESTAMPTZ,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE UNIQUE INDEX merged_orders_number_key ON merged_orders (restaurant_id, merged_order_number);
CREATE INDEX merged_orders_restaurant_created_idx ON merged_orders (restaurant_id, created_at);

CREATE TABLE menu_categories (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    sort_order BIGINT NOT NULL DEFAULT 0,
    is_active BOOLEAN NOT NULL DEFAULT TRUE,
    is_in_house BOOLEAN NOT NULL DEFAULT FALSE,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE menu_items (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    category_id TEXT REFERENCES menu_categories (id) ON DELETE SET NULL,
    name TEXT NOT NULL,
    description TEXT,
    image_url TEXT,
    base_price DOUBLE PRECISION NOT NULL DEFAULT 0,
    stock_enabled BOOLEAN NOT NULL DEFAULT TRUE,
    stock_count BIGINT NOT NULL DEFAULT 0,
    is_available BOOLEAN NOT NULL DEFAULT TRUE,
    vavu_type TEXT NOT NULL DEFAULT 'unassigned',
    sac_code TEXT NOT NULL DEFAULT '996331',
    gst_percent DOUBLE PRECISION NOT NULL DEFAULT 5,
    is_active BOOLEAN NOT NULL DEFAULT TRUE,
    sort_order BIGINT NOT NULL DEFAULT 0,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    deleted_at TIMESTAMPTZ
);

CREATE TABLE menu_variants (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    menu_item_id TEXT NOT NULL REFERENCES menu_items (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    price DOUBLE PRECISION NOT NULL DEFAULT 0,
    is_available BOOLEAN NOT NULL DEFAULT TRUE,
    vavu_type TEXT NOT NULL DEFAULT 'unassigned',
    sort_order BIGINT NOT NULL DEFAULT 0,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE inventory_items (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    category TEXT NOT NULL DEFAULT 'other',
    unit_type TEXT NOT NULL DEFAULT 'count',
    base_unit TEXT NOT NULL DEFAULT 'pcs',
    current_quantity DOUBLE PRECISION NOT NULL DEFAULT 0,
    low_stock_quantity DOUBLE PRECISION NOT NULL DEFAULT 0,
    hsn_code TEXT,
    gst_percent DOUBLE PRECISION NOT NULL DEFAULT 5,
    currency_code TEXT NOT NULL DEFAULT 'INR',
    last_purchase_unit_cost DOUBLE PRECISION,
    average_unit_cost DOUBLE PRECISION,
    supplier_name TEXT,
    notes TEXT,
    is_active BOOLEAN NOT NULL DEFAULT TRUE,
    is_deleted BOOLEAN NOT NULL DEFAULT FALSE,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE menu_inventory_recipes (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    menu_item_id TEXT NOT NULL REFERENCES menu_items (id) ON DELETE CASCADE,
    menu_variant_id TEXT REFERENCES menu_variants (id) ON DELETE CASCADE,
    inventory_item_id TEXT NOT NULL REFERENCES inventory_items (id) ON DELETE CASCADE,
    usage_type TEXT NOT NULL DEFAULT 'ingredient',
    applies_to TEXT NOT NULL DEFAULT 'all',
    quantity DOUBLE PRECISION NOT NULL DEFAULT 0,
    unit TEXT,
    base_quantity DOUBLE PRECISION,
    base_unit TEXT,
    is_active BOOLEAN NOT NULL DEFAULT TRUE,
    notes TEXT,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE inventory_movements (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    inventory_item_id TEXT NOT NULL REFERENCES inventory_items (id) ON DELETE CASCADE,
    source_type TEXT NOT NULL DEFAULT 'manual',
    movement_type TEXT NOT NULL,
    entered_quantity DOUBLE PRECISION,
    entered_unit TEXT,
    adjustment_target_quantity DOUBLE PRECISION,
    previous_quantity DOUBLE PRECISION,
    new_quantity DOUBLE PRECISION,
    base_quantity_abs DOUBLE PRECISION,
    base_unit TEXT,
    quantity_delta_base DOUBLE PRECISION,
    unit_cost DOUBLE PRECISION,
    total_cost DOUBLE PRECISION,
    currency_code TEXT,
    supplier_name TEXT,
    reason TEXT,
    inventory_item_name_snapshot TEXT,
    inventory_item_category_snapshot TEXT,
    inventory_item_unit_snapshot TEXT,
    hsn_code_snapshot TEXT,
    gst_percent_snapshot DOUBLE PRECISION,
    order_id TEXT,
    order_item_id TEXT,
    menu_item_id TEXT,
    menu_variant_id TEXT,
    metadata JSONB,
    corrects_movement_id TEXT,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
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
    old_data JSONB,
    new_data JSONB,
    metadata JSONB,
    details JSONB,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX audit_logs_restaurant_created_idx ON audit_logs (restaurant_id, created_at);

-- No key to restaurants: entries outlive a deleted restaurant.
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
    details JSONB,
    metadata JSONB,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX platform_audit_logs_restaurant_created_idx ON platform_audit_logs (restaurant_id, created_at);

CREATE TABLE kobu_workforce_staff (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    role_category TEXT,
    salary_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
    is_active BOOLEAN NOT NULL DEFAULT TRUE,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE kobu_staff_attendance (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    staff_id TEXT NOT NULL REFERENCES kobu_workforce_staff (id) ON DELETE CASCADE,
    attendance_date DATE NOT NULL,
    status TEXT NOT NULL,
    remarks TEXT,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE kobu_staff_salary_adjustments (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    staff_id TEXT NOT NULL REFERENCES kobu_workforce_staff (id) ON DELETE CASCADE,
    adjustment_type TEXT NOT NULL,
    amount DOUBLE PRECISION NOT NULL CHECK (amount > 0),
    reason TEXT,
    adjustment_date DATE NOT NULL,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE kobu_staff_salary_payments (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    staff_id TEXT NOT NULL REFERENCES kobu_workforce_staff (id) ON DELETE CASCADE,
    paid_from DATE NOT NULL,
    paid_to DATE NOT NULL,
    base_salary_snapshot DOUBLE PRECISION NOT NULL DEFAULT 0,
    additions_total DOUBLE PRECISION NOT NULL DEFAULT 0,
    deductions_total DOUBLE PRECISION NOT NULL DEFAULT 0,
    final_paid_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
    paid_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE kobu_restaurant_owners (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    share_percent DOUBLE PRECISION NOT NULL DEFAULT 0 CHECK (share_percent >= 0 AND share_percent <= 100),
    is_active BOOLEAN NOT NULL DEFAULT TRUE,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE kobu_owner_tabs (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    order_id TEXT NOT NULL,
    owner_id TEXT NOT NULL REFERENCES kobu_restaurant_owners (id) ON DELETE CASCADE,
    order_number TEXT,
    tab_total DOUBLE PRECISION NOT NULL DEFAULT 0,
    item_count BIGINT NOT NULL DEFAULT 0,
    order_snapshot JSONB,
    tabbed_by_user_id TEXT,
    tabbed_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE UNIQUE INDEX kobu_owner_tabs_order_key ON kobu_owner_tabs (restaurant_id, order_id);

CREATE TABLE restaurant_push_tokens (
    id TEXT NOT NULL PRIMARY KEY,
    restaurant_id TEXT NOT NULL REFERENCES restaurants (id) ON DELETE CASCADE,
    user_id TEXT NOT NULL,
    fcm_token TEXT NOT NULL,
    is_active BOOLEAN NOT NULL DEFAULT TRUE,
    created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE UNIQUE INDEX restaurant_push_tokens_key ON restaurant_push_tokens (restaurant_id, user_id, fcm_token);
