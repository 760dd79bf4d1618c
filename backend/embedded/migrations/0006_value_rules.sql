-- Rows an upgrade could not keep as they were, each whole as it was stored
-- (row_data), with the rule it broke. kept: the row stayed in its table
-- with a safe value in place of the broken one, because other rows name it.
-- reported_at: when an admin was shown them.
CREATE TABLE migration_rejects (
    id TEXT NOT NULL PRIMARY KEY,
    table_name TEXT NOT NULL,
    row_id INTEGER NOT NULL,
    restaurant_id TEXT,
    row_data TEXT NOT NULL CONSTRAINT migration_rejects_row_data_check CHECK (json_valid(row_data) AND json_type(row_data) = 'object'),
    reason TEXT NOT NULL,
    kept INTEGER NOT NULL DEFAULT 0 CONSTRAINT migration_rejects_kept_check CHECK (kept IN (0, 1)),
    migration TEXT NOT NULL,
    set_aside_at TEXT NOT NULL CONSTRAINT migration_rejects_set_aside_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', set_aside_at) IS set_aside_at),
    reported_at TEXT CONSTRAINT migration_rejects_reported_at_check CHECK (strftime('%Y-%m-%dT%H:%M:%fZ', reported_at) IS reported_at)
) STRICT;

CREATE INDEX migration_rejects_restaurant_idx ON migration_rejects (restaurant_id, reported_at);

INSERT INTO schema_column_kinds (table_name, column_name, kind) VALUES
    ('migration_rejects', 'row_data', 'json_object'),
    ('migration_rejects', 'kept', 'boolean'),
    ('migration_rejects', 'set_aside_at', 'timestamp'),
    ('migration_rejects', 'reported_at', 'timestamp');

-- An order line counts whole units, at least one.
ALTER TABLE order_items ADD CONSTRAINT order_items_quantity_check CHECK (quantity >= 1);

-- Lists stay short enough to read at once.
ALTER TABLE orders ADD CONSTRAINT orders_charges_size CHECK (json_array_length(charges) <= 200);
ALTER TABLE merged_orders ADD CONSTRAINT merged_orders_source_orders_size CHECK (json_array_length(source_orders) <= 200);
ALTER TABLE merged_orders ADD CONSTRAINT merged_orders_items_size CHECK (json_array_length(items) <= 2000);

