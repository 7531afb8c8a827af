// Nothing of a removed clip's text stays in the history's files: its row, its content and the
// search index's entries are all overwritten, whichever way the clip goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "clip/clip_builder.h"
#include "core/clock.h"
#include "store/database.h"
#include "store/limits.h"
#include "store/preferences.h"
#include "store/records.h"
#include "store/save.h"
#include "store/search_index.h"
#include "support/temp_dir.h"

namespace quill::store {
namespace {

// No piece of it occurs in the schema's own text.
constexpr std::string_view kSecret = "Zq9XkWv-h7nq2-P4sJw0rd";
// Settings changes prune by the clock, so the clips are of today.
const std::int64_t kNow = system_clock().now_ms();
constexpr std::int64_t kDay = 86'400'000;

ClipContent text_content(std::string_view text) { return {ClipItem{{{"public.utf8-plain-text", to_bytes(text)}}}}; }

std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The removals below drive it from outside, so its helpers are public.
class RemovalTraces : public ::testing::Test {
public:
    void SetUp() override {
        auto opened = open_history(dir.path());
        ASSERT_TRUE(opened) << opened.error().chain();
        db.emplace(std::move(*opened));
        for (int i = 0; i < 20; ++i) save("note " + std::to_string(i), kNow + i);
        // The fixture's own bytes hold none of the pieces, so a piece found later is the secret's.
        ASSERT_EQ(pieces_left(), std::vector<std::string>{});
    }

    std::int64_t save(std::string_view text, std::int64_t time, std::string_view source = "Editor") {
        auto saved = save_clip(*db, text_content(text), {source, "org.example.editor"}, {}, time);
        EXPECT_TRUE(saved) << saved.error().chain();
        EXPECT_EQ(saved.value_or(SaveOutcome{}).status, SaveStatus::Saved);
        return saved ? saved->id : 0;
    }

    void set(const std::function<void(Preferences&)>& change) {
        auto preferences = load_preferences(*db);
        ASSERT_TRUE(preferences);
        change(*preferences);
        auto transaction = save_settings(*db, *preferences, std::nullopt);
        ASSERT_TRUE(transaction) << transaction.error().chain();
        ASSERT_TRUE(transaction->commit());
    }

    // Every piece of three bytes of the secret still found in the file or its journal.
    std::vector<std::string> pieces_left() {
        auto file = dir.path() / kHistoryFileName;
        std::string bytes = file_bytes(file);
        auto journal = file;
        journal += "-journal";
        if (std::filesystem::exists(journal)) bytes += file_bytes(journal);
        std::vector<std::string> found;
        for (std::size_t i = 0; i + 3 <= kSecret.size(); ++i) {
            std::string piece(kSecret.substr(i, 3));
            if (bytes.find(piece) != std::string::npos) found.push_back(piece);
        }
        return found;
    }

