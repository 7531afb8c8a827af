// Search against the plain query it must agree with: every word a substring (instr) of the
// search text, the folded title or the source text, the filters, newest first. Over random
// histories of accented, multi-byte, emoji, punctuation and damaged texts, every filter
// combination, the complete list and the list taken a part at a time, and histories that
// change under the index or were written by a build without it.
#include <gtest/gtest.h>


#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "core/unicode.h"
#include "store/database.h"
#include "store/limits.h"
#include "store/old_schemas.h"
#include "store/parallel_search.h"
#include "store/records.h"
#include "store/search.h"
#include "store/search_index.h"
#include "store/search_plan.h"
#include "store/spaces.h"
#include "support/temp_dir.h"

namespace quill::store {
namespace {

using Ids = std::vector<std::int64_t>;

constexpr std::int64_t kNowSeconds = 1'717'000'000;
constexpr std::int64_t kDaySeconds = 86'400;

// The matching written as plain SQL, the way the filter was first written.
constexpr std::string_view kReference = R"sql(
WITH words AS MATERIALIZED (SELECT DISTINCT value FROM json_each(?1))
SELECT id FROM clips
WHERE (?2 = '' OR kind = ?2 OR preview_kind = ?2 OR (?2 = 'text' AND kind = 'rich'))
  AND (?3 IS NULL OR space = ?3)
  AND (?4 = '' OR source = ?4)
  AND time >= ?5 AND time < ?6
  AND NOT EXISTS (SELECT 1 FROM words WHERE NOT (instr(search, value) > 0 OR instr(folded_title, value) > 0
                                                 OR instr(source_search, value) > 0))
ORDER BY time DESC, id DESC)sql";

// Pieces of text the corpus is made of: accents, other scripts, emoji, punctuation, white
// space, a NUL, and bytes that are not UTF-8 (a stray continuation byte after a character).
const std::vector<std::string>& pieces() {
    static const std::vector<std::string> out{
        "café",   "cafe",     "naïve",   "résumé", "привіт", "звіт",  "σοφος", "日本語", "テキスト", "😀",
        "👍🏽",    "e\u0301",  "ß",       "i\u0307", "\"hi\"", "\\o/",  "50%",   "a_b",    "x-y",     "(){}",
        "invoice", "meeting", "budget",  "review", "the",    "and",   "of",    "zq",     "q",       " ",
        "\t",     "\n",       "\u00a0",  "\u3000", "https://example.com/path?q=1",    "#ff8800", "0x7fff",
        std::string("nul\0byte", 8),      "\xc3\xa9\xa9", "\x80", "\xff", "é\xa9z",  "émile",   "über",
    };
    return out;
}

std::string random_text(std::mt19937& random, std::size_t pieces_count) {
    std::string text;
    for (std::size_t i = 0; i < pieces_count; ++i) text += pieces()[random() % pieces().size()];
    return text;
}

// A word the user might type: a piece, part of a text, or a few characters of one.
std::string random_word(std::mt19937& random, const std::vector<std::string>& texts) {
    switch (random() % 4) {
        case 0: return pieces()[random() % pieces().size()];
        case 1: {
            const std::string& text = texts[random() % texts.size()];
            std::string valid = unicode::lower(text);
            std::size_t chars = unicode::count_chars(valid);
            if (chars == 0) return "x";
            std::size_t from = random() % chars;
            std::size_t length = 1 + random() % 6;
            std::string_view rest = std::string_view(valid).substr(unicode::prefix_chars(valid, from).size());
            return std::string(unicode::prefix_chars(rest, length));
        }
        case 2: return unicode::lower("CAFÉ");
        default: return std::string(1, static_cast<char>('a' + random() % 26)) + "é";
    }
}

struct Row {
    std::string kind;
    std::string search;
    std::string title;
    std::string source;
    std::string bundle;
    std::int64_t time;
    std::optional<std::int64_t> space;
    std::string preview_kind;
};

constexpr std::string_view kInsert = R"sql(
INSERT INTO clips (hash, kind, preview, search, title, folded_title, source, bundle, source_search, time, space,
                   bytes, cost, preview_kind)
VALUES (randomblob(32), ?1, '', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 10, ?10, ?11))sql";

