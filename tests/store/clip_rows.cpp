#include "store/clip_rows.h"

#include <gtest/gtest.h>

#include "core/unicode.h"

namespace quill::test {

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
    EXPECT_TRUE(insert->run());
    return id;
}

}  // namespace quill::test
