-- Below the disk reserve an audit entry of a working order is saved only
-- while its order has had few of them: counted through this index, so the
-- count never visits the rest of the restaurant's audit trail.
CREATE INDEX audit_logs_restaurant_entity_idx ON audit_logs (restaurant_id, entity_id);