void insert(Connection& db, const Row& row) {
    auto statement = db.prepare(kInsert);
    ASSERT_TRUE(statement) << statement.error().chain();
    statement->bind(1, row.kind)
        .bind(2, row.search)
        .bind(3, row.title)
        .bind(4, unicode::lower(row.title))
        .bind(5, row.source)
        .bind(6, row.bundle)
        .bind(7, unicode::lower(row.source) + " " + row.bundle)
        .bind(8, row.time)
        .bind(9, row.space)
        .bind(10, static_cast<std::int64_t>(600 + row.search.size()))
        .bind(11, row.preview_kind);
    ASSERT_TRUE(statement->run());
}

Row random_row(std::mt19937& random, std::vector<std::string>& texts) {
    static const char* kinds[] = {"text", "rich", "image", "file", "url", "color"};
    static const char* sources[] = {"Notes", "Émile", "Web", "Terminal"};
    Row row;
    row.kind = kinds[random() % std::size(kinds)];
    // Mostly short, some longer than the pieces search reads at a time.
    std::size_t count = random() % 10 == 0 ? 400 + random() % 900 : random() % 12;
    row.search = random_text(random, count);
    if (random() % 6 == 0) row.title = random_text(random, 1 + random() % 3);
    row.source = sources[random() % std::size(sources)];
    row.bundle = random() % 3 == 0 ? "" : "org.example." + std::to_string(random() % 4);
    // Around now, within 40 days either way, with repeated times.
    row.time = (kNowSeconds - 40 * kDaySeconds + static_cast<std::int64_t>(random() % (60 * kDaySeconds))) * 1000;
    if (random() % 5 == 0) row.time = kNowSeconds * 1000;
    if (random() % 6 == 0) row.space = 1 + static_cast<std::int64_t>(random() % 2);
    if (row.kind == "file" && random() % 2 == 0) row.preview_kind = random() % 2 ? "image" : "video";
    texts.push_back(row.search);
    return row;
}

std::string random_query(std::mt19937& random, const std::vector<std::string>& texts) {
    std::string query;
    std::size_t words = 1 + random() % 3;
    for (std::size_t i = 0; i < words; ++i) {
        if (i > 0) query += random() % 2 ? " " : "\t ";
        std::string word = random_word(random, texts);
        // Upper-casing some words: the search lower-cases them again.
        if (random() % 4 == 0) word = ascii::upper(word);
        query += word;
    }
    return query;
}

class SearchDifferential : public ::testing::Test {
protected:
    void SetUp() override { reopen(); }

    void reopen() {
        db_.reset();
        auto opened = open_history(dir_.path());
        ASSERT_TRUE(opened) << opened.error().chain();
        db_.emplace(std::move(*opened));
    }

    Ids reference(const SearchRequest& request) {
        Ids ids;
        if (is_unfiltered(request)) {
            auto all = list_all_clips(*db_);
            EXPECT_TRUE(all);
            return all.value_or(Ids{});
        }
        auto bounds = period_bounds(*db_, request.date_preset, kNowSeconds);
        EXPECT_TRUE(bounds);
        auto statement = db_->prepare(kReference);
        EXPECT_TRUE(statement) << statement.error().chain();
        statement->bind(1, search_words_json(request.text))
            .bind(2, request.kind)
            .bind(3, request.space)
            .bind(4, request.source)
            .bind(5, bounds->lower)
            .bind(6, bounds->upper);
        while (statement->step().value_or(false)) ids.push_back(statement->int64(0));
        return ids;
    }

    // The list taken `part` identifiers at a time, every other time as much as one read finds.
    Ids in_parts(const SearchRequest& request, std::size_t part) {
        auto search = ClipSearch::start(*db_, request, kNowSeconds);
        EXPECT_TRUE(search) << search.error().chain();
        Ids ids;
        for (bool by_count = true; search && !search->done(); by_count = !by_count) {
            auto more = by_count ? search->next(*db_, part) : search->next_part(*db_);
            EXPECT_TRUE(more) << more.error().chain();
            if (!more) break;
            if (by_count) {
                EXPECT_TRUE(more->size() == part || search->done());
            }
            ids.insert(ids.end(), more->begin(), more->end());
        }
        EXPECT_FALSE(search->changed());
        return ids;
    }

