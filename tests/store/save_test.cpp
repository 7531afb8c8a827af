/*
 * Runs clips through save_clip and save_clip_releasing against a real history database, then reads
 * the rows, payloads and search index back to see what was kept. A test builds a ClipContent with
 * text, link or sized, may store preferences with set, and saves through capture or import, which
 * differ in whether ImportDetails are passed. Refusals come back as a status in an otherwise
 * successful result, while a broken save comes back as an error, and the tests keep the two apart.
 * The last three tests compare whole tables and index dumps, so a save that writes the right
 * columns but the wrong index terms is still noticed.
 */
#include <gtest/gtest.h>

#include <limits>

#include "clip/clip_builder.h"
#include "core/unicode.h"
#include "platform/fake/stepped_time.h"
#include "store/history_fixture.h"
#include "store/limits.h"
#include "store/preferences.h"
#include "store/records.h"
#include "store/save.h"
#include "store/search.h"

namespace quill::store {
namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::int64_t MiB = 1'048'576;

ClipContent text(std::string_view value) { return {ClipItem{{{"public.utf8-plain-text", to_bytes(value)}}}}; }

// Without a title the name representation is left out, not stored empty. With one it is the second
// representation, which the test of repeated copies relies on when it reads index 1 of the
// payload.
ClipContent link(std::string_view url, std::optional<std::string_view> title) {
    ClipItem item{{{"public.url", to_bytes(url)}}};
    if (title) item.representations.push_back({"public.url-name", to_bytes(*title)});
    return {item};
}

ClipContent sized(std::size_t bytes) {
    // Two representations, so the limit is seen to add up data lengths.
    std::size_t half = bytes / 2;
    // The second part takes the remainder, so odd sizes come out exact: 8 MiB + 1 is 8,388,609
    // bytes, split into 4,194,304 and 4,194,305.
    return {ClipItem{{{"public.utf8-plain-text", Bytes(half, 'a')}, {"public.rtf", Bytes(bytes - half, 'b')}}}};
}

// Every term of the search index's parts with its clip, and the clips listed apart.
std::vector<std::string> index_rows(Connection& db) {
    // Gives a dump that can be compared between two databases with ==. Terms are written in hex
    // because a trigram may hold stray bytes or a NUL that would not survive as plain text.
    std::vector<std::string> rows;
    for (int k = 0; k < 16; ++k) {
        std::string part = "clip_trigram_part_" + std::to_string(k);
        // The vocabulary tables live in the temp schema, so the history file itself is not
        // changed. IF NOT EXISTS lets a test dump the same connection more than once. The instance
        // form is needed because it ties a term to the row it occurs in, where the other forms
        // give only counts.
        EXPECT_TRUE(db.exec("CREATE VIRTUAL TABLE IF NOT EXISTS temp.v" + std::to_string(k) +
                            " USING fts5vocab(main, " + part + ", instance)"));
        auto terms = db.prepare("SELECT doc, hex(term) FROM temp.v" + std::to_string(k) + " ORDER BY doc, term");
        EXPECT_TRUE(terms);
        while (terms->step().value_or(false)) rows.push_back(terms->text(0) + " " + terms->text(1));
    }
    // Listed clips are added to the same dump, so two indexes that hold equal terms but list
    // different clips here still compare unequal.
    auto gaps = db.prepare("SELECT id FROM clip_trigram_part_gaps ORDER BY id");
    EXPECT_TRUE(gaps);
    while (gaps->step().value_or(false)) rows.push_back("gap " + gaps->text(0));
    return rows;
}

// Every value of every row of a table, with its type.
std::vector<std::string> table_rows(Connection& db, const std::string& table) {
    // Reads the column names first and builds one SQL expression from them, so a column added to
    // the schema later is compared without a change here.
    std::vector<std::string> names;
    auto columns = db.prepare("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
    EXPECT_TRUE(columns);
    while (columns->step().value_or(false)) names.push_back(columns->text(0));
    std::string select;
    // Each column adds its name, type and quoted value; an empty bundle reads as "bundle text ''".
    // quote() turns NULL into the word NULL, which matters because joining a real NULL with ||
    // would make the whole row NULL. typeof keeps the number 1 and the text '1' apart.
    for (const std::string& name : names)
        select += (select.empty() ? "" : " || ' | ' || ") +
                  ("'" + name + " ' || typeof(" + name + ") || ' ' || quote(" + name + ")");
    std::vector<std::string> rows;
    auto values = db.prepare("SELECT " + select + " FROM " + table + " ORDER BY rowid");
    EXPECT_TRUE(values);
    while (values->step().value_or(false)) rows.push_back(values->text(0));
    return rows;
}

// Shares one history per test and gives short ways to save, to set preferences and to read a
// column. The save time is passed in by hand; the stepped clock is used only when preferences are
// stored.
class Saving : public test::HistoryTest {
protected:
    // Passing no ImportDetails is what makes this a capture. The default source matters to the
    // release tests, which must repeat it exactly for their tables to match.
    Result<SaveOutcome> capture(const ClipContent& content, std::int64_t now = kNow,
                                ClipSource source = {"Terminal", "org.term"}, const Bytes& thumbnail = {}) {
        return save_clip(history(), content, source, thumbnail, now);
    }

    // The save itself happens at kNow, while the clip's own time travels inside the details. That
    // gap is what the retention test uses to import old clips.
    Result<SaveOutcome> import(const ClipContent& content, ImportDetails details, ClipSource source = {"Pasty", ""}) {
        return save_clip(history(), content, source, {}, kNow, details);
    }

    // The expected hash is computed from the content given here, so an import of that same content
    // passes the hash check. Passing details made from other content is how a test provokes
    // SaveStatus::Changed.
    static ImportDetails details(const ClipContent& content, std::int64_t time = kNow - 1000,
                                 std::optional<std::int64_t> space = std::nullopt,
                                 std::optional<std::string> title = std::nullopt) {
        return {.time = time,
                .space = space,
                .title = title,
                .expected_hash = clip::build_clip(content, title, 0).value().hash};
    }

    std::int64_t saved(Result<SaveOutcome> outcome) {
        EXPECT_TRUE(outcome) << outcome.error().chain();
        EXPECT_EQ(outcome ? outcome->status : SaveStatus::Changed, SaveStatus::Saved);
        return outcome ? outcome->id : 0;
    }

    // save_settings hands back an open transaction, so the preferences count only once it is
    // committed. A failed ASSERT here ends this helper but not the test that called it.
    void set(const Preferences& preferences) {
        auto transaction = save_settings(history(), preferences, std::nullopt, clock);
        ASSERT_TRUE(transaction) << transaction.error().chain();
        ASSERT_TRUE(transaction->commit());
    }

    std::string column(std::int64_t id, const std::string& name) {
        auto statement = history().prepare("SELECT " + name + " FROM clips WHERE id = " + std::to_string(id));
        return statement && statement->step().value_or(false) ? statement->text(0) : "<none>";
    }

    static SaveOutcome outcome(SaveStatus status) { return SaveOutcome::not_saved(status); }

    void SetUp() override {
        HistoryTest::SetUp();
        clock.set_now_ms(kNow);
    }

    platform::fake::SteppedTime clock;
};

TEST_F(Saving, ACaptureStoresEveryColumnAndTheContentRow) {
    Bytes thumbnail{9, 9, 9};
    auto content = text("Hello World");
    auto id = saved(capture(content, kNow, {"Térm", "Org.Term"}, thumbnail));
    // Built again with the same thumbnail size, 3 bytes, so that the cost expected below is worked
    // out from the same inputs as the stored one.
    auto built = clip::build_clip(content, std::nullopt, thumbnail.size()).value();

    auto record = read_clip(history(), id).value().value();
    EXPECT_EQ(record, (ClipRecord{.id = id,
                                  .kind = "text",
                                  .preview = "Hello World",
                                  .title = "",
                                  .source = "Térm",
                                  .time = kNow,
                                  .space = std::nullopt,
                                  .bytes = static_cast<std::int64_t>(built.payload.size()),
                                  .preview_kind = "",
                                  .web_host = "",
                                  .bundle = "Org.Term"}));
    EXPECT_EQ(column(id, "search"), "hello world");
    // Name and bundle are lower-cased and joined with one space, the accented letter included, so
    // a search can match either of them.
    EXPECT_EQ(column(id, "source_search"), "térm org.term");
    EXPECT_EQ(column(id, "cost"), std::to_string(built.cost));
    EXPECT_EQ(column(id, "preview_pending"), "0");
    EXPECT_EQ(read_payload(history(), id), content);
    EXPECT_EQ(read_thumbnail(history(), id), thumbnail);
    EXPECT_EQ(hash_exists(history(), built.hash), true);
}

TEST_F(Saving, AFileClipIsMarkedForItsPreview) {
    ClipContent file{ClipItem{{{"public.file-url", to_bytes("file:///tmp/a.png")}}}};
    auto id = saved(capture(file));
    EXPECT_EQ(column(id, "kind"), "file");
    EXPECT_EQ(column(id, "preview_pending"), "1");
}

TEST_F(Saving, ACopyAgainRefreshesTimeAndSourceButKeepsIdPinAndFirstTitle) {
    auto id = saved(capture(link("https://example.com/a", "First"), kNow));
    // Set by hand so that the next copy has something to keep (the space) and something to reset
    // (the pending preview). There is only one clip, so no WHERE is needed.
    ASSERT_TRUE(history().exec("UPDATE clips SET space = 2, preview_pending = 1"));
    std::string cost = column(id, "cost");

    auto again = saved(capture(link("https://example.com/a", "Second"), kNow + 500, {"Browser", "org.web"}));
    // The two copies differ only in the link's title and still land on the same row, so the title
    // takes no part in deciding whether content is already stored.
    EXPECT_EQ(again, id);
    auto record = read_clip(history(), id).value().value();
    EXPECT_EQ(record.time, kNow + 500);
    EXPECT_EQ(record.source, "Browser");
    EXPECT_EQ(record.bundle, "org.web");
    EXPECT_EQ(record.space, 2);
    EXPECT_EQ(record.title, "First");
    EXPECT_EQ(column(id, "source_search"), "browser org.web");
    EXPECT_EQ(column(id, "preview_pending"), "0");
    // The second title is not taken over, so the cost must not grow by its bytes either.
    EXPECT_EQ(column(id, "cost"), cost);
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 1);
    // The stored payload is the first copy's.
    auto payload = read_payload(history(), id).value();
    EXPECT_EQ(as_text(payload[0].representations[1].data), "First");
}

TEST_F(Saving, AnEmptyTitleIsFilledFromALaterLinkTitleAndCostsItsBytesTwice) {
    auto id = saved(capture(link("https://example.com/b", std::nullopt)));
    auto cost = std::stoll(column(id, "cost"));
    EXPECT_EQ(saved(capture(link("https://example.com/b", "Ünï"), kNow + 1)), id);
    EXPECT_EQ(column(id, "title"), "Ünï");
    EXPECT_EQ(column(id, "folded_title"), "ünï");
    // "Ünï" is 5 bytes in UTF-8 (2 + 1 + 2). It is stored once as the title and once folded, so
    // the cost rises by 10.
    EXPECT_EQ(std::stoll(column(id, "cost")), cost + 2 * 5);
}

TEST_F(Saving, RecordingPausedIgnoresCapturesButNotImports) {
    Preferences preferences;
    preferences.recording_paused = true;
    set(preferences);
    EXPECT_EQ(capture(text("a")), outcome(SaveStatus::Ignored));
    auto content = text("b");
    saved(import(content, details(content)));
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 1);
}

