// A small history database for the viewer's tests, laid down by SQL with the columns the
// converter gives its tables: a few records, settings rows and dictionary entries that each
// test changes where it needs to.
#pragma once

#include <string>

#include "db/sqlite.h"

namespace histconv::view::testing {

// params: records 1..6, one a minute from 2016.10.25 00:00:00; record 3 has an event and
// record 5 a protection. p1 "Version", p2 "Ток двигателя" (A), p3 with an empty title;
// params_dictionary also names p9, which has no column. settings: three rows.
inline void MakeTinyHistory(const std::string& path) {
  sql::Connection db(path);
  db.Exec(R"sql(
CREATE TABLE params_dictionary("ID" INTEGER PRIMARY KEY, "Name" TEXT, "Title" TEXT, "Units" TEXT, "Degree" INTEGER);
INSERT INTO params_dictionary VALUES (1, 'Version', 'Версия', '', 0), (2, 'I', 'Ток двигателя', 'А', 0),
  (3, 'U', '', 'В', 0), (9, 'Gone', 'Без столбца', '', 0);
CREATE TABLE params ("ID" INTEGER PRIMARY KEY AUTOINCREMENT,"DTime" TEXT, "ID_Events" INTEGER, "KOD_KSU" INTEGER, "KOD_PUPCH" INTEGER,  "ID_Defenses" INTEGER, KODI_PUPCH TEXT DEFAULT 'Отсутствуют', KODI_KSU TEXT DEFAULT 'Отсутствуют', "p1" REAL, "p2" REAL, "p3" REAL);
INSERT INTO params (DTime, ID_Events, KOD_KSU, KOD_PUPCH, ID_Defenses, p1, p2, p3) VALUES
  ('2016.10.25 00:00:00', 0, 1, 0, 0, 150401100, 10.5, 380),
  ('2016.10.25 00:01:00', 0, 5, 0, 0, 150401100, 11, 381),
  ('2016.10.25 00:02:00', 2, 4, 0, 0, 150401100, 12, 382),
  ('2016.10.25 00:03:00', 0, 0, 0, 0, 150401100, 13, 383),
  ('2016.10.25 00:04:00', 0, 0, 0, 7, 150401100, 14, 384),
  ('2016.10.25 00:05:00', 0, 0, 0, 0, 150401101, 15, 385);
CREATE TABLE settings_dictionary("ID" INTEGER PRIMARY KEY, "Name" TEXT, "Title" TEXT, "Units" TEXT, "Range_min" INTEGER, "Range_max" INTEGER, "Def" INTEGER, "Degree" INTEGER, "Transcript" INTEGER);
INSERT INTO settings_dictionary VALUES (1, 'Well', 'Скважина', '', 0, 0, 0, 0, 0),
  (2, 'Mode', 'Режим', '', 0, 0, 0, 0, 7), (3, 'Cluster', 'Куст', '', 0, 0, 0, 0, 0),
  (4, 'Field', 'Месторождение', '', 0, 0, 0, 0, 0), (8, 'Gone', '', '', 0, 0, 0, 0, 0);
CREATE TABLE settings ("ID" INTEGER, "User_interface" INTEGER, "User_right" INTEGER, "Id_settings_dic" INTEGER, "Value_old" REAL, "Value_new" REAL , "p1" REAL, "p2" REAL, "p3" REAL, "p4" REAL);
INSERT INTO settings VALUES (1, 1, 2, 2, 0, 1, 1234, 1, 56, 78),
  (2, 1, 2, 2, 1, 2, 1234, 2, 56, 78),
  (3, 3, 1, 4, 78, 79, 1234, 2, 56, 79.4);
CREATE TABLE transcript("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_transcript_list" INTEGER, "Value" INTEGER, "Title" TEXT);
INSERT INTO transcript (id_transcript_list, Value, Title) VALUES (7, 1, 'Ручной'), (7, 2, 'Авто');
CREATE TABLE events_dictionary("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Title" TEXT);
INSERT INTO events_dictionary VALUES (2, 'Stop', 'Останов');
CREATE TABLE defenses_dictionary("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Title" TEXT);
INSERT INTO defenses_dictionary VALUES (7, 'Overload', 'Перегрузка');
CREATE TABLE status_dictionary("ID" INTEGER PRIMARY KEY, "status_type" INTEGER, "Id_bit"INTEGER, "Title" TEXT);
INSERT INTO status_dictionary VALUES (1, 1, 0, 'Готов'), (2, 1, 2, 'Работа'), (3, 1, 64, 'Вне кода');
CREATE TABLE params_required("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Title" TEXT, "Nicname" TEXT, "id_dictionary" INTEGER);
INSERT INTO params_required (Title, Nicname, id_dictionary) VALUES ('', '', 3), ('', '', 9), ('', '', 2);
CREATE TABLE grid_params("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_dictionary" INTEGER);
INSERT INTO grid_params (id_dictionary) VALUES (3), (9), (2);
CREATE TABLE chart_list("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Title" TEXT);
INSERT INTO chart_list VALUES (1, 'currents', 'Токи'), (2, 'voltages', '');
CREATE TABLE chart("ID" INTEGER PRIMARY KEY AUTOINCREMENT,"id_chart_list" INTEGER, "dic" INTEGER, "id_dictionary" INTEGER);
INSERT INTO chart (id_chart_list, dic, id_dictionary) VALUES (1, 1, 2), (1, 1, 9), (2, 1, 3), (2, 0, 2), (1, 1, 2);
CREATE TABLE bookmarks_list ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT , "Title" TEXT);
INSERT INTO bookmarks_list VALUES (1, 'motor', 'Двигатель');
CREATE TABLE bookmarks ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_bm_group" INTEGER ,"dic" INTEGER, "id_dictionary" INTEGER);
INSERT INTO bookmarks (id_bm_group, dic, id_dictionary) VALUES (1, 1, 1), (1, 2, 1), (1, 1, 3);
CREATE TABLE ormelia("ID" INTEGER, "Name" TEXT, "dic" INTEGER, "id_dictionary" INTEGER);
INSERT INTO ormelia VALUES (1, 'well', 0, 1), (2, 'mode', 0, 2), (3, 'cluster', 0, 3), (4, 'field', 0, 4), (5, 'I', 1, 2);
)sql");
}

}  // namespace histconv::view::testing