    void expect_agreement(const SearchRequest& request, std::size_t part) {
        Ids expected = reference(request);
        auto listed = list_clips(*db_, request, kNowSeconds);
        ASSERT_TRUE(listed) << listed.error().chain();
        std::string what = "text '" + request.text + "' kind '" + request.kind + "' space " +
                           (request.space ? std::to_string(*request.space) : "-") + " source '" + request.source +
                           "' period " + std::to_string(request.date_preset);
        EXPECT_EQ(*listed, expected) << what;
        EXPECT_EQ(in_parts(request, part), expected) << what << " in parts of " << part;
    }

    void fill(std::mt19937& random, int count) {
        auto begin = db_->exec("BEGIN");
        ASSERT_TRUE(begin);
        for (int i = 0; i < count; ++i) insert(*db_, random_row(random, texts_));
        ASSERT_TRUE(db_->exec("COMMIT"));
    }

    test::TempDir dir_;
    std::optional<Connection> db_;
    std::vector<std::string> texts_;
};

// Enough clips that a short word or a common one is checked on several threads.
TEST_F(SearchDifferential, EveryFilterCombinationAgreesWithThePlainQuery) {
    std::mt19937 random(14);
    fill(random, 3000);
    const std::string kinds[] = {"", "text", "rich", "image", "file", "url", "color", "video"};
    const std::optional<std::int64_t> spaces[] = {std::nullopt, 1, 2};
    const std::string sources[] = {"", "Émile", "web"};
    // Words of one and two characters (ASCII, accented, Cyrillic, CJK) have no trigram.
    std::vector<std::string> queries{"",   "  ", "invoice", "zq", "é",           "caf", "\"hi\" 50%",
                                     "résumé naïve", "😀 日本", "e",  "Ж жа",        "日", "ï x"};
    for (int i = 0; i < 3; ++i) queries.push_back(random_query(random, texts_));
    for (const std::string& text : queries)
        for (const std::string& kind : kinds)
            for (const auto& space : spaces)
                for (const std::string& source : sources)
                    for (int period = 0; period <= 4; ++period)
                        expect_agreement({.text = text, .kind = kind, .space = space, .source = source,
                                          .date_preset = period},
                                         1 + random() % 300);
}

TEST_F(SearchDifferential, RandomWordsAgreeWithThePlainQuery) {
    std::mt19937 random(1414);
    fill(random, 800);
    for (int i = 0; i < 400; ++i) expect_agreement({.text = random_query(random, texts_)}, 1 + random() % 50);
}

// Words of one to three characters that end in an ASCII one are looked up among the trigrams
// that begin with them: at a column's start and end, as a whole column, before a stray byte,
// in a title or a source, and beside those that cannot be looked up so.
TEST_F(SearchDifferential, ShortWordsAreFoundWhereverTheyOccur) {
    std::mt19937 random(24);
    fill(random, 300);
    const char* texts[] = {"zq", "zq tail", "head zq", "xzq", "zqx", "q", "aq\x80\x80", "ж", "жq", "日q", "éq",
                           "q\xC3", "z\x01q", "wé\xA9()"};
    std::int64_t time = 1;
    for (const char* text : texts) insert(*db_, {.kind = "text", .search = text, .source = "Notes", .time = time++});
    // A NUL, where the tokenizer stops.
    ASSERT_TRUE(db_->exec("UPDATE clips SET search = 'zq' || char(0) || 'after' WHERE search = 'zq'"));
    insert(*db_, {.kind = "text", .search = "plain", .title = "Zq", .source = "Notes", .time = time++});
    insert(*db_, {.kind = "text", .search = "plain", .source = "Zq app", .time = time++});
    insert(*db_, {.kind = "text", .search = "zq", .source = "Notes", .time = time++});
    for (const char* text : {"zq", "q", "xz", "zqx", "aq", "жq", "日q", "éq", "\x01q", "z", "wé", "é", "ж", "zq q", "ZQ"})
        expect_agreement({.text = text}, 7);
    // "zq" is common in the fixture's texts, so it is checked clip by clip; "xz" is rare.
    auto found = search_candidates(*db_, {"xz"});
    ASSERT_TRUE(found) << found.error().chain();
    EXPECT_TRUE(found->has_value()) << "a rare two-letter word is not looked up in the index";
}

