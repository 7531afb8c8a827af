/*
 * Checks the small pieces of state kept in the history database: guide progress, the sidebar, the
 * shortcut binding, the one-time import offer and the data version. Each test opens a new history,
 * so the defaults it reads are those a first start would see.
 */
#include <gtest/gtest.h>

#include "store/clip_rows.h"
#include "store/database.h"
#include "store/state.h"
#include "support/temp_dir.h"

namespace quill::store {
namespace {

class StateRows : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = open_history(dir_.path());
        ASSERT_TRUE(opened) << opened.error().chain();
        db_.emplace(std::move(*opened));
    }

    test::TempDir dir_;
    std::optional<Connection> db_;
};

TEST_F(StateRows, NewHistoryStartsFromTheBeginning) {
    EXPECT_EQ(read_guide_progress(*db_).value(), 0);
    EXPECT_EQ(read_sidebar_collapsed(*db_).value(), false);
    EXPECT_EQ(read_shortcut_binding(*db_).value(), std::optional<std::string>{});
    // Reading the offer uses it up, so only the first call gets true.
    EXPECT_EQ(consume_import_offer(*db_).value(), true);
    EXPECT_EQ(consume_import_offer(*db_).value(), false);
}

TEST_F(StateRows, GuideProgressKeepsToItsRange) {
    ASSERT_TRUE(write_guide_progress(*db_, 3));
    EXPECT_EQ(read_guide_progress(*db_).value(), 3);
    // Values on either side of the range are refused, and the 3 written earlier stays.
    EXPECT_FALSE(write_guide_progress(*db_, 5));
    EXPECT_FALSE(write_guide_progress(*db_, -1));
    EXPECT_EQ(read_guide_progress(*db_).value(), 3);

    // A value the table's check would refuse can still come from elsewhere.
    ASSERT_TRUE(db_->exec("PRAGMA ignore_check_constraints = ON; UPDATE onboarding SET progress = 7;"));
    auto bad = read_guide_progress(*db_);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Couldn’t read the setup state.");

    // A missing row is an error and is not taken for progress 0.
    ASSERT_TRUE(db_->exec("DELETE FROM onboarding"));
    EXPECT_FALSE(read_guide_progress(*db_));
}

TEST_F(StateRows, SidebarStateIsInsertedThenUpdated) {
    ASSERT_TRUE(write_sidebar_collapsed(*db_, true));
    EXPECT_EQ(read_sidebar_collapsed(*db_).value(), true);
    ASSERT_TRUE(write_sidebar_collapsed(*db_, false));
    EXPECT_EQ(read_sidebar_collapsed(*db_).value(), false);
    // The second write must change the existing row: a second row would leave it unclear which one
    // counts.
    EXPECT_EQ(db_->query_int("SELECT count(*) FROM panel_layout").value_or(-1), 1);
}

TEST_F(StateRows, ShortcutBindingRowIsReplaced) {
    ASSERT_TRUE(write_shortcut_binding(*db_, "control+alt+F5"));
    ASSERT_TRUE(write_shortcut_binding(*db_, "shift+meta+KeyK"));
    EXPECT_EQ(read_shortcut_binding(*db_).value(), std::optional<std::string>{"shift+meta+KeyK"});
    EXPECT_EQ(db_->query_int("SELECT count(*) FROM history_shortcut").value_or(-1), 1);
}

// A connection's own commits leave its data version alone, so a change means that someone else
// wrote. Values are only comparable when read on the same connection.
TEST_F(StateRows, DataVersionMovesOnlyForOtherConnectionsCommits) {
    auto before = data_version(*db_);
    ASSERT_TRUE(before) << before.error().chain();
    ASSERT_TRUE(write_sidebar_collapsed(*db_, true));
    EXPECT_EQ(data_version(*db_).value(), *before);

    auto other = open_history(dir_.path());
    ASSERT_TRUE(other);
    test::insert_clip(*other, {.search = "from a worker"});
    auto after = data_version(*db_);
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);
    // Reading does not move the version; it stays until another foreign commit.
    EXPECT_EQ(data_version(*db_).value(), *after);
}

}  // namespace
}  // namespace quill::store
