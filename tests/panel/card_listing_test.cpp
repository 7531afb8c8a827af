// The panel's list of cards without a window: first cards, the rest streamed in, and the
// selection kept across reloads.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "panel/card_listing.h"
#include "store/database.h"
#include "support/temp_dir.h"

namespace quill::panel {
namespace {

using namespace std::chrono_literals;

// Steady time moves on by `step` every time it is read, as a slow search would make it.
class SteppingClock final : public Clock {
public:
    // Wall time stands still; the tests move only the steady time.
    std::int64_t now_ms() override { return 1'700'000'000'000; }
    // Steps before it returns, so with a step of 6 ms the readings are 6, 12, 18 ms and so on.
    std::chrono::steady_clock::time_point monotonic() override { return steady += step; }
    // Moves the time on without waiting, so a sleep costs the test nothing.
    void sleep_for(std::chrono::milliseconds duration) override { steady += duration; }

    std::chrono::steady_clock::time_point steady{};
    // At zero the time stands still and no time limit can run out. The tests raise it just before
    // a start that should be slow and set it back afterwards.
    std::chrono::milliseconds step{0};
};

// What an item model would be told.
class RecordedRows final : public ListingRows {
public:
    // The calls are kept in order as text, so a test can check that each announcement comes before
    // its completion. "appending 120+80" would mean 80 rows from index 120.
    void replacing_rows() override { events.push_back("replacing"); }
    void rows_replaced() override { events.push_back("replaced"); }
    void appending_rows(std::size_t first, std::size_t count) override {
        events.push_back("appending " + std::to_string(first) + "+" + std::to_string(count));
    }
    void rows_appended() override { events.push_back("appended"); }

    std::vector<std::string> events;
};

class CardListingTest : public testing::Test {
protected:
    void SetUp() override {
        auto opened = store::open_history(dir.path());
        ASSERT_TRUE(opened) << opened.error().chain();
        history.emplace(std::move(*opened));
    }

    // `count` text clips "clip 1" … (1 the newest), a second apart.
    void add_many(std::int64_t count) {
        // The recursive query counts from 1 to `count`, and i sets both the name and the age: clip
        // 1 gets the time 1699999999000, clip 2 a second less. `count` must be at least 1, since
        // the first row is produced without a test. Random hashes keep the rows distinct, and the
        // single transaction keeps thousands of inserts quick. The second insert gives a content
        // row to the clips that lack one.
        exec("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(count) +
             ") INSERT INTO clips (hash, kind, preview, search, source, bundle, source_search, time, bytes, cost) "
             "SELECT randomblob(32), 'text', 'clip ' || i, 'clip ' || i, 'Editor', 'org.example.editor', 'editor', "
             "1700000000000 - i * 1000, 20, 600 FROM n; "
             "INSERT INTO content (id, payload, thumb) SELECT id, x'', x'' FROM clips WHERE id NOT IN "
             "(SELECT id FROM content); COMMIT;");
    }
    // A copy newer than every other.
    void plant_copy() {
        // Its time is 1001 ms after that of clip 1, so it takes index 0 and moves the other cards
        // down by one. The content row takes its id from last_insert_rowid(), so it must directly
        // follow the insert into clips.
        exec("INSERT INTO clips (hash, kind, preview, search, source, bundle, source_search, time, bytes, cost) "
             "VALUES (randomblob(32), 'text', 'new copy', 'new copy', 'Editor', 'org.example.editor', 'editor', "
             "1700000000001, 8, 600); INSERT INTO content (id, payload, thumb) VALUES (last_insert_rowid(), x'', "
             "x'')");
    }
    // A failed ASSERT returns from this helper alone; the test is marked as failed but goes on.
    void exec(const std::string& sql) { ASSERT_TRUE(history->exec(sql)); }
    // The store's own answer in one query, against which the list built from slices is compared. A
    // failed query is reported and gives an empty list.
    std::vector<std::int64_t> complete_list(const std::string& words = "") {
        auto ids = store::list_clips(*history, {.text = words});
        EXPECT_TRUE(ids) << ids.error().chain();
        return ids.value_or(std::vector<std::int64_t>{});
    }
    // Reads slices until the list is complete; the last step.
    ListingStep finish(CardListing& listing, std::size_t selected) {
        ListingStep last;
        // The limit on turns turns a list that never completes into a failure below instead of a
        // hang. If the list is complete already, the returned step is a default one.
        for (int turn = 0; turn < 10'000 && !listing.complete(); ++turn) {
            auto step = listing.more(*history, selected);
            EXPECT_TRUE(step) << step.error().chain();
            // EXPECT does not stop the function, so this must leave before the failed result is
            // dereferenced.
            if (!step) break;
            // A step may move the selection; the next slice has to be asked for with the new
            // place, as the panel would do.
            if (step->select) selected = *step->select;
            last = *step;
        }
        EXPECT_TRUE(listing.complete());
        return last;
    }