// A letter in nearly every clip is settled by the first bytes of each text: found there, missing
// from texts that short, or else looked for in the whole clip. The clips around the edge of those
// first bytes: the letter just inside and just past them, after characters of one, two and three
// bytes and after stray bytes, after a NUL, only in a title or a source, in a text that is a blob,
// and at the extremes of time.
class CommonShortWords : public SearchDifferential {
protected:
    void SetUp() override {
        SearchDifferential::SetUp();
        auto repeat = [](std::string_view piece, int times) {
            std::string out;
            for (int i = 0; i < times; ++i) out += piece;
            return out;
        };
        std::vector<Row> edges;
        for (int chars : {15, 16, 17, 23, 24, 25, 46, 47, 48, 49}) {
            for (std::string_view piece : {"x", "ж", "日", "\x80", "é\xa9"}) {
                edges.push_back({.search = repeat(piece, chars)});
                edges.push_back({.search = repeat(piece, chars) + "e"});
                edges.push_back({.search = repeat(piece, chars) + "ж"});
            }
            edges.push_back({.search = "x", .title = repeat("t", chars) + "E"});
            edges.push_back({.search = "x", .source = repeat("S", chars) + "e"});
        }
        edges.push_back({.search = std::string("ab\0e", 4)});
        edges.push_back({.search = std::string("ab\0", 3) + repeat("x", 40)});
        edges.push_back({.search = "x", .title = std::string("t\0e", 3)});
        // Spread over the days before today, older than the clips of each day below.
        std::int64_t k = 0;
        for (Row& row : edges) {
            row.kind = "text";
            if (row.source.empty()) row.source = "Notes";
            row.time = (kNowSeconds - (1 + k % 49) * kDaySeconds) * 1000 - k;
            ++k;
            insert(*db_, row);
        }
        // Most clips hold the letter early on, so that the heads serve.
        for (int i = 0; i < 2000; ++i)
            insert(*db_, {.kind = i % 3 == 0 ? "rich" : "text",
                          .search = "note " + std::to_string(i),
                          .source = i % 2 ? "Notes" : "Émile",
                          .time = (kNowSeconds - (i % 50) * kDaySeconds) * 1000 + i,
                          .space = i % 7 == 0 ? std::optional<std::int64_t>(1) : std::nullopt});
        ASSERT_TRUE(db_->exec("INSERT INTO clips (hash, kind, preview, search, source, bundle, source_search, time, "
                              "bytes, cost) VALUES (randomblob(32), 'text', '', CAST('blob without the letter' AS "
                              "BLOB), 'Notes', '', 'notes', 5, 10, 10), (randomblob(32), 'text', '', CAST('short' AS "
                              "BLOB), 'Notes', '', 'notes', 6, 10, 10)"));
        for (std::int64_t extreme : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int64_t>::max() - 1})
            insert(*db_, {.kind = "text", .search = "edge of time", .source = "Notes", .time = extreme});
    }

    // Whether the complete list walks the heads.
    bool walks_heads(const std::string& text) {
        auto read = ReadTransaction::begin(*db_);
        EXPECT_TRUE(read);
        auto plan = make_search_plan(*db_, {.text = text}, kNowSeconds);
        EXPECT_TRUE(plan) << plan.error().chain();
        if (!plan) return false;
        auto settled = heads_settle_most(*db_, *plan);
        EXPECT_TRUE(settled) << settled.error().chain();
        return settled && *settled;
    }
};

TEST_F(CommonShortWords, AgreeWithThePlainQueryWithEveryFilter) {
    EXPECT_TRUE(walks_heads("e"));
    EXPECT_TRUE(walks_heads("o e"));
    // Missing from the newest clips, whose heads are their whole texts.
    EXPECT_TRUE(walks_heads("ж"));
    // Looked up through the trigrams.
    EXPECT_FALSE(walks_heads("zq"));
    const std::string kinds[] = {"", "text", "rich", "image"};
    const std::optional<std::int64_t> spaces[] = {std::nullopt, 1};
    const std::string sources[] = {"", "Émile"};
    for (const char* text : {"e", "E", "o e", "no", "te", "ж", "é", "日", "x", "xe", "жe", "e ж", "t", "s"})
        for (const std::string& kind : kinds)
            for (const auto& space : spaces)
                for (const std::string& source : sources)
                    for (int period : {0, 1, 4})
                        expect_agreement({.text = text, .kind = kind, .space = space, .source = source,
                                          .date_preset = period},
                                         97);
}

