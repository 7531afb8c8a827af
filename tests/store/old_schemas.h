/*
 * Holds the SQL that brings a history to versions 1, 2 and 3. The scripts are steps and not
 * complete schemas: the first creates the tables, the second alters clips and the third adds one
 * more table, so a history of version 3 takes all three in order. Each script ends by setting
 * user_version to its own number.
 */
#pragma once

// The history schema as each earlier release wrote it, for migration tests.
namespace quill::test {

// auto_vacuum comes before the first table, because SQLite cannot switch it on later without a
// VACUUM.
inline constexpr const char* kSchemaV1 = R"sql(
PRAGMA auto_vacuum = FULL;
CREATE TABLE spaces (id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL);
INSERT INTO spaces (name) VALUES ('Обране');
CREATE TABLE clips (
  id INTEGER PRIMARY KEY AUTOINCREMENT, hash BLOB UNIQUE NOT NULL, kind TEXT NOT NULL,
  preview TEXT NOT NULL, search TEXT NOT NULL, title TEXT NOT NULL DEFAULT '',
  folded_title TEXT NOT NULL DEFAULT '', source TEXT NOT NULL, bundle TEXT NOT NULL,
  source_search TEXT NOT NULL, time INTEGER NOT NULL,
  space INTEGER REFERENCES spaces ON DELETE SET NULL, bytes INTEGER NOT NULL,
  cost INTEGER NOT NULL, ocr TEXT NOT NULL DEFAULT '');
CREATE INDEX recent ON clips (time DESC, id DESC);
CREATE TABLE content (id INTEGER PRIMARY KEY REFERENCES clips ON DELETE CASCADE, payload BLOB NOT NULL, thumb BLOB NOT NULL);
CREATE TABLE preferences (id INTEGER PRIMARY KEY CHECK (id = 1), data BLOB NOT NULL);
CREATE TABLE pasty_import_offer (id INTEGER PRIMARY KEY CHECK (id = 1));
INSERT INTO pasty_import_offer (id) VALUES (1);
PRAGMA user_version = 1;
)sql";

// SQLite accepts a new NOT NULL column only with a default, which the rows already there then
// take.
inline constexpr const char* kSchemaV2 = R"sql(
ALTER TABLE clips ADD COLUMN preview_pending INTEGER NOT NULL DEFAULT 0;
ALTER TABLE clips ADD COLUMN preview_kind TEXT NOT NULL DEFAULT '';
CREATE INDEX pending_files ON clips (time DESC, id DESC) WHERE preview_pending = 1;
PRAGMA user_version = 2;
)sql";

inline constexpr const char* kSchemaV3 = R"sql(
CREATE TABLE onboarding (id INTEGER PRIMARY KEY CHECK (id = 1), progress INTEGER NOT NULL CHECK (progress BETWEEN 0 AND 4));
INSERT INTO onboarding (id, progress) VALUES (1, 0);
PRAGMA user_version = 3;
)sql";

}  // namespace quill::test