-- Money, stock and percentages are finite: an infinity (or, on PostgreSQL,
-- a NaN) is no amount. A row an older file holds that breaks one of these
-- rules is set aside when the check goes on, or kept with a safe value
-- when other rows name it.
ALTER TABLE restaurant_order_settings ADD CONSTRAINT restaurant_order_settings_packaging_per_item_finite CHECK (abs(packaging_per_item) < 1e308);
ALTER TABLE restaurant_order_settings ADD CONSTRAINT restaurant_order_settings_delivery_charge_finite CHECK (abs(delivery_charge) < 1e308);
ALTER TABLE restaurant_order_settings ADD CONSTRAINT restaurant_order_settings_gst_percent_finite CHECK (abs(gst_percent) < 1e308);
ALTER TABLE restaurant_order_settings ADD CONSTRAINT restaurant_order_settings_cgst_split_percent_finite CHECK (abs(cgst_split_percent) < 1e308);
ALTER TABLE restaurant_order_settings ADD CONSTRAINT restaurant_order_settings_sgst_split_percent_finite CHECK (abs(sgst_split_percent) < 1e308);
ALTER TABLE orders ADD CONSTRAINT orders_subtotal_finite CHECK (abs(subtotal) < 1e308);
ALTER TABLE orders ADD CONSTRAINT orders_charges_total_finite CHECK (abs(charges_total) < 1e308);
ALTER TABLE orders ADD CONSTRAINT orders_discount_percent_finite CHECK (abs(discount_percent) < 1e308);
ALTER TABLE orders ADD CONSTRAINT orders_discount_percent_amount_finite CHECK (abs(discount_percent_amount) < 1e308);
ALTER TABLE orders ADD CONSTRAINT orders_flat_discount_finite CHECK (abs(flat_discount) < 1e308);
ALTER TABLE orders ADD CONSTRAINT orders_grand_total_finite CHECK (abs(grand_total) < 1e308);
ALTER TABLE orders ADD CONSTRAINT orders_total_amount_finite CHECK (abs(total_amount) < 1e308);
ALTER TABLE orders ADD CONSTRAINT orders_total_finite CHECK (abs(total) < 1e308);
ALTER TABLE orders ADD CONSTRAINT orders_payment_upi_amount_finite CHECK (abs(payment_upi_amount) < 1e308);
ALTER TABLE orders ADD CONSTRAINT orders_payment_cash_amount_finite CHECK (abs(payment_cash_amount) < 1e308);
ALTER TABLE order_items ADD CONSTRAINT order_items_unit_price_finite CHECK (abs(unit_price) < 1e308);
ALTER TABLE order_items ADD CONSTRAINT order_items_line_total_finite CHECK (abs(line_total) < 1e308);
ALTER TABLE order_items ADD CONSTRAINT order_items_gst_percent_snapshot_finite CHECK (abs(gst_percent_snapshot) < 1e308);
ALTER TABLE order_items ADD CONSTRAINT order_items_cgst_percent_snapshot_finite CHECK (abs(cgst_percent_snapshot) < 1e308);
ALTER TABLE order_items ADD CONSTRAINT order_items_sgst_percent_snapshot_finite CHECK (abs(sgst_percent_snapshot) < 1e308);
ALTER TABLE merged_orders ADD CONSTRAINT merged_orders_subtotal_finite CHECK (abs(subtotal) < 1e308);
ALTER TABLE merged_orders ADD CONSTRAINT merged_orders_charges_total_finite CHECK (abs(charges_total) < 1e308);
ALTER TABLE merged_orders ADD CONSTRAINT merged_orders_discount_total_finite CHECK (abs(discount_total) < 1e308);
ALTER TABLE merged_orders ADD CONSTRAINT merged_orders_grand_total_finite CHECK (abs(grand_total) < 1e308);
ALTER TABLE menu_items ADD CONSTRAINT menu_items_base_price_finite CHECK (abs(base_price) < 1e308);
ALTER TABLE menu_items ADD CONSTRAINT menu_items_gst_percent_finite CHECK (abs(gst_percent) < 1e308);
ALTER TABLE menu_variants ADD CONSTRAINT menu_variants_price_finite CHECK (abs(price) < 1e308);
ALTER TABLE inventory_items ADD CONSTRAINT inventory_items_current_quantity_finite CHECK (abs(current_quantity) < 1e308);
ALTER TABLE inventory_items ADD CONSTRAINT inventory_items_low_stock_quantity_finite CHECK (abs(low_stock_quantity) < 1e308);
ALTER TABLE inventory_items ADD CONSTRAINT inventory_items_gst_percent_finite CHECK (abs(gst_percent) < 1e308);
ALTER TABLE inventory_items ADD CONSTRAINT inventory_items_last_purchase_unit_cost_finite CHECK (abs(last_purchase_unit_cost) < 1e308);
ALTER TABLE inventory_items ADD CONSTRAINT inventory_items_average_unit_cost_finite CHECK (abs(average_unit_cost) < 1e308);
ALTER TABLE menu_inventory_recipes ADD CONSTRAINT menu_inventory_recipes_quantity_finite CHECK (abs(quantity) < 1e308);
ALTER TABLE menu_inventory_recipes ADD CONSTRAINT menu_inventory_recipes_base_quantity_finite CHECK (abs(base_quantity) < 1e308);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_entered_quantity_finite CHECK (abs(entered_quantity) < 1e308);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_adjustment_target_quantity_finite CHECK (abs(adjustment_target_quantity) < 1e308);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_previous_quantity_finite CHECK (abs(previous_quantity) < 1e308);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_new_quantity_finite CHECK (abs(new_quantity) < 1e308);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_base_quantity_abs_finite CHECK (abs(base_quantity_abs) < 1e308);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_quantity_delta_base_finite CHECK (abs(quantity_delta_base) < 1e308);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_unit_cost_finite CHECK (abs(unit_cost) < 1e308);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_total_cost_finite CHECK (abs(total_cost) < 1e308);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_gst_percent_snapshot_finite CHECK (abs(gst_percent_snapshot) < 1e308);
ALTER TABLE kobu_workforce_staff ADD CONSTRAINT kobu_workforce_staff_salary_amount_finite CHECK (abs(salary_amount) < 1e308);
ALTER TABLE kobu_staff_salary_adjustments ADD CONSTRAINT kobu_staff_salary_adjustments_amount_finite CHECK (abs(amount) < 1e308);
ALTER TABLE kobu_staff_salary_payments ADD CONSTRAINT kobu_staff_salary_payments_base_salary_snapshot_finite CHECK (abs(base_salary_snapshot) < 1e308);
ALTER TABLE kobu_staff_salary_payments ADD CONSTRAINT kobu_staff_salary_payments_additions_total_finite CHECK (abs(additions_total) < 1e308);
ALTER TABLE kobu_staff_salary_payments ADD CONSTRAINT kobu_staff_salary_payments_deductions_total_finite CHECK (abs(deductions_total) < 1e308);
ALTER TABLE kobu_staff_salary_payments ADD CONSTRAINT kobu_staff_salary_payments_final_paid_amount_finite CHECK (abs(final_paid_amount) < 1e308);
ALTER TABLE kobu_owner_tabs ADD CONSTRAINT kobu_owner_tabs_tab_total_finite CHECK (abs(tab_total) < 1e308);
