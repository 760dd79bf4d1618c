-- The menu is read whole in its shown order on every load: each read finds
-- its restaurant's rows through an index that also holds that order, so no
-- rows of other restaurants are visited and none are sorted.
CREATE INDEX menu_categories_restaurant_sort_idx ON menu_categories (restaurant_id, sort_order);

CREATE INDEX menu_items_restaurant_sort_idx ON menu_items (restaurant_id, sort_order, created_at);

CREATE INDEX menu_variants_restaurant_sort_idx ON menu_variants (restaurant_id, sort_order);

CREATE INDEX menu_inventory_recipes_restaurant_idx ON menu_inventory_recipes (restaurant_id);

CREATE INDEX inventory_items_restaurant_name_idx ON inventory_items (restaurant_id, name);