    test::TempDir dir;
    std::optional<store::Connection> history;
    SteppingClock clock;
};

TEST_F(CardListingTest, TheFirstCardsComeAtOnceAndTheRestInSlices) {
    add_many(5000);
    // With no background search the rest of the list comes through calls to more().
    CardListing listing(clock, nullptr);
    RecordedRows rows;
    listing.set_rows(&rows);
    // FromStart ignores the place passed in: 7 was selected, yet the step selects 0.
    auto step = listing.start(*history, {}, ListingStart::FromStart, 7);
    ASSERT_TRUE(step) << step.error().chain();
    EXPECT_EQ(step->select, 0u);
    EXPECT_TRUE(step->scroll_to_start);
    EXPECT_TRUE(step->more_later);
    EXPECT_FALSE(listing.complete());
    EXPECT_GE(listing.clips().size(), CardListing::kFirstCards);
    EXPECT_LT(listing.clips().size(), 5000u);
    EXPECT_EQ(rows.events, (std::vector<std::string>{"replacing", "replaced"}));

    // Taken before more() runs, because the old length is the index of the first row the slice
    // appends.
    std::size_t first = listing.clips().size();
    auto slice = listing.more(*history, 0);
    ASSERT_TRUE(slice);
    EXPECT_TRUE(slice->only_appended);
    // Rows added at the end do not move the selected card, so the step names no new selection.
    EXPECT_FALSE(slice->select);
    // Events 0 and 1 came from start(); 2 and 3 are the slice's "appending" and "appended".
    ASSERT_GE(rows.events.size(), 4u);
    EXPECT_EQ(rows.events[2], "appending " + std::to_string(first) + "+" + std::to_string(listing.clips().size() - first));
    finish(listing, 0);
    EXPECT_EQ(listing.clips(), complete_list());
    // The valid places are 0 to 4999; one past the end gives none.
    EXPECT_EQ(listing.clip_at(5000), std::nullopt);

    // Words narrow the list; the complete list is the store's.
    ASSERT_TRUE(listing.start(*history, {.text = "12"}, ListingStart::FromStart, 0));
    finish(listing, 0);
    EXPECT_EQ(listing.clips(), complete_list("12"));
}

TEST_F(CardListingTest, AKeptClipIsFoundAgainFarDownTheList) {
    add_many(5000);
    CardListing listing(clock, nullptr);
    ASSERT_TRUE(listing.start(*history, {}, ListingStart::FromStart, 0));
    finish(listing, 0);
    // Remembers the clip's id, since its place is about to change.
    std::int64_t chosen = listing.clips()[3000];
    plant_copy();
    // 3000 is a place in the list still held from the last load, which is how the listing knows
    // the clip to look for. The new copy at the top moves that clip to 3001. The clock stands
    // still here, so start() can read on that far in one go.
    auto step = listing.start(*history, {}, ListingStart::KeepingSelection, 3000);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->select, 3001u);
    EXPECT_FALSE(step->scroll_to_start);
    EXPECT_EQ(listing.clip_at(3001), chosen);
    finish(listing, 3001);
    EXPECT_EQ(listing.clips().size(), 5001u);

    // A clip that is gone sends the selection back to the first card.
    exec("DELETE FROM clips WHERE id = " + std::to_string(chosen));
    // 3001 now names the deleted clip's old place; the search for it finds nothing in the new
    // list.
    step = listing.start(*history, {}, ListingStart::KeepingSelection, 3001);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->select, 0u);
}

