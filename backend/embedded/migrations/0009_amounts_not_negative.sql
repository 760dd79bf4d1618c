-- No bill holds a negative amount and no stock is below nothing: prices,
-- totals, charges, discounts, payments and stock counts are 0 or more. A
-- ledger entry's signed change (quantity_delta_base) keeps its sign. A row
-- an older file holds that breaks one of these rules is set aside when the
-- check goes on, or kept with a safe value when other rows name it.
ALTER TABLE restaurant_order_settings ADD CONSTRAINT restaurant_order_settings_packaging_per_item_not_negative CHECK (packaging_per_item >= 0);
ALTER TABLE restaurant_order_settings ADD CONSTRAINT restaurant_order_settings_delivery_charge_not_negative CHECK (delivery_charge >= 0);
ALTER TABLE orders ADD CONSTRAINT orders_subtotal_not_negative CHECK (subtotal >= 0);
ALTER TABLE orders ADD CONSTRAINT orders_charges_total_not_negative CHECK (charges_total >= 0);
ALTER TABLE orders ADD CONSTRAINT orders_discount_percent_not_negative CHECK (discount_percent >= 0);
ALTER TABLE orders ADD CONSTRAINT orders_discount_percent_amount_not_negative CHECK (discount_percent_amount >= 0);
ALTER TABLE orders ADD CONSTRAINT orders_flat_discount_not_negative CHECK (flat_discount >= 0);
ALTER TABLE orders ADD CONSTRAINT orders_grand_total_not_negative CHECK (grand_total >= 0);
ALTER TABLE orders ADD CONSTRAINT orders_total_amount_not_negative CHECK (total_amount >= 0);
ALTER TABLE orders ADD CONSTRAINT orders_total_not_negative CHECK (total >= 0);
ALTER TABLE orders ADD CONSTRAINT orders_payment_upi_amount_not_negative CHECK (payment_upi_amount >= 0);
ALTER TABLE orders ADD CONSTRAINT orders_payment_cash_amount_not_negative CHECK (payment_cash_amount >= 0);
ALTER TABLE order_items ADD CONSTRAINT order_items_unit_price_not_negative CHECK (unit_price >= 0);
ALTER TABLE order_items ADD CONSTRAINT order_items_line_total_not_negative CHECK (line_total >= 0);
ALTER TABLE merged_orders ADD CONSTRAINT merged_orders_subtotal_not_negative CHECK (subtotal >= 0);
ALTER TABLE merged_orders ADD CONSTRAINT merged_orders_charges_total_not_negative CHECK (charges_total >= 0);
ALTER TABLE merged_orders ADD CONSTRAINT merged_orders_discount_total_not_negative CHECK (discount_total >= 0);
ALTER TABLE merged_orders ADD CONSTRAINT merged_orders_grand_total_not_negative CHECK (grand_total >= 0);
ALTER TABLE menu_items ADD CONSTRAINT menu_items_base_price_not_negative CHECK (base_price >= 0);
ALTER TABLE menu_items ADD CONSTRAINT menu_items_stock_count_not_negative CHECK (stock_count >= 0);
ALTER TABLE menu_variants ADD CONSTRAINT menu_variants_price_not_negative CHECK (price >= 0);
ALTER TABLE inventory_items ADD CONSTRAINT inventory_items_current_quantity_not_negative CHECK (current_quantity >= 0);
ALTER TABLE inventory_items ADD CONSTRAINT inventory_items_low_stock_quantity_not_negative CHECK (low_stock_quantity >= 0);
ALTER TABLE inventory_items ADD CONSTRAINT inventory_items_last_purchase_unit_cost_not_negative CHECK (last_purchase_unit_cost >= 0);
ALTER TABLE inventory_items ADD CONSTRAINT inventory_items_average_unit_cost_not_negative CHECK (average_unit_cost >= 0);
ALTER TABLE menu_inventory_recipes ADD CONSTRAINT menu_inventory_recipes_quantity_not_negative CHECK (quantity >= 0);
ALTER TABLE menu_inventory_recipes ADD CONSTRAINT menu_inventory_recipes_base_quantity_not_negative CHECK (base_quantity >= 0);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_entered_quantity_not_negative CHECK (entered_quantity >= 0);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_adjustment_target_quantity_not_negative CHECK (adjustment_target_quantity >= 0);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_previous_quantity_not_negative CHECK (previous_quantity >= 0);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_new_quantity_not_negative CHECK (new_quantity >= 0);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_base_quantity_abs_not_negative CHECK (base_quantity_abs >= 0);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_unit_cost_not_negative CHECK (unit_cost >= 0);
ALTER TABLE inventory_movements ADD CONSTRAINT inventory_movements_total_cost_not_negative CHECK (total_cost >= 0);
ALTER TABLE kobu_owner_tabs ADD CONSTRAINT kobu_owner_tabs_tab_total_not_negative CHECK (tab_total >= 0);
ALTER TABLE kobu_owner_tabs ADD CONSTRAINT kobu_owner_tabs_item_count_not_negative CHECK (item_count >= 0);

-- Each charge of an order that has an amount holds a finite one of 0 or
-- more, as a number or as the text of one: readers took "-50" for 0 and
-- "Infinity" for an amount. The function is the store's own, on SQLite and
-- PostgreSQL alike.
ALTER TABLE orders ADD CONSTRAINT orders_charges_amounts CHECK (kobu_charge_amounts_valid(charges));