TEST_F(Saving, AnIgnoredApplicationIsIgnoredForCapturesAndImports) {
    // The bundle is given partly in capitals on purpose: ignored applications are matched without
    // regard to case. No preferences are set in this test, so the match comes from the defaults.
    EXPECT_EQ(capture(text("a"), kNow, {"KeePassXC", "ORG.KeePassXC.keepassxc"}), outcome(SaveStatus::Ignored));
    auto content = text("b");
    EXPECT_EQ(import(content, details(content), {"Bitwarden", "com.bitwarden.desktop"}), outcome(SaveStatus::Ignored));
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 0);
    // An empty bundle must not match an entry of the ignored list.
    saved(capture(text("a"), kNow, {"Linux", ""}));
}

TEST_F(Saving, ASourceWithoutABundleStoresAnEmptyOne) {
    auto id = saved(capture(text("no bundle"), kNow, ClipSource{.name = "Linux"}));
    EXPECT_EQ(column(id, "bundle"), "");
    // Tells an empty text from a NULL, which could look alike when read as a string.
    EXPECT_EQ(column(id, "typeof(bundle)"), "text");
    // The separating space stays even when no bundle follows it.
    EXPECT_EQ(column(id, "source_search"), "linux ");
}

TEST_F(Saving, ThePerClipLimitAllowsExactlyItsSize) {
    // One byte over the default limit of 8 MiB is refused, and the exact size is accepted below,
    // so the comparison is inclusive.
    EXPECT_EQ(capture(sized(8 * MiB + 1)), outcome(SaveStatus::Limit));
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 0);
    saved(capture(sized(8 * MiB)));

    Preferences preferences;
    // Zero means no limit. The history limit is lifted as well, so that it cannot be what refuses
    // the clip; the size refused above now goes through.
    preferences.item_limit_mib = 0;
    preferences.history_limit_mib = 0;
    set(preferences);
    saved(capture(sized(8 * MiB + 1)));
}