// Over a large history the walk is cut into spans of time on several threads; it is asked
// for here directly, on a history small enough to fill quickly.
TEST_F(CommonShortWords, WalkInSpansOfTimeAgreesWithThePlainQuery) {
    for (const char* text : {"e", "o e", "n", "t"})
        for (int period : {0, 2, 3}) {
            SearchRequest request{.text = text, .date_preset = period};
            auto read = ReadTransaction::begin(*db_);
            ASSERT_TRUE(read);
            auto plan = make_search_plan(*db_, request, kNowSeconds);
            ASSERT_TRUE(plan) << plan.error().chain();
            ASSERT_TRUE(plan->heads) << text;
            auto walked = walk_heads_in_parallel(*db_, *plan);
            ASSERT_TRUE(walked) << walked.error().chain();
            EXPECT_EQ(*walked, reference(request)) << text << " period " << period;
        }
}

// A connection of its own (the panel's background search) on a file that lost the index, or
// whose index an older build has not made yet, checks the clips as before.
TEST_F(CommonShortWords, AHistoryWithoutTheHeadsIsSearchedAsBefore) {
    ASSERT_TRUE(db_->exec("DROP INDEX search_heads"));
    auto other = Connection::open((dir_.path() / kHistoryFileName).string(), {.read_only = true, .create = false});
    ASSERT_TRUE(other) << other.error().chain();
    for (const char* text : {"e", "o e", "ж"}) {
        auto listed = list_clips(*other, {.text = text}, kNowSeconds);
        ASSERT_TRUE(listed) << listed.error().chain();
        EXPECT_EQ(*listed, reference({.text = text})) << text;
    }
}

// A word across the boundary of the pieces long texts are read in.
TEST_F(SearchDifferential, WordsAcrossPieceBoundariesAreFound) {
    std::string filler(4090, 'x');
    std::vector<std::int64_t> expected;
    for (std::size_t shift = 0; shift < 12; ++shift) {
        std::string text = filler.substr(0, filler.size() - shift) + "привіт invoice" + filler;
        insert(*db_, {.kind = "text", .search = text, .source = "Notes", .time = static_cast<std::int64_t>(shift)});
    }
    for (const char* text : {"привіт", "invoice", "ivi", "т i", "xпр", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})
        expect_agreement({.text = text}, 5);
}

TEST_F(SearchDifferential, IndexFollowsEveryKindOfChange) {
    std::mt19937 random(7);
    fill(random, 600);
    auto space = create_space(*db_, "Work 2");
    ASSERT_TRUE(space) << space.error().chain();
    auto check = [&](const char* after) {
        for (int i = 0; i < 25; ++i) {
            SCOPED_TRACE(after);
            expect_agreement({.text = random_query(random, texts_)}, 1 + random() % 40);
        }
    };
    // Titles given and removed, recognised text appended, a re-copy from another application.
    for (std::int64_t id = 1; id <= 600; id += 7) ASSERT_TRUE(rename_clip(*db_, id, "Тема " + random_text(random, 2)));
    for (std::int64_t id = 1; id <= 600; id += 14) ASSERT_TRUE(rename_clip(*db_, id, ""));
    check("renames");
    ASSERT_TRUE(db_->exec("UPDATE clips SET search = search || ' ' || 'recognised invoice текст' WHERE id % 5 = 0"));
    ASSERT_TRUE(db_->exec("UPDATE clips SET source = 'Mail', source_search = 'mail org.example.mail' WHERE id % 3 = 0"));
    ASSERT_TRUE(db_->exec("UPDATE clips SET time = time + 1000, cost = cost + 5 WHERE id % 4 = 0"));
    check("updates");
    ASSERT_TRUE(db_->exec("UPDATE clips SET space = " + std::to_string(*space) + " WHERE id % 9 = 0"));
    ASSERT_TRUE(delete_space(*db_, *space));
    for (std::int64_t id = 2; id <= 600; id += 11) ASSERT_TRUE(delete_clip(*db_, id));
    check("deletes");
    fill(random, 100);
    ASSERT_TRUE(clear_history(*db_));
    check("clearing");
    fill(random, 50);
    check("new clips");
}