// A slow search shows what it found in time; the kept clip or place is selected once it
// comes in, unless the user chose another card meanwhile.
TEST_F(CardListingTest, ASlowSearchSelectsTheKeptCardWhenItComesIn) {
    add_many(5000);
    CardListing listing(clock, nullptr);
    ASSERT_TRUE(listing.start(*history, {}, ListingStart::FromStart, 0));
    finish(listing, 0);
    std::int64_t chosen = listing.clips()[3000];
    plant_copy();

    // At 6 ms a reading the time allowed for the start runs out before row 3000 is reached.
    clock.step = 6ms;
    auto step = listing.start(*history, {}, ListingStart::KeepingSelection, 3000);
    ASSERT_TRUE(step);
    EXPECT_LT(listing.clips().size(), 3000u);
    // Meanwhile the selection stays where it was.
    EXPECT_EQ(step->select, 3000u);
    // The later slices are no longer cut short by time, and the kept clip can come in.
    clock.step = 0ms;
    std::optional<std::size_t> selected;
    while (!listing.complete()) {
        // The 0 passed here does not replace the clip being waited for: the step that brings it in
        // still names its place.
        auto more = listing.more(*history, 0);
        ASSERT_TRUE(more);
        if (more->select) selected = more->select;
    }
    ASSERT_TRUE(selected);
    EXPECT_EQ(listing.clip_at(*selected), chosen);

    // The place, after a change of settings.
    clock.step = 6ms;
    // Keeps the place and not the clip: whatever card stands at 3001 is to be selected once the
    // list is that long.
    step = listing.start(*history, {}, ListingStart::KeepingPosition, 3001);
    ASSERT_TRUE(step);
    EXPECT_LT(listing.clips().size(), 3001u);
    clock.step = 0ms;
    selected.reset();
    while (!listing.complete()) {
        auto more = listing.more(*history, 0);
        ASSERT_TRUE(more);
        if (more->select) selected = more->select;
    }
    // An empty optional is unequal to any number, so this also fails if no step selected anything.
    EXPECT_EQ(selected, 3001u);

    // The user's choice wins.
    clock.step = 6ms;
    ASSERT_TRUE(listing.start(*history, {}, ListingStart::KeepingSelection, 3001));
    // Comes after start() and before the first more(), while the kept card is still awaited. It
    // drops that wait, so none of the later steps may select anything.
    listing.chosen();
    clock.step = 0ms;
    while (!listing.complete()) {
        auto more = listing.more(*history, 0);
        ASSERT_TRUE(more);
        EXPECT_FALSE(more->select);
    }
}

TEST_F(CardListingTest, TheCompleteListComesFromTheThreadApart) {
    add_many(20'000);
    std::mutex mutex;
    std::condition_variable ready;
    int answers = 0;
    // The callback uses the mutex, the condition variable and the counter, so these are declared
    // before the search and outlive it. The listing comes after it for the same reason, as it
    // holds a pointer to the search.
    store::BackgroundSearch apart([&] {
        std::lock_guard lock(mutex);
        ++answers;
        ready.notify_all();
    });
    CardListing listing(clock, &apart);
    RecordedRows rows;
    listing.set_rows(&rows);
    auto step = listing.start(*history, {.text = "7"}, ListingStart::FromStart, 0);
    ASSERT_TRUE(step);
    // Nothing more is to be fetched by turns, although the list is incomplete: the rest arrives
    // with the search's answer.
    EXPECT_FALSE(step->more_later);
    EXPECT_FALSE(listing.complete());
    {
        std::unique_lock lock(mutex);
        // The count is tested under the lock, so an answer that came before the wait is not
        // missed. The minute keeps a lost answer from hanging the test.
        ASSERT_TRUE(ready.wait_for(lock, 60s, [&] { return answers > 0; }));
    }
    // One call after the answer is enough to take in the whole list, where slices would need many.
    auto more = listing.more(*history, 0);
    ASSERT_TRUE(more);
    EXPECT_TRUE(listing.complete());
    EXPECT_EQ(listing.clips(), complete_list("7"));
    EXPECT_TRUE(more->only_appended);

    // Closing lets go of the list; an answer still to come finds nothing to join.
    ASSERT_TRUE(listing.start(*history, {.text = "9"}, ListingStart::FromStart, 0));
    listing.clear();
    EXPECT_TRUE(listing.complete());
    EXPECT_TRUE(listing.clips().empty());
    // The test does not wait for the answer to "9", so it may have come or not; the result has to
    // be the same in both cases.
    more = listing.more(*history, 0);
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->unchanged);
    EXPECT_TRUE(listing.clips().empty());
}

}  // namespace
}  // namespace quill::panel
