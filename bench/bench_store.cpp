// The history store under load: a burst of captures, and pruning a large history.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/limits.h"
#include "store/preferences.h"
#include "store/records.h"
#include "store/save.h"
#include "store/search_index.h"

namespace {

using namespace quill;

constexpr std::int64_t kStart = 1'700'000'000'000;

// A folder of its own under the temporary folder, removed afterwards.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillstack-bench-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

store::Connection open(const std::filesystem::path& folder, benchmark::State& state) {
    auto db = store::open_history(folder);
    if (!db) {
        state.SkipWithError(db.error().chain().c_str());
        std::abort();
    }
    return std::move(*db);
}

void set_clip_limit(store::Connection& db, std::uint64_t clip_limit, benchmark::State& state) {
    store::Preferences preferences;
    preferences.clip_limit = clip_limit;
    preferences.retention_days = 0;
    auto transaction = store::save_settings(db, preferences, std::nullopt);
    if (!transaction || !transaction->commit()) state.SkipWithError("could not store the settings");
}

// 10,000 distinct text copies, each saved in its own transaction as the capture does,
// into an empty history; the argument is the count limit (1000 is the default, 0 none).
void BM_SaveTextClips(benchmark::State& state) {
    constexpr int kClips = 10'000;
    for (auto _ : state) {
        Scratch scratch;
        store::Connection db = open(scratch.path(), state);
        set_clip_limit(db, static_cast<std::uint64_t>(state.range(0)), state);
        auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kClips; ++i) {
            std::string text = "Copied text number " + std::to_string(i) + ", a sentence of ordinary length.";
            ClipContent content{ClipItem{{{"public.utf8-plain-text", to_bytes(text)}}}};
            auto outcome = store::save_clip(db, content, {"Terminal", "org.gnome.Terminal"}, {}, kStart + i);
            if (!outcome || outcome->status != store::SaveStatus::Saved) {
                state.SkipWithError("a save failed");
                break;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_SaveTextClips)->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// A 100,000-clip history (with content rows), built once and copied for every run.
const std::filesystem::path& large_history(benchmark::State& state) {
    static Scratch scratch;
    static bool built = false;
    if (!built) {
        store::Connection db = open(scratch.path(), state);
        auto filled = db.exec(R"sql(
            BEGIN IMMEDIATE;
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
            INSERT INTO clips (hash, kind, preview, search, source, bundle, source_search, time, space, bytes, cost)
            SELECT randomblob(32), 'text', 'clip ' || i, 'clip ' || i, 'App', '', 'app ', 1700000000000 + i,
                   CASE WHEN i % 1000 = 0 THEN 1 END, 100, 700
            FROM n;
            INSERT INTO content (id, payload, thumb) SELECT id, randomblob(100), x'' FROM clips;
            COMMIT;
        )sql");
        if (!filled) state.SkipWithError(filled.error().chain().c_str());
        built = true;
    }
    return scratch.path();
}

// Text shaped like real copies: words of a long-tailed vocabulary, mostly short clips and a
// few of several KiB, so that the search index holds about what a real history's would.
std::string real_text(std::mt19937& random, std::size_t bytes) {
    static const std::vector<std::string> vocabulary = [] {
        std::mt19937 made(7);
        const char* syllables[] = {"ka", "ro",  "ten", "li", "mor", "an", "de", "st", "qu",  "ex", "ple", "in",
                                   "vo", "cat", "ur",  "sh", "pri", "ne", "zo", "ba", "gel", "ti", "wo",  "y"};
        std::vector<std::string> words;
        for (int i = 0; i < 6000; ++i) {
            std::string word;
            for (int n = 1 + static_cast<int>(made() % 4); n > 0; --n) word += syllables[made() % std::size(syllables)];
            words.push_back(word + (i % 9 == 0 ? std::to_string(i) : ""));
        }
        return words;
    }();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string text;
    while (text.size() < bytes) {
        double u = unit(random);
        auto index = static_cast<std::size_t>(u * u * u * static_cast<double>(vocabulary.size()));
        if (!text.empty()) text += random() % 11 == 0 ? "\n" : " ";
        text += vocabulary[std::min(index, vocabulary.size() - 1)];
    }
    return text;
}

std::size_t real_length(std::mt19937& random) {
    auto bucket = random() % 100;
    if (bucket < 50) return 10 + random() % 70;
    if (bucket < 80) return 100 + random() % 500;
    if (bucket < 95) return 1024 + random() % 2048;
    return 3072 + random() % 3072;
}

// The same 100,000 clips with such text (every thousandth pinned), built once.
const std::filesystem::path& real_text_history(benchmark::State& state) {
    static Scratch scratch;
    static bool built = false;
    if (!built) {
        store::Connection db = open(scratch.path(), state);
        std::mt19937 random(20240517u);
        auto transaction = store::Transaction::begin(db);
        auto clip = db.prepare(
            "INSERT INTO clips (hash, kind, preview, search, source, bundle, source_search, time, space, bytes, cost) "
            "VALUES (randomblob(32), 'text', substr(?1, 1, 420), ?1, 'App', '', 'app ', ?2, ?3, length(?1), "
            "2 * length(?1) + 600)");
        auto content = db.prepare("INSERT INTO content (id, payload, thumb) VALUES (last_insert_rowid(), ?1, x'')");
        if (!transaction || !clip || !content) {
            state.SkipWithError("could not fill the history");
            std::abort();
        }
        for (int i = 1; i <= 100'000; ++i) {
            std::string text = real_text(random, real_length(random));
            clip->bind(1, text).bind(2, kStart + i);
            clip->bind(3, i % 1000 == 0 ? std::optional<std::int64_t>(1) : std::nullopt);
            content->bind(1, text);
            if (!clip->run() || !content->run()) {
                state.SkipWithError("could not fill the history");
                std::abort();
            }
            clip->reset();
            content->reset();
        }
        if (!transaction->commit()) state.SkipWithError("could not fill the history");
        built = true;
    }
    return scratch.path();
}

const std::filesystem::path& history_for(benchmark::State& state, bool real_text) {
    return real_text ? real_text_history(state) : large_history(state);
}

// Pruning in its own transaction, committed, over a fresh copy of the large history.
// The argument is how many clips the count limit leaves out.
void BM_PruneOverCountLimit(benchmark::State& state) {
    const auto& source = large_history(state);
    store::Preferences preferences;
    preferences.retention_days = 0;
    preferences.history_limit_mib = 0;
    preferences.clip_limit = static_cast<std::uint64_t>(100'000 - state.range(0));
    for (auto _ : state) {
        Scratch copy;
        std::filesystem::copy_file(source / store::kHistoryFileName, copy.path() / store::kHistoryFileName);
        store::Connection db = open(copy.path(), state);
        auto started = std::chrono::steady_clock::now();
        auto transaction = store::Transaction::begin(db);
        if (!transaction || !store::prune(db, preferences, kStart) || !transaction->commit()) {
            state.SkipWithError("pruning failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (db.query_int("SELECT count(*) FROM clips").value_or(-1) != 100'000 - state.range(0))
            state.SkipWithError("pruning removed the wrong number of clips");
    }
}
BENCHMARK(BM_PruneOverCountLimit)->Arg(1)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime();

// Pruning alone, inside a transaction that is then rolled back, so each run starts from the
// same 100,000-clip history one clip over its count limit: what pruning adds to a capture.
void BM_PruneOneOverInTransaction(benchmark::State& state) {
    const auto& source = large_history(state);
    Scratch copy;
    std::filesystem::copy_file(source / store::kHistoryFileName, copy.path() / store::kHistoryFileName);
    store::Connection db = open(copy.path(), state);
    store::Preferences preferences;
    preferences.retention_days = 0;
    preferences.history_limit_mib = 0;
    preferences.clip_limit = 100'000 - 1;
    for (auto _ : state) {
        auto transaction = store::Transaction::begin(db);
        if (!transaction) {
            state.SkipWithError("no transaction");
            break;
        }
        auto started = std::chrono::steady_clock::now();
        auto pruned = store::prune(db, preferences, kStart);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (!pruned || db.query_int("SELECT count(*) FROM clips").value_or(-1) != 100'000 - 1)
            state.SkipWithError("pruning removed the wrong number of clips");
    }
}
BENCHMARK(BM_PruneOneOverInTransaction)->Unit(benchmark::kMillisecond)->UseManualTime();

// When the search index's merge after a capture began: the capture itself was committed then.
std::chrono::steady_clock::time_point merge_began;
quill::Result<> timed_merge(store::Connection& connection) {
    if (merge_began == std::chrono::steady_clock::time_point{}) merge_began = std::chrono::steady_clock::now();
    return store::merge_removed_trigrams(connection);
}

// Captures saved into a 100,000-clip history at its count limit (the default size limit, no
// age limit), each pruning the oldest clip, against the same saves with no count limit. The
// second argument picks the history of real-shaped text, whose search index is 13 times larger.
// "stored" is the time to the capture's own commit, before the merge that follows it.
void BM_SaveAtCountLimit(benchmark::State& state) {
    bool real = state.range(1) != 0;
    const auto& source = history_for(state, real);
    Scratch copy;
    std::filesystem::copy_file(source / store::kHistoryFileName, copy.path() / store::kHistoryFileName);
    store::Connection db = open(copy.path(), state);
    bool at_limit = state.range(0) != 0;
    set_clip_limit(db, at_limit ? 100'000 : 0, state);
    auto before = db.query_int("SELECT count(*) FROM clips").value_or(-1);
    std::mt19937 random(11);
    db.set_before_commit(timed_merge);
    double stored = 0;
    int i = 0;
    for (auto _ : state) {
        std::string text = "Copied at the limit " + std::to_string(i++);
        if (real) text += " " + real_text(random, real_length(random));
        ClipContent content{ClipItem{{{"public.utf8-plain-text", to_bytes(text)}}}};
        merge_began = {};
        auto started = std::chrono::steady_clock::now();
        auto outcome = store::save_clip(db, content, {"Terminal", "org.gnome.Terminal"}, {}, kStart + 200'000 + i);
        auto ended = std::chrono::steady_clock::now();
        stored += std::chrono::duration<double, std::milli>(
                      (merge_began == std::chrono::steady_clock::time_point{} ? ended : merge_began) - started)
                      .count();
        if (!outcome || outcome->status != store::SaveStatus::Saved) {
            state.SkipWithError("a save failed");
            break;
        }
    }
    state.counters["stored_ms"] = benchmark::Counter(stored / std::max(i, 1));
    auto after = db.query_int("SELECT count(*) FROM clips").value_or(-1);
    if (at_limit && after != 100'000) state.SkipWithError("the history left its count limit");
    if (!at_limit && after != before + i) state.SkipWithError("a clip was pruned without a limit");
}
BENCHMARK(BM_SaveAtCountLimit)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMillisecond);

// Deleting one clip of the 100,000 with its commit: the clip leaves the search index, whose part
// it was in is merged so that nothing of its text stays in the file. The argument as above.
void BM_DeleteOneClip(benchmark::State& state) {
    const auto& source = history_for(state, state.range(0) != 0);
    Scratch copy;
    std::filesystem::copy_file(source / store::kHistoryFileName, copy.path() / store::kHistoryFileName);
    store::Connection db = open(copy.path(), state);
    std::int64_t id = 5000;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        auto deleted = store::delete_clip(db, id);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (!deleted || !*deleted) state.SkipWithError("the clip was not deleted");
        id += 7;
    }
}
BENCHMARK(BM_DeleteOneClip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// Clearing the 100,000-clip history (100 are pinned and stay), with its commit.
void BM_ClearHistory(benchmark::State& state) {
    const auto& source = large_history(state);
    for (auto _ : state) {
        Scratch copy;
        std::filesystem::copy_file(source / store::kHistoryFileName, copy.path() / store::kHistoryFileName);
        store::Connection db = open(copy.path(), state);
        auto started = std::chrono::steady_clock::now();
        auto cleared = store::clear_history(db);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (!cleared || *cleared != 99'900) state.SkipWithError("clearing removed the wrong number of clips");
    }
}
BENCHMARK(BM_ClearHistory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The common case on every capture: the history is within its limits.
void BM_PruneWithinLimits(benchmark::State& state) {
    const auto& source = large_history(state);
    Scratch copy;
    std::filesystem::copy_file(source / store::kHistoryFileName, copy.path() / store::kHistoryFileName);
    store::Connection db = open(copy.path(), state);
    store::Preferences preferences;
    preferences.retention_days = 0;
    preferences.clip_limit = 100'000;
    preferences.history_limit_mib = 512;
    for (auto _ : state) {
        if (!store::prune(db, preferences, kStart)) state.SkipWithError("pruning failed");
    }
}
BENCHMARK(BM_PruneWithinLimits)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
