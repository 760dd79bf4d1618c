-- A restaurant whose orders were cleared before order_number_marks existed
-- kept no mark of the numbers those bills carried, so they would be given
-- again. The audit trail still names them: an entry about an order (the
-- order's id as the entry's entity, or in its metadata, as the stock counts
-- an order moved give it) carries the order's number in its data or label
-- ("ORD-12", "Order #12" or 12). Stock ledger entries name their order by id
-- only, so its number comes from those entries. The highest number named
-- for an order the store no longer holds becomes the restaurant's mark,
-- unless its mark is higher already.
WITH entry AS (
    SELECT a.restaurant_id, a.new_data, a.old_data, a.metadata, a.entity_label, a.entity_type,
        COALESCE(json_extract(a.metadata, '$.order_id'),
                 CASE WHEN a.entity_type IN ('order', 'ownership_owner_tab') THEN a.entity_id END) AS order_id
    FROM audit_logs AS a
), named AS (
    SELECT restaurant_id, order_id, trim(CAST(json_extract(new_data, '$.order_number') AS TEXT)) AS value FROM entry
    UNION ALL
    SELECT restaurant_id, order_id, trim(CAST(json_extract(old_data, '$.order_number') AS TEXT)) FROM entry
    UNION ALL
    SELECT restaurant_id, order_id, trim(CAST(json_extract(metadata, '$.order_number') AS TEXT)) FROM entry
    UNION ALL
    SELECT restaurant_id, order_id, trim(entity_label) FROM entry WHERE entity_type IN ('order', 'ownership_owner_tab')
), cleared_numbers AS (
    SELECT restaurant_id, order_id,
        CASE WHEN upper(substr(value, 1, 4)) = 'ORD-' THEN trim(substr(value, 5))
             WHEN substr(value, 1, 7) = 'Order #' THEN trim(substr(value, 8))
             ELSE value END AS number
    FROM named
)
INSERT INTO order_number_marks (restaurant_id, highest_order_number)
SELECT cleared_numbers.restaurant_id, MAX(CAST(cleared_numbers.number AS INTEGER))
FROM cleared_numbers
WHERE cleared_numbers.order_id IS NOT NULL AND cleared_numbers.order_id <> ''
    AND cleared_numbers.number IS NOT NULL AND cleared_numbers.number <> '' AND length(cleared_numbers.number) <= 15
    AND trim(cleared_numbers.number, '0123456789') = ''
    AND NOT EXISTS (SELECT 1 FROM orders AS o WHERE o.id = cleared_numbers.order_id)
GROUP BY cleared_numbers.restaurant_id
ON CONFLICT (restaurant_id) DO UPDATE SET highest_order_number = CASE
    WHEN excluded.highest_order_number > order_number_marks.highest_order_number THEN excluded.highest_order_number
    ELSE order_number_marks.highest_order_number END;