TEST_F(Saving, APerClipLimitTooLargeToCountIsNoLimit) {
    Preferences preferences;
    // 2^44 MiB is 2^64 bytes, one more than an unsigned 64-bit number can hold. Multiplied without
    // a check it would wrap to 0.
    preferences.item_limit_mib = std::uint64_t{1} << 44;
    set(preferences);
    saved(capture(sized(9 * MiB)));
    // One MiB less gives 2^64 - 2^20 bytes, which fits an unsigned 64-bit number but not a signed
    // one, so this is the other edge of the same rule.
    preferences.item_limit_mib = (std::uint64_t{1} << 44) - 1;
    set(preferences);
    // The 7 extra bytes make the content differ from the first clip, so this is a new save and not
    // a refresh of a stored one.
    saved(capture(sized(9 * MiB + 7)));
}

TEST_F(Saving, ACaptureLargerThanTheHistoryLimitIsPrunedAtOnceAndLeavesNothing) {
    Preferences preferences;
    preferences.history_limit_mib = 8;
    // With the per-clip limit off, the refusal below can only come from the history limit.
    preferences.item_limit_mib = 0;
    set(preferences);
    auto pinned = saved(capture(text("pinned")));
    ASSERT_TRUE(history().exec("UPDATE clips SET space = 1"));
    EXPECT_EQ(capture(sized(9 * MiB)), outcome(SaveStatus::Limit));
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{pinned}));
    // The remaining row belongs to the pinned clip; the refused one must not leave its content
    // behind.
    EXPECT_EQ(value("SELECT count(*) FROM content"), 1);
}

