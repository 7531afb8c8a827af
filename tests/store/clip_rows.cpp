/*
 * Fills history databases for tests, either with one clip at a time or with a whole file that is
 * then damaged. The second path builds on the first and edits the file only after its connection
 * has closed.
 */
#include "store/clip_rows.h"

#include <gtest/gtest.h>

#include <fstream>

#include "store/database.h"

#include "core/unicode.h"

namespace quill::test {

// Failures are recorded as test failures and returned as -1, so the caller keeps running.
std::int64_t insert_clip(store::Connection& db, const ClipRow& row) {
    auto insert = db.prepare(
        "INSERT INTO clips (hash, kind, preview, search, title, folded_title, source, bundle, source_search, time, "
        "space, bytes, cost, preview_kind) VALUES (randomblob(32), ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 10, 600, "
        "?11) RETURNING id");
    EXPECT_TRUE(insert) << insert.error().chain();
    if (!insert) return -1;
    std::string source_search = unicode::lower(row.source) + " " + row.bundle;
    insert->bind(1, row.kind)
        .bind(2, row.search.substr(0, 420))
        .bind(3, row.search)
        .bind(4, row.title)
        .bind(5, unicode::lower(row.title))
        .bind(6, row.source)
        .bind(7, row.bundle)
        .bind(8, source_search)
        .bind(9, row.time)
        .bind(10, row.space)
        .bind(11, row.preview_kind);
    auto step = insert->step();
    EXPECT_TRUE(step && *step) << (step ? "no row" : step.error().chain());
    if (!step || !*step) return -1;
    std::int64_t id = insert->int64(0);
    // The id is read first, because running the statement to its end leaves the returned row
    // behind.
    EXPECT_TRUE(insert->run());
    return id;
}

void make_damaged_history(const std::filesystem::path& folder) {
    auto file = folder / store::kHistoryFileName;
    {
        auto db = store::open_history(folder);
        ASSERT_TRUE(db) << db.error().chain();
        // One transaction spares a commit for each of the 400 inserts.
        ASSERT_TRUE(db->exec("BEGIN"));
        for (int i = 0; i < 400; ++i)
            insert_clip(*db, ClipRow{.search = "clip " + std::to_string(i) + " " + std::string(400, 'a' + i % 26)});
        ASSERT_TRUE(db->exec("COMMIT"));
    }
    auto size = std::filesystem::file_size(file);
    ASSERT_GT(size, 40u * 4096);
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    // Rounds the middle down to a 4096-byte boundary: a size of 208896 gives 104448, then 102400.
    out.seekp(static_cast<std::streamoff>(size / 2 / 4096 * 4096));
    std::string garbage(4096, '\xA5');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    ASSERT_TRUE(out);
}

}  // namespace quill::test
