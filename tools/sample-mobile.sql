-- Sample content for an empty mobile-edition file: 200 games, 40 players,
-- 8 events and 5 sites, with Cyrillic names, comments and a few nulls.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)
INSERT INTO P_name (Code, Name)
SELECT i, CASE i % 4 WHEN 0 THEN 'Иванов ' || i WHEN 1 THEN 'Petrov ' || i WHEN 2 THEN 'Сидорова ' || i
                     ELSE 'Ёлкин-' || i END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8)
INSERT INTO Event (Code, Name) SELECT i, 'Турнир №' || i FROM n;
INSERT INTO Site (Code, Name) VALUES (1, 'Москва'), (2, 'Санкт-Петербург'), (3, 'Kazan'), (4, 'Новосибирск'), (5, '1990');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO BParty (nomer, w_name, b_name, Event_name, Site_name, Pos_mas, Kom_name, rasmer, data, result, rnd, info)
SELECT (i * 7919) % 1000 + 1, i % 40 + 1, (i * 3) % 40 + 1, i % 8 + 1, i % 5 + 1,
       CASE WHEN i % 50 = 0 THEN NULL ELSE randomblob(100 + (i * 37) % 900) END,
       CASE WHEN i % 3 = 0 THEN 'Комментарий к партии ' || i ELSE NULL END,
       i * 1000, 20240101 + i % 28, i % 3, i % 9, i % 256
FROM n;
