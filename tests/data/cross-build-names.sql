-- Names whose order the collation decides: spaces, hyphens and apostrophes
-- against their plain spellings, Ё against Е, Latin against Cyrillic, case.
-- Added to tools/sample-mobile.sql's content for the comparison of the
-- files the Linux and the Windows builds write (tools/test-windows).
INSERT INTO P_name (Code, Name) VALUES
  (41, 'Ким Ир'), (42, 'Ким-Ир'), (43, 'Кимир'), (44, 'Д''Артаньян'), (45, 'Дартаньян'),
  (46, 'O''Neil'), (47, 'ONeil'), (48, 'van der Berg'), (49, 'van-der-Berg'), (50, 'vanderBerg'),
  (51, 'Ёж'), (52, 'Еж'), (53, 'ёжик'), (54, 'Zebra'), (55, 'Ада'), (56, 'ада-2'), (57, '-Минус'),
  (58, '''Кавычка'), (59, ' Пробел'), (60, 'Петров-Водкин');
INSERT INTO Event (Code, Name) VALUES (9, 'Кубок Москвы'), (10, 'Кубок-Москвы'), (11, 'КубокМосквы'), (12, 'Open ''99');
INSERT INTO Site (Code, Name) VALUES (6, 'Нью-Йорк'), (7, 'Нью Йорк'), (8, 'НьюЙорк'), (9, 'Ростов-на-Дону');
