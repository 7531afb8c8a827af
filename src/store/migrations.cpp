/*
 * Brings a database's schema up to the current version by running numbered steps in order, and
 * creates the small state tables apart from that numbering. `migrate` runs each step and records
 * its number in `user_version` within one transaction, so an interrupted upgrade resumes at the
 * first step not yet committed. The steps build on each other: later ones alter tables and rewrite
 * rows made by earlier ones. Most of the work is plain SQL; the last step also decodes stored
 * payloads to fill in details of link clips.
 */
#include "store/migrations.h"

#include <string>

#include "clip/payload.h"
#include "clip/web_link.h"
#include "core/unicode.h"

namespace quill::store {
namespace {

// Longest path preview of a link, counted in characters, while `cost` below grows by bytes.
constexpr std::size_t kPreviewChars = 420;

// AUTOINCREMENT keeps the identifier of a deleted clip from being given to a new one. Deleting a
// space sets its clips' `space` to NULL, which makes them unpinned, and deleting a clip takes its
// `content` row along; SQLite does both only while foreign keys are enabled on the connection.
Result<> step1(Connection& db) {
    return db.exec(R"sql(
        CREATE TABLE spaces (
            id INTEGER PRIMARY KEY,
            name TEXT UNIQUE NOT NULL
        );
        INSERT INTO spaces (name) VALUES ('Обране');
        CREATE TABLE clips (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            hash BLOB UNIQUE NOT NULL,
            kind TEXT NOT NULL,
            preview TEXT NOT NULL,
            search TEXT NOT NULL,
            title TEXT NOT NULL DEFAULT '',
            folded_title TEXT NOT NULL DEFAULT '',
            source TEXT NOT NULL,
            bundle TEXT NOT NULL,
            source_search TEXT NOT NULL,
            time INTEGER NOT NULL,
            space INTEGER REFERENCES spaces ON DELETE SET NULL,
            bytes INTEGER NOT NULL,
            cost INTEGER NOT NULL,
            ocr TEXT NOT NULL DEFAULT ''
        );
        CREATE INDEX recent ON clips (time DESC, id DESC);
        CREATE TABLE content (
            id INTEGER PRIMARY KEY REFERENCES clips ON DELETE CASCADE,
            payload BLOB NOT NULL,
            thumb BLOB NOT NULL
        );
        CREATE TABLE preferences (
            id INTEGER PRIMARY KEY CHECK (id = 1),
            data BLOB NOT NULL
        );
        CREATE TABLE pasty_import_offer (
            id INTEGER PRIMARY KEY CHECK (id = 1)
        );
        INSERT INTO pasty_import_offer (id) VALUES (1);
    )sql");
}

// The order of the updates matters: clips stored as 'url' whose search text starts with 'file:'
// become 'file' first, so the next update marks them as pending too. The partial index covers just
// the pending clips and so shrinks as their flags are cleared.
Result<> step2(Connection& db) {
    return db.exec(R"sql(
        ALTER TABLE clips ADD COLUMN preview_pending INTEGER NOT NULL DEFAULT 0;
        ALTER TABLE clips ADD COLUMN preview_kind TEXT NOT NULL DEFAULT '';
        UPDATE clips SET kind = 'file' WHERE kind = 'url' AND substr(search, 1, 5) = 'file:';
        UPDATE clips SET preview_pending = 1 WHERE kind = 'file';
        CREATE INDEX pending_files ON clips (time DESC, id DESC) WHERE preview_pending = 1;
    )sql");
}

// The table holds one row, inserted here at progress 0; the check refuses values outside 0 to 4.
Result<> step3(Connection& db) {
    return db.exec(R"sql(
        CREATE TABLE onboarding (
            id INTEGER PRIMARY KEY CHECK (id = 1),
            progress INTEGER NOT NULL CHECK (progress BETWEEN 0 AND 4)
        );
        INSERT INTO onboarding (id, progress) VALUES (1, 0);
    )sql");
}

// Link clips gain a web host, a path preview and the link text in their search text.
Result<> rewrite_link_clip(Connection& db, std::int64_t id) {
    auto read = db.prepare("SELECT payload FROM content WHERE id = ?");
    if (!read) return fail(read.error());
    read->bind(1, id);
    auto row = read->step();
    if (!row) return fail(row.error());
    // A clip without content fails the whole step rather than being skipped, so the version is not
    // advanced past it.
    if (!*row) return fail(Error::plain("no content row for clip " + std::to_string(id)));
    auto content = clip::decode_payload(read->blob(0));
    if (!content) return fail(content.error());

    auto link = clip::read_web_link(*content);
    // A 'url' clip that does not read as a web link keeps its preview, search text and cost, with
    // the column's default for `web_host`.
    if (!link) return {};

    auto current = db.prepare("SELECT preview, search FROM clips WHERE id = ?");
    if (!current) return fail(current.error());
    current->bind(1, id);
    // The identifier was read from `clips` in this same transaction, so the row is there.
    if (auto found = current->step(); !found) return fail(found.error());
    std::string old_preview = current->text(0);
    std::string search = current->text(1);

    std::string preview(unicode::prefix_chars(link->path, kPreviewChars));
    std::string lowered = unicode::lower(link->text);
    // Computed as signed because a shorter preview can make it negative. A host of 11 bytes and a
    // new preview of 5 replacing one of 30 give -14; if a link text of 30 bytes is then appended
    // with its space, the total is 17.
    std::int64_t growth = static_cast<std::int64_t>(link->host.size()) + static_cast<std::int64_t>(preview.size()) -
                          static_cast<std::int64_t>(old_preview.size());
    // Text already found in the search column is not added again, so it is neither stored nor
    // charged twice.
    if (search.find(lowered) == std::string::npos) {
        search += ' ';
        search += lowered;
        growth += 1 + static_cast<std::int64_t>(lowered.size());
    }

    // `cost` is adjusted rather than recomputed, so `growth` must cover each text changed here.
    // Pruning sums this column, and a change left out would skew the size limit.
    auto update = db.prepare("UPDATE clips SET web_host = ?, preview = ?, search = ?, cost = cost + ? WHERE id = ?");
    if (!update) return fail(update.error());
    update->bind(1, link->host).bind(2, preview).bind(3, search).bind(4, growth).bind(5, id);
    return update->run();
}

Result<> step4(Connection& db) {
    // `name` is unique, so each space is inserted only if no space has that name; one that already
    // exists keeps its clips and just gets the accent. The `web_host` column has to exist before
    // the link clips are rewritten below.
    auto done = db.exec(R"sql(
        ALTER TABLE spaces ADD COLUMN accent INTEGER NOT NULL DEFAULT 0;
        INSERT INTO spaces (name) SELECT 'Особистий' WHERE NOT EXISTS (SELECT 1 FROM spaces WHERE name = 'Особистий');
        INSERT INTO spaces (name) SELECT 'Робочий' WHERE NOT EXISTS (SELECT 1 FROM spaces WHERE name = 'Робочий');
        UPDATE spaces SET accent = 1 WHERE name = 'Особистий';
        UPDATE spaces SET accent = 2 WHERE name = 'Робочий';
        ALTER TABLE clips ADD COLUMN web_host TEXT NOT NULL DEFAULT '';
    )sql");
    if (!done) return done;

    // The identifiers are collected first and the query closed at the end of the block, so no read
    // of `clips` is open while its rows are being updated.
    std::vector<std::int64_t> ids;
    {
        auto links = db.prepare("SELECT id FROM clips WHERE kind = 'url'");
        if (!links) return fail(links.error());
        for (;;) {
            auto row = links->step();
            if (!row) return fail(row.error());
            if (!*row) break;
            ids.push_back(links->int64(0));
        }
    }
    for (auto id : ids)
        if (auto rewritten = rewrite_link_clip(db, id); !rewritten) return rewritten;
    return {};
}

using Step = Result<> (*)(Connection&);
// A step's position sets its version: `step1` is version 1 at index 0. New steps go at the end,
// since moving one would change what a stored version number means.
constexpr Step kSteps[] = {step1, step2, step3, step4};

}  // namespace

// From version 2 this runs steps 3 and 4; from 4 or above the loop does not run at all.
Result<> migrate(Connection& db, int from) {
    for (int version = from + 1; version <= static_cast<int>(std::size(kSteps)); ++version) {
        // auto_vacuum must be set outside a transaction and before the first table exists.
        if (version == 1) {
            if (auto vacuum = db.exec("PRAGMA auto_vacuum = FULL"); !vacuum) return vacuum;
        }
        auto transaction = Transaction::begin(db);
        if (!transaction) return fail(transaction.error());
        // Another connection may have migrated while this one waited for the write lock.
        auto current = db.query_int("PRAGMA user_version");
        if (!current) return fail(current.error());
        // The step is already in place, so this transaction ends without a commit, having written
        // nothing.
        if (*current >= version) continue;
        Step step = kSteps[version - 1];
        if (auto done = step(db); !done) return done;
        if (auto set = db.exec("PRAGMA user_version = " + std::to_string(version)); !set) return set;
        if (auto committed = transaction->commit(); !committed) return committed;
    }
    return {};
}

// Each table is created only if absent, so repeated calls leave existing rows alone.
// `pasty_import_offer` is also made by `step1`, which inserts its row; created here instead, it
// starts empty.
Result<> ensure_state_tables(Connection& db) {
    return db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS history_shortcut (
            id INTEGER PRIMARY KEY CHECK (id = 1),
            binding TEXT NOT NULL
        );
        CREATE TABLE IF NOT EXISTS pasty_import_offer (
            id INTEGER PRIMARY KEY CHECK (id = 1)
        );
        CREATE TABLE IF NOT EXISTS item_limit (
            id INTEGER PRIMARY KEY CHECK (id = 1),
            mib INTEGER NOT NULL CHECK (mib >= 0)
        );
        CREATE TABLE IF NOT EXISTS panel_layout (
            id INTEGER PRIMARY KEY CHECK (id = 1),
            sidebar_collapsed INTEGER NOT NULL CHECK (sidebar_collapsed IN (0, 1))
        );
    )sql");
}

}  // namespace quill::store