// A history written by a build without the index: the index is made at open, a slice at a
// time, and then serves every search.
TEST(SearchIndex, HistoryOfAnOlderBuildIsIndexedWhenOpened) {
    test::TempDir dir;
    std::mt19937 random(3);
    std::vector<std::string> texts;
    {
        auto db = Connection::open((dir.path() / kHistoryFileName).string(), {});
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec(test::kSchemaV1));
        ASSERT_TRUE(db->exec(test::kSchemaV2));
        ASSERT_TRUE(db->exec(test::kSchemaV3));
        ASSERT_TRUE(db->exec("BEGIN"));
        for (int i = 0; i < 2500; ++i) {
            Row row = random_row(random, texts);
            // Opening migrates link clips from their payloads, which these have none of.
            if (row.kind == "url") row.kind = "text";
            insert(*db, row);
        }
        ASSERT_TRUE(db->exec("COMMIT"));
    }
    auto db = open_history(dir.path());
    ASSERT_TRUE(db) << db.error().chain();
    EXPECT_EQ(db->query_int("SELECT below FROM clip_trigram_part_backlog").value_or(0),
              std::numeric_limits<std::int64_t>::min());
    for (int i = 0; i < 200; ++i) {
        SearchRequest request{.text = random_query(random, texts)};
        auto statement = db->prepare(kReference);
        ASSERT_TRUE(statement);
        statement->bind(1, search_words_json(request.text))
            .bind(2, "")
            .bind_null(3)
            .bind(4, "")
            .bind(5, std::numeric_limits<std::int64_t>::min())
            .bind(6, std::numeric_limits<std::int64_t>::max());
        Ids expected;
        while (statement->step().value_or(false)) expected.push_back(statement->int64(0));
        auto listed = list_clips(*db, request, kNowSeconds);
        ASSERT_TRUE(listed) << listed.error().chain();
        EXPECT_EQ(*listed, expected) << request.text;
    }
}

// A history whose index lost a part (a build that stopped half-way, a hand at the file) has
// it made again, whole, when opened.
TEST_F(SearchDifferential, AnIndexMissingAPartIsMadeAgainWhenOpened) {
    std::mt19937 random(5);
    fill(random, 300);
    ASSERT_TRUE(db_->exec("DROP TABLE clip_trigram_part_gaps; DROP TRIGGER clip_trigram_part_update"));
    // Written while the index was not whole.
    ASSERT_TRUE(db_->exec("UPDATE clips SET search = search || ' later words' WHERE id % 2 = 0"));
    reopen();
    EXPECT_EQ(db_->query_int("SELECT count(*) FROM sqlite_schema WHERE name = 'clip_trigram_part_update'").value_or(0),
              1);
    for (const char* text : {"later", "words invoice", "nul", "byte", "é"}) expect_agreement({.text = text}, 20);
    for (int i = 0; i < 40; ++i) expect_agreement({.text = random_query(random, texts_)}, 20);
}

TEST(SearchIndex, TrigramQueryQuotesAndLeavesOutWhatItCannotVouchFor) {
    struct Case {
        std::vector<std::string> words;
        std::optional<std::string> query;
    };
    const Case cases[] = {
        {{"ab"}, std::nullopt},
        {{"abc"}, R"("abc")"},
        {{"invoice"}, R"("inv" AND "ice")"},
        {{"a\"b"}, R"("a""b")"},
        // The last character is multi-byte: a stray byte after it in a text would change it.
        {{"café"}, R"("caf")"},
        {{"abé"}, std::nullopt},
        {{"zq", "fox"}, R"("fox")"},
        {{"abc", "abc"}, R"("abc")"},
    };
    for (const Case& c : cases) EXPECT_EQ(trigram_query(c.words), c.query) << c.words.front();
}

}  // namespace
}  // namespace quill::store