TEST_F(Saving, ACaptureThatCanNeverFitKeepsTheRestOfTheHistory) {
    Preferences preferences;
    preferences.history_limit_mib = 8;
    set(preferences);  // the default per-clip limit of 8 MiB lets 8 MiB of data through
    auto older = saved(capture(text("older"), kNow - 10));
    auto newer = saved(capture(text("newer"), kNow - 5));
    auto pinned = saved(capture(link("https://pinned.org/", std::nullopt), kNow - 1));
    ASSERT_TRUE(history().exec("UPDATE clips SET space = 1 WHERE id = " + std::to_string(pinned)));

    // Exactly 8 MiB of data passes the per-clip limit, but a clip counts for more than its data,
    // so it cannot fit a history of 8 MiB even when that is empty. Pushing out older clips would
    // lose them for nothing.
    EXPECT_EQ(capture(sized(8 * MiB)), outcome(SaveStatus::Limit));
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{older, newer, pinned}));
    EXPECT_EQ(value("SELECT count(*) FROM content"), 3);
    // Copying a pinned clip again still refreshes it.
    EXPECT_EQ(saved(capture(link("https://pinned.org/", std::nullopt))), pinned);
}

TEST_F(Saving, ACaptureOverTheCountLimitPushesOutTheOldest) {
    Preferences preferences;
    preferences.clip_limit = 2;
    set(preferences);
    saved(capture(text("1"), kNow));
    auto second = saved(capture(text("2"), kNow + 1));
    auto third = saved(capture(text("3"), kNow + 2));
    // A capture makes room for itself: the third save removes the clip with the earliest time. An
    // import in the same position is refused instead.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{second, third}));
}