    test::TempDir dir;
    std::optional<Connection> db;
};

struct Removal {
    const char* name;
    // Puts the secret in the history (or tries to) and takes it out again.
    std::function<void(RemovalTraces&)> run;
};

void PrintTo(const Removal& removal, std::ostream* out) { *out << removal.name; }

class RemovalTracesOf : public RemovalTraces, public ::testing::WithParamInterface<Removal> {};

TEST_P(RemovalTracesOf, LeaveNothingOfTheText) {
    GetParam().run(*this);
    EXPECT_EQ(pieces_left(), std::vector<std::string>{});
}

const Removal kRemovals[] = {
    {"delete",
     [](RemovalTraces& t) {
         std::int64_t id = t.save(kSecret, kNow + 100);
         ASSERT_FALSE(t.pieces_left().empty()) << "the scan does not see the stored text";
         ASSERT_TRUE(delete_clip(*t.db, id).value_or(false));
     }},
    {"delete_a_large_copy_given_up",
     [](RemovalTraces& t) {
         // Its search text is written into the row after its payload.
         ClipContent content =
             text_content(std::string(kSecret) + std::string(3 * 1024 * 1024, 'q') + " " + std::string(kSecret));
         auto saved = save_clip_releasing(*t.db, content, {"Editor", "org.example.editor"}, {}, kNow + 100);
         ASSERT_TRUE(saved) << saved.error().chain();
         ASSERT_EQ(saved->status, SaveStatus::Saved);
         ASSERT_FALSE(t.pieces_left().empty());
         ASSERT_TRUE(delete_clip(*t.db, saved->id).value_or(false));
     }},
    {"clear",
     [](RemovalTraces& t) {
         t.save(kSecret, kNow + 100);
         ASSERT_TRUE(clear_history(*t.db));
     }},
    {"prune_by_count",
     [](RemovalTraces& t) {
         t.save(kSecret, kNow - 5);
         t.set([](Preferences& p) { p.clip_limit = 10; });
     }},
    {"prune_by_count_on_a_capture",
     [](RemovalTraces& t) {
         // The capture is stored before the pruned clip's part is merged: gone once the save returns.
         t.save(kSecret, kNow - 5);
         t.set([](Preferences& p) { p.clip_limit = 21; });
         ASSERT_FALSE(t.pieces_left().empty());
         t.save("note after the secret", kNow + 100);
     }},
    {"prune_by_size",
     [](RemovalTraces& t) {
         t.save(kSecret, kNow - 5);
         t.set([](Preferences& p) {
             p.clip_limit = 0;
             p.history_limit_mib = 16;
         });
         // Two clips of 6 MiB (12 MiB of cost each) push every older one out.
         t.save(std::string(6 * 1024 * 1024, 'y'), kNow + 200);
         t.save(std::string(6 * 1024 * 1024, 'z'), kNow + 300);
     }},
    {"prune_by_age",
     [](RemovalTraces& t) {
         t.save(kSecret, kNow - 2 * kDay);
         t.set([](Preferences& p) { p.retention_days = 1; });
         ASSERT_TRUE(prune(*t.db, *load_preferences(*t.db), kNow + 1000));
     }},
    {"import_refused_after_its_insert",
     [](RemovalTraces& t) {
         t.set([](Preferences& p) { p.clip_limit = 20; });
         auto content = text_content(kSecret);
         auto built = clip::build_clip(content, std::nullopt, 0);
         ASSERT_TRUE(built);
         ImportDetails import{.time = kNow, .space = std::nullopt, .title = std::nullopt, .expected_hash = built->hash};
         auto saved = save_clip(*t.db, content, {"Pasty", ""}, {}, kNow, import);
         ASSERT_TRUE(saved) << saved.error().chain();
         EXPECT_EQ(saved->status, SaveStatus::Limit);
     }},
    {"title_renamed",
     [](RemovalTraces& t) {
         std::int64_t id = t.save("note with a title", kNow + 100);
         ASSERT_TRUE(rename_clip(*t.db, id, kSecret).value_or(false));
         ASSERT_FALSE(t.pieces_left().empty());
         ASSERT_TRUE(rename_clip(*t.db, id, "").value_or(false));
     }},
    {"source_of_a_copy_again",
     [](RemovalTraces& t) {
         t.save("note copied twice", kNow + 100, kSecret);
         t.save("note copied twice", kNow + 200, "Editor");
     }},
    {"an_earlier_builds_index",
     [](RemovalTraces& t) {
         // That index in one piece kept a removed clip's trigrams until its segments merged.
         ASSERT_TRUE(t.db->exec(
             "CREATE VIRTUAL TABLE clip_trigrams USING fts5(search, folded_title, source_search, content='', "
             "tokenize='trigram case_sensitive 1', detail=none, columnsize=0);"
             "INSERT INTO clip_trigrams (rowid, search, folded_title, source_search) VALUES (900, 'note 0', '', '');"));
         ASSERT_TRUE(
             t.db->exec("INSERT INTO clip_trigrams (rowid, search, folded_title, source_search) VALUES (901, '" +
                        std::string(kSecret) + "', '', '')"));
         ASSERT_TRUE(
             t.db->exec("INSERT INTO clip_trigrams (clip_trigrams, rowid, search, folded_title, source_search) "
                        "VALUES ('delete', 901, '" +
                        std::string(kSecret) + "', '', '')"));
         ASSERT_FALSE(t.pieces_left().empty());
         t.db.reset();
         auto reopened = open_history(t.dir.path());
         ASSERT_TRUE(reopened) << reopened.error().chain();
         t.db.emplace(std::move(*reopened));
     }},
};

// The capture is committed before that merge: a merge that fails loses no copy, and the part
// stays marked until the next write transaction merges it.
TEST_F(RemovalTraces, ACaptureIsKeptWhenTheMergeAfterItFails) {
    save(kSecret, kNow - 5);
    set([](Preferences& p) { p.clip_limit = 21; });
    db->set_before_commit(+[](Connection&) -> Result<> { return fail(Error::plain("the merge was refused")); });
    std::int64_t id = save("note after the secret", kNow + 100);
    ASSERT_NE(id, 0);
    EXPECT_EQ(db->query_int("SELECT count(*) FROM clips WHERE id = " + std::to_string(id)).value_or(0), 1);
    EXPECT_TRUE(removed_trigrams_pending(*db).value_or(false));
    EXPECT_FALSE(pieces_left().empty());

    db->set_before_commit(merge_removed_trigrams);
    ASSERT_TRUE(rename_clip(*db, id, "a title").value_or(false));
    EXPECT_FALSE(removed_trigrams_pending(*db).value_or(true));
    EXPECT_EQ(pieces_left(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Removals, RemovalTracesOf, ::testing::ValuesIn(kRemovals),
                         [](const auto& removal) { return std::string(removal.param.name); });

}  // namespace
}  // namespace quill::store
