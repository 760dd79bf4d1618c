-- An order is written on every sale. A check naming more than two words as
-- a list makes SQLite build a table of them on each write; the same rule
-- spelt as equalities costs nothing. Each refuses exactly what it did.
ALTER TABLE orders DROP CONSTRAINT orders_order_type_check;
ALTER TABLE orders ADD CONSTRAINT orders_order_type_check CHECK (order_type = 'dine_in' OR order_type = 'takeaway' OR order_type = 'delivery' OR order_type = 'pickup');
ALTER TABLE orders DROP CONSTRAINT orders_status_check;
ALTER TABLE orders ADD CONSTRAINT orders_status_check CHECK (status = 'pending' OR status = 'accepted' OR status = 'preparing' OR status = 'ready' OR status = 'served' OR status = 'tabbed' OR status = 'cancelled' OR status = 'completed');
