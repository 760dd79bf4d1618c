-- 0012 took a cleared bill's number from any audit entry naming an order no
-- longer stored, and any member can write such an entry: "ORD-99999999999"
-- made the next bill 100,000,000,000. A restaurant's bills are numbered one
-- above the highest before, so its highest cleared bill is at most its
-- highest stored number plus the cleared orders its records name; with a
-- margin for orders that left no entry, that is the most a bill of it could
-- have carried. Where 0012's mark lies beyond it and no bill was numbered
-- above the mark since (the mark is still 0012's), the mark comes down to
-- that most, never to a number below it: a bill numbered up there would be
-- stored, or its clearing would have raised the mark past 0012's.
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
), numbers_of_gone_orders AS (
    SELECT restaurant_id, order_id,
        CASE WHEN upper(substr(value, 1, 4)) = 'ORD-' THEN trim(substr(value, 5))
             WHEN substr(value, 1, 7) = 'Order #' THEN trim(substr(value, 8))
             ELSE value END AS number
    FROM named
), cleared AS (
    SELECT numbers_of_gone_orders.restaurant_id, numbers_of_gone_orders.order_id, CAST(numbers_of_gone_orders.number AS INTEGER) AS number
    FROM numbers_of_gone_orders
    WHERE numbers_of_gone_orders.order_id IS NOT NULL AND numbers_of_gone_orders.order_id <> ''
        AND numbers_of_gone_orders.number IS NOT NULL AND numbers_of_gone_orders.number <> '' AND length(numbers_of_gone_orders.number) <= 15
        AND trim(numbers_of_gone_orders.number, '0123456789') = ''
        AND NOT EXISTS (SELECT 1 FROM orders AS o WHERE o.id = numbers_of_gone_orders.order_id)
), seeds AS (
    SELECT cleared.restaurant_id, MAX(cleared.number) AS seed,
        COALESCE((SELECT MAX(o.order_number) FROM orders AS o WHERE o.restaurant_id = cleared.restaurant_id), 0)
            + 2 * COUNT(DISTINCT cleared.order_id) + 1000 AS most
    FROM cleared
    GROUP BY cleared.restaurant_id
)
UPDATE order_number_marks
SET highest_order_number = (SELECT seeds.most FROM seeds WHERE seeds.restaurant_id = order_number_marks.restaurant_id)
WHERE EXISTS (SELECT 1 FROM seeds WHERE seeds.restaurant_id = order_number_marks.restaurant_id
                  AND seeds.seed > seeds.most AND order_number_marks.highest_order_number = seeds.seed);