TEST_F(Saving, ImportsOfExistingContentAreDuplicatesAndChangeNothing) {
    auto content = text("same");
    auto id = saved(capture(content));
    // The details carry a time, a space and a title that all differ from the stored clip, so any
    // of them leaking into it would show below.
    EXPECT_EQ(import(content, details(content, 5, 1, "Title")), outcome(SaveStatus::Duplicate));
    auto record = read_clip(history(), id).value().value();
    EXPECT_EQ(record.time, kNow);
    EXPECT_EQ(record.space, std::nullopt);
    EXPECT_EQ(record.title, "");
    EXPECT_EQ(record.source, "Terminal");
}

TEST_F(Saving, AnImportWhoseHashChangedIsRefused) {
    auto content = text("now");
    // The hash belongs to "then" while the content is "now", as if the content had changed since
    // it was first looked at.
    auto expected = details(text("then"));
    EXPECT_EQ(import(content, expected), outcome(SaveStatus::Changed));
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 0);
}

TEST_F(Saving, AnImportKeepsItsTimeSpaceAndTitle) {
    auto content = link("https://example.com/c", "Page");
    auto id = saved(import(content, details(content, 12345, 3, "Mine")));
    auto record = read_clip(history(), id).value().value();
    EXPECT_EQ(record.time, 12345);
    EXPECT_EQ(record.space, 3);
    // The title in the details wins over "Page", the one the link itself carries.
    EXPECT_EQ(record.title, "Mine");
    EXPECT_EQ(record.source, "Pasty");
}

TEST_F(Saving, ImportsThatWouldNotFitGiveLimitAndLeaveNothing) {
    Preferences preferences;
    preferences.clip_limit = 2;
    preferences.retention_days = 1;
    preferences.history_limit_mib = 8;
    preferences.item_limit_mib = 0;
    set(preferences);

    auto old = text("old");
    // One millisecond past the single day of retention, so the import would be pruned at once and
    // is refused.
    EXPECT_EQ(import(old, details(old, kNow - kDayMs - 1)), outcome(SaveStatus::Limit));
    // Pinned to a space, age does not matter.
    saved(import(old, details(old, kNow - kDayMs - 1, 1)));
    auto recent = text("recent");
    // Exactly one day old is still within the retention.
    saved(import(recent, details(recent, kNow - kDayMs)));
    auto third = text("third");
    // The pinned clip and the recent one already fill the limit of 2, so pinned clips count
    // towards it. Although the third is newer than the recent one, an import does not push a
    // stored clip out.
    EXPECT_EQ(import(third, details(third)), outcome(SaveStatus::Limit));
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 2);

    // Frees one place, so the next refusal comes from the size limit and not from the count.
    ASSERT_TRUE(history().exec("DELETE FROM clips WHERE space IS NULL"));
    auto big = sized(8 * MiB);
    EXPECT_EQ(import(big, details(big)), outcome(SaveStatus::Limit));
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 1);
    EXPECT_EQ(value("SELECT count(*) FROM content"), 1);
}

TEST_F(Saving, AFailedSaveLeavesNothingBehind) {
    // No space 99: the foreign key fails the insert.
    auto content = text("x");
    auto failed = import(content, details(content, kNow, 99));
    ASSERT_FALSE(failed);
    // A transaction left open would make the failed save's rows visible to this connection and
    // stand in the way of the next save.
    EXPECT_FALSE(history().in_transaction());
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 0);
    EXPECT_EQ(value("SELECT count(*) FROM content"), 0);
    saved(capture(content));
}

