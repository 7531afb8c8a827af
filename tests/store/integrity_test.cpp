/*
 * Runs both kinds of integrity check on a sound history, which must give an empty list, and on a
 * damaged one, which must give findings.
 */
#include "store/integrity.h"

#include <gtest/gtest.h>

#include "store/clip_rows.h"
#include "store/database.h"
#include "support/temp_dir.h"

namespace quill::store {
namespace {

TEST(Integrity, ASoundHistoryHasNothingToReport) {
    test::TempDir dir;
    auto db = open_history(dir.path());
    ASSERT_TRUE(db);
    for (int i = 0; i < 50; ++i) test::insert_clip(*db, test::ClipRow{.search = "clip " + std::to_string(i)});
    for (auto kind : {IntegrityCheck::Quick, IntegrityCheck::Thorough}) {
        auto found = check_integrity(*db, kind);
        ASSERT_TRUE(found) << found.error().chain();
        EXPECT_TRUE(found->empty());
    }
}

TEST(Integrity, DamageInTheMiddleOfTheFileIsFound) {
    test::TempDir dir;
    test::make_damaged_history(dir.path());
    auto db = open_history(dir.path());
    ASSERT_TRUE(db) << db.error().chain();
    for (auto kind : {IntegrityCheck::Quick, IntegrityCheck::Thorough}) {
        auto found = check_integrity(*db, kind);
        // Damage is a result and not a failure: the history still opens and the check succeeds, so
        // the list has to be looked at.
        ASSERT_TRUE(found) << found.error().chain();
        EXPECT_FALSE(found->empty());
    }
}

}  // namespace
}  // namespace quill::store
