-- The highest order number a restaurant issued to an order that is no longer
-- stored (cleared orders). The next number continues above both it and the
-- stored orders' numbers, so a bill's number is never given to another bill.
-- A restaurant whose orders were cleared before this table existed has lost
-- the numbers above its highest stored one: nothing recovers them.
CREATE TABLE order_number_marks (
    restaurant_id TEXT NOT NULL PRIMARY KEY,
    highest_order_number INTEGER NOT NULL CONSTRAINT order_number_marks_highest_order_number_check CHECK (highest_order_number >= 0)
) STRICT;
