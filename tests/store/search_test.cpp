/*
 * Runs the clip search against a real history database in a temporary directory, covering word
 * matching, filters, order, calendar periods, searches taken in parts or on a thread, the list of
 * sources and the JSON form of the search words. Most tests insert rows through the fixture and
 * compare complete id lists, so a wrong order fails just as a wrong match does. Where many inputs
 * are combined, a plain SQL statement over the same rows supplies the expected list. Periods adds
 * a fixed time zone to the same fixture, because day bounds depend on local time.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <ctime>
#include <limits>
#include <mutex>
#include <random>

#include "core/unicode.h"
#include "store/background_search.h"
#include "store/clip_rows.h"
#include "store/database.h"
#include "store/search.h"
#include "support/temp_dir.h"

namespace quill::store {
namespace {

using test::ClipRow;
using test::insert_clip;
using Ids = std::vector<std::int64_t>;

class Search : public ::testing::Test {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so the bodies can use the
    // connection without checking it.
    void SetUp() override {
        auto opened = open_history(dir_.path());
        ASSERT_TRUE(opened) << opened.error().chain();
        db_.emplace(std::move(*opened));
    }

    std::int64_t add(ClipRow row) { return insert_clip(*db_, row); }

    // A failed search is recorded as a test failure and then returned as an empty list. The test
    // goes on, and one that expects no ids still cannot pass by way of an error.
    Ids find(SearchRequest request) {
        auto ids = list_clips(*db_, request);
        EXPECT_TRUE(ids) << ids.error().chain();
        return ids.value_or(Ids{});
    }
    Ids find_text(std::string text) { return find({.text = std::move(text)}); }

    // Declared before the connection, so it is destroyed after it: the database is closed while
    // its directory object still exists.
    test::TempDir dir_;
    std::optional<Connection> db_;
};

// Case is folded but accents are not: "CAFÉ" finds "café", while the row with a plain "cafe" stays
// out of both results.
TEST_F(Search, AccentsAndCaseOfTheSearchTextAreKept) {
    std::int64_t accented = add({.search = "un café noir"});
    add({.search = "un cafe noir"});
    EXPECT_EQ(find_text("CAFÉ"), Ids{accented});
    EXPECT_EQ(find_text("Café"), Ids{accented});
}

TEST_F(Search, EveryWordMustOccurSomewhereInAnyOrder) {
    std::int64_t both = add({.search = "the quick brown fox", .time = 2});
    std::int64_t reversed = add({.search = "fox jumps, then quick", .time = 1});
    // The newest row has only one of the two words. If one word were enough, it would lead the
    // list.
    add({.search = "quick only", .time = 3});
    EXPECT_EQ(find_text("fox quick"), (Ids{both, reversed}));
    EXPECT_EQ(find_text("  QUICK\t\tfox  "), (Ids{both, reversed}));
    // Repeating a word asks nothing more; parts of words match.
    EXPECT_EQ(find_text("fox fox ick"), (Ids{both, reversed}));
    EXPECT_EQ(find_text("fox wolf"), Ids{});
}

// Each word may match in a different column. All three rows contain "body", so "report body"
// narrows to one row only because "report" must match as well.
TEST_F(Search, WordsMayComeFromTheTitleTheSourceOrTheBundle) {
    std::int64_t titled = add({.search = "body", .title = "Quarterly Report", .time = 3});
    std::int64_t by_name = add({.search = "body", .source = "Terminal Emulator", .bundle = "", .time = 2});
    std::int64_t by_bundle = add({.search = "body", .source = "Mail", .bundle = "org.example.mailer", .time = 1});
    EXPECT_EQ(find_text("quarterly"), Ids{titled});
    EXPECT_EQ(find_text("emulator"), Ids{by_name});
    EXPECT_EQ(find_text("mailer"), Ids{by_bundle});
    // One word from the title and one from the text.
    EXPECT_EQ(find_text("report body"), Ids{titled});
}

TEST_F(Search, PunctuationAndQuotesAreSearchedLiterally) {
    std::int64_t quoted = add({.search = R"(she said "hi" \o/ 50%)"});
    add({.search = "500 and a_b"});
    EXPECT_EQ(find_text(R"("hi")"), Ids{quoted});
    EXPECT_EQ(find_text(R"(\o/)"), Ids{quoted});
    EXPECT_EQ(find_text("50%"), Ids{quoted});
    // With % as a wildcard this would match "and a_b" in the second row. In the same way "50%"
    // above would also match "500".
    EXPECT_EQ(find_text("a%b"), Ids{});
}

// The filter query has its own substring test; it must agree with instr on every column.
TEST_F(Search, MatchesWhatInstrMatches) {
    const std::string texts[] = {
        "",    "café",         "cafe",       "ΣΟΦΟΣ σοφος", "naïve résumé", "a\nb\tc", "x%y_z", "日本語のテキスト",
        "ééé", "emoji 😀 here", "\"quoted\"", "back\\slash"};
    // Braced initializers are evaluated left to right, so the source uses i before the increment
    // and the time uses it after. The first row gets "Plain" and time 1, the second "Über App" and
    // time 2. Times never repeat, so the expected order is unambiguous.
    int i = 0;
    for (const std::string& search : texts)
        for (const std::string& title : {std::string(), std::string("Title Été")})
            add({.search = search, .title = title, .source = i % 2 ? "Über App" : "Plain", .time = ++i});
    const std::string queries[] = {"é", "e",   "caf",  "fé", "σοφος", "ς",  "ΣΟΦΟΣ", "été", "über",  "plain", "%",
                                   "_", "x%y", "本語", "😀",  "\"",    "\\", "a b",   "é é", "title", "zzz",   "über é"};
    for (const std::string& query : queries) {
        // Gains one AND clause per word, each an OR over three columns: every word must occur, but
        // not all in the same column.
        std::string condition;
        for (std::string_view word : unicode::split_words(query)) {
            // instr distinguishes case and does no folding of its own, so the word is lowered
            // before it is compared.
            std::string lowered = unicode::lower(word);
            // Double quotes and backslashes are ordinary characters inside an SQL string. A single
            // quote would end it, and none of the queries contains one.
            std::string quoted = "'" + lowered + "'";
            condition += " AND (instr(search, " + quoted + ") > 0 OR instr(folded_title, " + quoted +
                         ") > 0 OR instr(source_search, " + quoted + ") > 0)";
        }
        // The constant 1 lets every clause begin with AND, and leaves a valid statement if a query
        // has no words.
        auto reference = db_->prepare("SELECT id FROM clips WHERE 1" + condition + " ORDER BY time DESC, id DESC");
        ASSERT_TRUE(reference) << reference.error().chain();
        Ids expected;
        while (*reference->step()) expected.push_back(reference->int64(0));
        EXPECT_EQ(find_text(query), expected) << query;
    }
}

TEST_F(Search, BlankSearchWithoutFiltersIsThePlainListingInItsOrder) {
    // Equal times fall back to the identifier, newest first.
    std::int64_t a = add({.search = "a", .time = 5});
    std::int64_t b = add({.search = "b", .time = 9});
    std::int64_t c = add({.search = "c", .time = 5});
    // Has the highest id but the oldest time, so it must come last: the id only decides between
    // equal times.
    std::int64_t d = add({.search = "d", .time = 1});
    Ids expected{b, c, a, d};
    EXPECT_EQ(*list_all_clips(*db_), expected);
    EXPECT_EQ(find_text(""), expected);
    // Tabs and the ideographic space U+3000 count as blanks too, so this text holds no words.
    EXPECT_EQ(find_text(" \t\u3000 "), expected);
    EXPECT_TRUE(is_unfiltered({.text = " \n "}));
    // Preset 9 selects no period and leaves the listing unfiltered, whereas preset 1 or a chosen
    // space makes it a filtered one.
    EXPECT_TRUE(is_unfiltered({.date_preset = 9}));
    EXPECT_FALSE(is_unfiltered({.date_preset = 1}));
    EXPECT_FALSE(is_unfiltered({.space = 1}));
    // The filter query orders the same way.
    EXPECT_EQ(find({.text = " ", .kind = "text"}), expected);
}

// Times fall from 6 to 1 in insertion order, so each expected list can be written in the order the
// rows were added.
TEST_F(Search, KindFilterCountsRichAsTextAndPreviewKinds) {
    std::int64_t text = add({.kind = "text", .time = 6});
    std::int64_t rich = add({.kind = "rich", .time = 5});
    std::int64_t image = add({.kind = "image", .time = 4});
    std::int64_t file_with_image = add({.kind = "file", .time = 3, .preview_kind = "image"});
    std::int64_t file_with_video = add({.kind = "file", .time = 2, .preview_kind = "video"});
    std::int64_t link = add({.kind = "url", .time = 1});

    struct Case {
        std::string kind;
        Ids expected;
    };
    // An empty kind filters nothing. "text" includes rich clips, but "rich" does not include text.
    // A file with an image preview answers to both "image" and "file", and a kind without rows
    // gives an empty list, not an error.
    const Case cases[] = {
        {"", {text, rich, image, file_with_image, file_with_video, link}},
        {"text", {text, rich}},
        {"rich", {rich}},
        {"image", {image, file_with_image}},
        {"video", {file_with_video}},
        {"file", {file_with_image, file_with_video}},
        {"url", {link}},
        {"color", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(find({.kind = c.kind}), c.expected) << "kind '" << c.kind << "'";
}

TEST_F(Search, SpaceAndSourceFiltersAreExact) {
    // The built-in space is looked up by its stored name, which is Ukrainian whatever the
    // interface language.
    auto favorites = db_->query_int("SELECT id FROM spaces WHERE name = 'Обране'");
    ASSERT_TRUE(favorites);
    std::int64_t pinned = add({.search = "x", .source = "Safari", .time = 3, .space = *favorites});
    std::int64_t loose = add({.search = "x", .source = "Safari", .time = 2});
    // Differs only in case. The source filter compares the whole name exactly, unlike the text
    // search, so "Safari" misses this row and "Safar" finds nothing.
    std::int64_t other = add({.search = "x", .source = "safari", .time = 1});
    EXPECT_EQ(find({.space = *favorites}), Ids{pinned});
    EXPECT_EQ(find({.source = "Safari"}), (Ids{pinned, loose}));
    EXPECT_EQ(find({.source = "safari"}), Ids{other});
    EXPECT_EQ(find({.source = "Safar"}), Ids{});
    // Filters are combined with AND: the only "safari" row is not in the space, so nothing is
    // left.
    EXPECT_EQ(find({.text = "x", .space = *favorites, .source = "safari"}), Ids{});
}

// Local midnight of a calendar day in the current TZ.
std::int64_t local_midnight(int year, int month, int day) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from zero.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Lets mktime work out whether summer time applies on that date. With 0, a midnight in April
    // would come out an hour late in the zone used below.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// The TZ value spells out its own rules in POSIX form: clocks go forward on the last Sunday of
// March at 03:00 and back on the last Sunday of October at 04:00. The results therefore don't
// depend on the zone of the machine.
class Periods : public Search {
protected:
    void SetUp() override {
        Search::SetUp();
        // Eastern European time: the night of 31 March 2024 loses an hour.
        tz_.emplace("TZ", "EET-2EEST,M3.5.0/3,M10.5.0/4");
        // Makes the C library take up the new TZ before any local time is computed.
        tzset();
    }
    void TearDown() override {
        // tzset reads the variable as it stands at that moment, so the override has to end first.
        tz_.reset();
        tzset();
    }
    std::optional<test::ScopedEnv> tz_;
};

TEST_F(Periods, YesterdayJustAfterMidnightIsThePreviousCalendarDay) {
    std::int64_t today = local_midnight(2024, 3, 15);
    std::int64_t now = today + 30 * 60;
    // Clip times are in milliseconds, local_midnight in seconds. The four rows straddle both ends
    // of yesterday: its first and last millisecond belong, the one before it and the first of
    // today do not. The lower bound is inclusive, the upper exclusive.
    std::int64_t last_moment = add({.time = today * 1000 - 1});
    add({.time = today * 1000});
    // A fixed step of 86400 seconds is right here because no clock change falls on these days.
    std::int64_t first_moment = add({.time = (today - 86400) * 1000});
    add({.time = (today - 86400) * 1000 - 1});

    auto ids = list_clips(*db_, {.date_preset = kYesterday}, now);
    ASSERT_TRUE(ids) << ids.error().chain();
    EXPECT_EQ(*ids, (Ids{last_moment, first_moment}));
}

TEST_F(Periods, BoundsAreLocalMidnights) {
    // Days of April 2024 (0 and below reach back into March); "now" is 00:30 on the 1st.
    struct Case {
        int preset;
        int lower_day;
        int upper_day;
    };
    std::int64_t now = local_midnight(2024, 4, 1) + 30 * 60;
    // Day 0 is 31 March, -5 is 26 March and -28 is 3 March.
    auto day = [](int d) { return d >= 1 ? local_midnight(2024, 4, d) : local_midnight(2024, 3, 31 + d); };
    // March 31 has 23 hours here, so fixed 24-hour steps would be wrong.
    ASSERT_EQ(day(1) - day(0), 23 * 3600);
    // The periods include today and end at the next midnight, except yesterday, which ends at
    // today's. Seven days back from 1 April therefore start on 26 March: six days of March and
    // today.
    const Case cases[] = {
        {kToday, 1, 2},
        {kYesterday, 0, 1},
        {kLast7Days, -5, 2},
        {kLast30Days, -28, 2},
    };
    for (const Case& c : cases) {
        auto bounds = period_bounds(*db_, c.preset, now);
        ASSERT_TRUE(bounds) << bounds.error().chain();
        EXPECT_EQ(bounds->lower, day(c.lower_day) * 1000) << "preset " << c.preset;
        EXPECT_EQ(bounds->upper, day(c.upper_day) * 1000) << "preset " << c.preset;
    }
    // A preset that names no period gives the full 64-bit range, so the bounds exclude practically
    // nothing.
    auto all = period_bounds(*db_, 7, now);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->lower, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(all->upper, std::numeric_limits<std::int64_t>::max());
}

// The panel takes the first cards at once and the rest a part at a time; between parts the
// search holds no lock, so a capture can commit, and the search tells that it did.
TEST_F(Search, PartsLetWritersInAndNoticeTheirCommits) {
    for (int i = 0; i < 40; ++i) add({.search = "note " + std::to_string(i), .time = i});
    auto search = ClipSearch::start(*db_, {.text = "note"});
    ASSERT_TRUE(search) << search.error().chain();
    auto first = search->next(*db_, 5);
    ASSERT_TRUE(first) << first.error().chain();
    EXPECT_EQ(first->size(), 5u);
    EXPECT_FALSE(search->changed());

    auto writer = open_history(dir_.path());
    ASSERT_TRUE(writer) << writer.error().chain();
    // With no waiting, a lock still held by the search would make the writer fail at once instead
    // of being hidden by a retry.
    sqlite3_busy_timeout(writer->handle(), 0);
    auto transaction = Transaction::begin(*writer);
    ASSERT_TRUE(transaction) << transaction.error().chain();
    insert_clip(*writer, {.search = "note late", .time = 100});
    ASSERT_TRUE(transaction->commit());

    // Asks for more than can be left, so this part finishes the search. The test fixes no size for
    // it; it only requires that the other connection's commit is reported.
    auto rest = search->next(*db_, 1000);
    ASSERT_TRUE(rest) << rest.error().chain();
    EXPECT_TRUE(search->done());
    EXPECT_TRUE(search->changed());
    // The complete list starts again and has the new clip.
    auto all = list_clips(*db_, {.text = "note"});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 41u);
}

// The panel's complete list on a thread of its own: the newest question is the one answered,
// and a history with no file to open a second connection on is refused.
TEST_F(Search, TheBackgroundSearchAnswersTheNewestQuestion) {
    // One transaction around the inserts saves a commit for each of the 3000 rows.
    ASSERT_TRUE(db_->exec("BEGIN"));
    for (int i = 0; i < 3000; ++i) add({.search = (i % 3 ? "note " : "memo ") + std::to_string(i), .time = i});
    ASSERT_TRUE(db_->exec("COMMIT"));
    std::mutex mutex;
    std::condition_variable woken;
    int ready = 0;
    // Declared after the mutex, the condition variable and the counter, so it is destroyed before
    // them. The callback refers to all three and must not outlive them.
    BackgroundSearch background([&] {
        std::lock_guard lock(mutex);
        ++ready;
        woken.notify_all();
    });
    // Waits for signals until the answer with this ticket arrives and drops others, since the
    // first question may or may not be answered before the second replaces it. The lock is
    // released before take(), so the callback is never kept waiting by it. Twenty seconds without
    // a signal give nullopt instead of a hang.
    auto answer_for = [&](std::uint64_t ticket) -> std::optional<BackgroundSearch::Answer> {
        for (;;) {
            std::unique_lock lock(mutex);
            if (!woken.wait_for(lock, std::chrono::seconds(20), [&] { return ready > 0; })) return std::nullopt;
            --ready;
            lock.unlock();
            auto answer = background.take();
            if (answer && answer->ticket == ticket) return answer;
        }
    };
    ASSERT_TRUE(background.ask(*db_, 1, {.text = "note"}));
    ASSERT_TRUE(background.ask(*db_, 2, {.text = "memo 1"}));
    auto answer = answer_for(2);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->ids) << answer->ids.error().chain();
    EXPECT_EQ(*answer->ids, find_text("memo 1"));
    // The answer was handed over by the earlier take(), and nothing newer has been asked.
    EXPECT_FALSE(background.take());

    ASSERT_TRUE(background.ask(*db_, 3, {.text = "note", .kind = "text"}));
    answer = answer_for(3);
    ASSERT_TRUE(answer && answer->ids);
    EXPECT_EQ(*answer->ids, find({.text = "note", .kind = "text"}));

    auto memory = Connection::open(":memory:", {});
    ASSERT_TRUE(memory) << memory.error().chain();
    EXPECT_FALSE(background.ask(*memory, 4, {.text = "note"}));
    // Going away with a question under way waits for nothing more than the thread.
    ASSERT_TRUE(background.ask(*db_, 5, {.text = "o"}));
}

TEST_F(Search, SourcesAreListedOnceWithTheirSharedBundle) {
    add({.source = "Mail", .bundle = "org.example.mail"});
    add({.source = "Mail", .bundle = "org.example.mail"});
    // Two different bundles under one name leave no shared one, so Editor is expected with an
    // empty bundle. In "Mixed" the empty bundle is ignored and the single real one is kept.
    add({.source = "Editor", .bundle = "org.one.editor"});
    add({.source = "Editor", .bundle = "org.two.editor"});
    add({.source = "beta", .bundle = ""});
    add({.source = "Mixed", .bundle = ""});
    add({.source = "Mixed", .bundle = "org.example.mixed"});
    add({.source = "alpha", .bundle = ""});
    add({.source = "Alpha", .bundle = "org.example.alpha"});
    add({.source = "Émile", .bundle = ""});

    auto sources = list_sources(*db_);
    ASSERT_TRUE(sources) << sources.error().chain();
    // Sorted without regard to ASCII case, then by exact name, which puts "Alpha" before "alpha".
    // "É" lies outside ASCII and sorts after all the others.
    std::vector<SourceApp> expected{
        {"Alpha", "org.example.alpha"}, {"alpha", ""}, {"beta", ""}, {"Editor", ""}, {"Mail", "org.example.mail"},
        {"Mixed", "org.example.mixed"}, {"Émile", ""},
    };
    EXPECT_EQ(*sources, expected);
}

// The look-ups per source give what a pass over every clip gives, on a random history.
TEST_F(Search, SourcesAgreeWithAPassOverEveryClip) {
    const std::string names[] = {"Mail", "mail", "Editor", "Émile", "émile", "", " ", "Z", "web", "Web browser"};
    const std::string bundles[] = {"", "", "org.example.mail", "org.example.editor", "org.example.web", "b", "B"};
    // A fixed seed gives the same history on every run, so a failure can be repeated.
    std::mt19937 random(27);
    ASSERT_TRUE(db_->exec("BEGIN"));
    for (int i = 0; i < 600; ++i)
        add({.source = names[random() % std::size(names)], .bundle = bundles[random() % std::size(bundles)]});
    ASSERT_TRUE(db_->exec("COMMIT"));
    // nullif turns empty bundles into NULL, which count and max skip. A name with exactly one
    // distinct bundle gets it, any other gets an empty string. NOT INDEXED keeps SQLite from using
    // an index on clips, so the reference really reads the table.
    auto pass = db_->prepare(R"sql(
        SELECT source, CASE WHEN count(DISTINCT nullif(bundle, '')) = 1 THEN max(nullif(bundle, '')) ELSE '' END
        FROM clips NOT INDEXED GROUP BY source ORDER BY source COLLATE NOCASE, source)sql");
    ASSERT_TRUE(pass) << pass.error().chain();
    std::vector<SourceApp> expected;
    while (pass->step().value_or(false)) expected.push_back({pass->text(0), pass->text(1)});
    auto sources = list_sources(*db_);
    ASSERT_TRUE(sources) << sources.error().chain();
    EXPECT_EQ(*sources, expected);
    // Guards against a comparison of two nearly empty lists, which would prove little.
    EXPECT_GT(expected.size(), 5u);
}

TEST(SearchWords, AreWrittenAsACompactJsonArray) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"Hello  Wörld", R"(["hello","wörld"])"},
        {"   ", "[]"},
        {"", "[]"},
        {"ÀÉ\u00A0ΣΟΦΟΣ", R"(["àé","σοφος"])"},
        {R"(say "hi" C:\dir)", R"(["say","\"hi\"","c:\\dir"])"},
        {"a\x01z \x08 \x1f", R"(["a\u0001z","\b","\u001f"])"},
        {"one\ttwo\nthree\r\n", R"(["one","two","three"])"},
    };
    for (const Case& c : cases) EXPECT_EQ(search_words_json(c.text), c.json) << c.text;
}

}  // namespace
}  // namespace quill::store