TEST_F(Saving, DamagedSettingsFailTheSave) {
    // A single byte that cannot be read as settings. The save must report it and not fall back to
    // defaults, which might record what the user had turned off.
    ASSERT_TRUE(history().exec("INSERT INTO preferences (id, data) VALUES (1, x'01')"));
    auto failed = capture(text("x"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Invalid settings.");
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 0);
}

// A saved clip's text is indexed by the save itself, not by the insert trigger: the index must
// hold what the trigger would have written (else the removal's trigger could not take it out).
TEST_F(Saving, TheIndexHoldsWhatTheInsertTriggerWouldHaveWritten) {
    // The last two characters are indexed apart: endings of several bytes, stray bytes, NULs.
    const std::string texts[] = {"Plain Words Here",
                                 "ends in é",
                                 "日本語",
                                 "x",
                                 std::string("stray \x80\x80 bytes \x80", 16),
                                 std::string("lead byte last \xC3", 16),
                                 std::string("nul\0inside", 10),
                                 std::string("caf\xC3\xA9\0tail", 10),
                                 std::string(200'000, 'Q') + " tail"};
    std::int64_t time = kNow;
    for (const std::string& t : texts) ASSERT_TRUE(capture(text(t), time++));

    // The same rows written by a plain insert, through the trigger.
    test::TempDir other;
    // A second history in its own directory, so the only writer of its index is the insert
    // trigger.
    auto plain = open_history(other.path());
    ASSERT_TRUE(plain) << plain.error().chain();
    // SELECT * copies the ids too. The index dump names rows by id, so the two could not be
    // compared otherwise.
    ASSERT_TRUE(plain->exec("ATTACH DATABASE '" + (dir.path() / kHistoryFileName).string() +
                            "' AS saved; INSERT INTO main.clips SELECT * FROM saved.clips; DETACH DATABASE saved"));
    auto saved = index_rows(history());
    EXPECT_GT(saved.size(), texts->size());
    EXPECT_EQ(saved, index_rows(*plain));
    // No id is less than this value, so a mark at it leaves no clip below it waiting to be
    // indexed.
    EXPECT_EQ(value("SELECT below FROM clip_trigram_part_backlog"), std::numeric_limits<std::int64_t>::min());

    // The removal's trigger takes out exactly what the save put in.
    ASSERT_TRUE(history().exec("DELETE FROM clips"));
    // An empty dump also means that no clip is left in the gaps table.
    EXPECT_EQ(index_rows(history()), std::vector<std::string>{});
}

// A copy given up to the save (a capture, `add`) is stored as any other: a large one's search
// text follows its payload, after its content was let go of, into the same rows and index.
TEST_F(Saving, ACopyGivenUpIsStoredAsAnyOtherAndALargeOneIsLetGoOf) {
    // The accented capitals sit after 3 MiB of filler, so lower-casing and indexing have to reach
    // the very end of the text.
    const std::string large = "Start " + std::string(3 * MiB, 'x') + " Ünïcode END";
    const std::string large_with_nul = "Before " + std::string(MiB, 'w') + std::string(1, '\0') + "after The NUL";
    struct Copy {
        ClipContent content;
        // Whether the save lets go of it: a large new copy.
        bool released;
    };
    // Going by these cases, the size of the text decides: 1 MiB of text is let go of, while 3 MiB
    // of picture beside a short text is not. The repeats come last because they need the first
    // copies to be stored already.
    const Copy copies[] = {
        {text("Hello World"), false},
        {text(large), true},
        {text(large_with_nul), true},
        {{ClipItem{{{"public.utf8-plain-text", to_bytes(large + " rich")}, {"public.rtf", Bytes(2 * MiB, 'r')}}}},
         true},
        {{ClipItem{{{"public.utf8-plain-text", to_bytes("small text")}, {"public.png", Bytes(3 * MiB, 'p')}}}}, false},
        // Copied again: the stored clip is refreshed.
        {text(large), false},
        {text("Hello World"), false},
    };
    test::TempDir other;
    auto given_up = open_history(other.path());
    ASSERT_TRUE(given_up) << given_up.error().chain();
    std::int64_t time = kNow;
    for (const Copy& copy : copies) {
        // Labels a failure with the position of the copy in the list, 0 to 6.
        SCOPED_TRACE(time - kNow);
        saved(capture(copy.content, time));
        // The releasing save may empty what it is given, so it gets its own copy and the original
        // stays for the comparison.
        ClipContent content = copy.content;
        // Same source, empty thumbnail and time as the capture above; any difference would show in
        // the tables and hide what is being tested.
        auto outcome = save_clip_releasing(*given_up, content, {"Terminal", "org.term"}, {}, time);
        ASSERT_TRUE(outcome) << outcome.error().chain();
        EXPECT_EQ(outcome->status, SaveStatus::Saved);
        EXPECT_EQ(content.empty(), copy.released);
        if (!copy.released) {
            EXPECT_EQ(content, copy.content);
        }
        ++time;
    }
    for (const char* table : {"clips", "content", "history_totals"}) {
        SCOPED_TRACE(table);
        // Both histories saw the same saves in the same order, so ids, times and running totals
        // must agree too, not only the texts.
        EXPECT_EQ(table_rows(*given_up, table), table_rows(history(), table));
    }
    EXPECT_EQ(index_rows(*given_up), index_rows(history()));
    // The comparison above shows only that the two agree on a type; this pins it down as text,
    // also for the clip with a NUL and those whose text was written after the payload.
    EXPECT_EQ(value("SELECT count(*) FROM clips WHERE typeof(search) != 'text'"), 0);

    auto found = list_clips(*given_up, {.text = "ünïcode end"});
    ASSERT_TRUE(found) << found.error().chain();
    // The copy again made the first large clip the newest.
    EXPECT_EQ(*found, (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(read_payload(*given_up, 2), text(large));
}

// The transaction holds the whole save: a failure after the copy was let go of stores nothing of
// it, and the same copy saves whole afterwards.
TEST_F(Saving, AFailureAfterALargeCopyWasLetGoOfLeavesNothingBehind) {
    const std::string large = "Secret " + std::string(2 * MiB, 's') + " Words";
    // Refuses the step that writes the search text, which comes after the row is inserted and the
    // content let go of, so the save breaks half-way. As a temp trigger it belongs to this
    // connection and is not written to the file.
    ASSERT_TRUE(
        history().exec("CREATE TEMP TRIGGER refuse_text BEFORE UPDATE OF search ON clips "
                       "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END"));
    ClipContent content = text(large);
    auto failed = save_clip_releasing(history(), content, {"Terminal", "org.term"}, {}, kNow);
    ASSERT_FALSE(failed);
    // The content is gone even though the save failed, so a caller that wants to try again must
    // still have another copy.
    EXPECT_TRUE(content.empty());
    EXPECT_FALSE(history().in_transaction());
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 0);
    EXPECT_EQ(value("SELECT count(*) FROM content"), 0);
    // The totals are kept in a table of their own and have to be rolled back together with the
    // clip.
    EXPECT_EQ(value("SELECT clips FROM history_totals"), 0);
    EXPECT_EQ(index_rows(history()), std::vector<std::string>{});
    EXPECT_EQ(value("SELECT below FROM clip_trigram_part_backlog"), std::numeric_limits<std::int64_t>::min());

    ASSERT_TRUE(history().exec("DROP TRIGGER temp.refuse_text"));
    // Filled again because the failed save emptied it.
    content = text(large);
    std::int64_t id = saved(save_clip_releasing(history(), content, {"Terminal", "org.term"}, {}, kNow));
    EXPECT_EQ(column(id, "search"), unicode::lower(large));
    // A failed search becomes an empty list and so fails the comparison. The word "sss" occurs
    // only in the filler, which shows that the middle of the text is searchable too.
    EXPECT_EQ(list_clips(history(), {.text = "secret sss"}).value_or(std::vector<std::int64_t>{}),
              std::vector<std::int64_t>{id});
    EXPECT_EQ(read_payload(history(), id), text(large));
}

}  // namespace
}  // namespace quill::store
