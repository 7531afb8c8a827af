// Search and the plain listing over histories of 1,000, 10,000 and 100,000 clips.
//
//   quillstack_bench_search --make DIR        builds DIR/<count>/history.sqlite3 and exits
//   quillstack_bench_search [--data DIR] ...  runs the benchmarks (on fresh histories without --data)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "store/database.h"
#include "store/search.h"

namespace {

namespace fs = std::filesystem;
using quill::store::Connection;

// A size serves both as the benchmark argument and as the name of the folder holding that history,
// so --make, history() and sizes() must share this one list.
constexpr int kSizes[] = {1000, 10000, 100000};

// Searched for by the benchmarks and by scripts/bench-search.sh.
constexpr const char* kOneWord = "invoice";
// These words sit next to each other near the head of vocabulary(), at positions 12 to 14, so
// words() picks them often.
constexpr const char* kThreeWords = "meeting budget review";
// No vocabulary word or source name contains this, and words() puts a space or newline between
// words, so the generated text cannot form it by accident.
constexpr const char* kNoMatch = "zqxjkvw";
// Too short for a trigram of its own: looked up through the trigrams that begin with it.
constexpr const char* kShortWord = "zq";
// A letter in nearly every clip: the list is nearly the whole history.
constexpr const char* kCommonLetter = "e";

// The order of the list is part of the data: words() picks by position and favours low ones.
// Adding, removing or moving an entry changes the text that a given seed produces and how often
// the searched words turn up.
const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out{
            "the",
            "and",
            "for",
            "with",
            "that",
            "this",
            "from",
            "have",
            "will",
            "your",
            "about",
            "please",
            "meeting",
            "budget",
            "review",
            "project",
            "deadline",
            "client",
            "report",
            "draft",
            "update",
            "notes",
            "quarterly",
            "summary",
            "schedule",
            "agenda",
            "release",
            "feature",
            "branch",
            "commit",
            "deploy",
            "server",
            "database",
            "query",
            "function",
            "return",
            "const",
            "struct",
            "class",
            "template",
            "error",
            "warning",
            "build",
            "test",
            "address",
            "phone",
            "email",
            "password",
            "account",
            "login",
            "order",
            "shipping",
            "payment",
            "receipt",
            "total",
            "price",
            "discount",
            "coupon",
            "café",
            "résumé",
            "naïve",
            "привіт",
            "дякую",
            "зустріч",
            "бюджет",
            "звіт",
            "проєкт",
            "тиждень",
            "сьогодні",
            "завтра",
            "будь",
            "ласка",
            "документ",
            "таблиця",
            "лист",
            "адреса",
            "https://example.com/path",
            "git",
            "npm",
            "cmake",
            "0x7fff",
            "42",
            "2024-05-17",
            "#ff8800",
            "TODO",
            "FIXME",
            "std::vector<int>",
            "{",
            "}",
            "();",
        };
        // Filler words make the vocabulary long-tailed like real text.
        for (int i = 0; i < 400; ++i) out.push_back("w" + std::to_string(i * 7919 % 10007));
        // Far down the tail, so that a search for it finds a few per cent of the clips.
        out.insert(out.begin() + 300, "invoice");
        // 90 listed words, 400 fillers and the inserted one make 491 entries. The fillers are
        // distinct because 10007 is prime and i stays far below it.
        return out;
    }();
    return words;
}

// The bundle may be empty, which stands for an application known by name only.
struct Source {
    std::string name;
    std::string bundle;
};

std::vector<Source> sources() {
    std::vector<Source> out;
    const char* names[] = {"Firefox",
                           "Chromium",
                           "Terminal",
                           "Text Editor",
                           "Files",
                           "Thunderbird",
                           "LibreOffice Writer",
                           "LibreOffice Calc",
                           "Slack",
                           "Telegram",
                           "Signal",
                           "VS Code",
                           "Kate",
                           "Konsole",
                           "GIMP",
                           "Inkscape",
                           "Evince",
                           "Okular",
                           "Geary",
                           "Evolution",
                           "KeePassXC",
                           "Spotify",
                           "Zoom",
                           "Discord",
                           "Obsidian",
                           "Joplin",
                           "Postman",
                           "DBeaver",
                           "Blender",
                           "Krita",
                           "Audacity",
                           "OBS Studio",
                           "Calculator",
                           "Settings",
                           "Steam",
                           "Element"};
    int i = 0;
    for (const char* name : names) {
        // Every fifth name gets no bundle: "Files" at index 4 has an empty one, while "Text
        // Editor" at index 3 becomes "org.example.text-editor" once the loop below has replaced
        // the space.
        std::string bundle = i % 5 == 4 ? "" : "org.example." + quill::unicode::lower(name);
        for (char& c : bundle)
            if (c == ' ') c = '-';
        out.push_back({name, bundle});
        ++i;
    }
    return out;
}

// Adds whole words until the text holds at least the given number of bytes, so the result can run
// over by part of a word but never cuts a multi-byte letter. Zero bytes gives an empty string. It
// advances the caller's generator, so an additional call shifts everything drawn after it.
std::string words(std::mt19937& random, std::size_t bytes) {
    const auto& vocab = vocabulary();
    // Zipf-like: common words far more often than rare ones.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string text;
    while (text.size() < bytes) {
        double u = unit(random);
        // Cubing u crowds the picks towards the front. With 491 entries, "the" at index 0 is taken
        // for u below about 0.127, roughly one word in eight, while "invoice" at index 300 needs u
        // within a band about 0.00094 wide, roughly one word in 1,060.
        auto index = static_cast<std::size_t>(u * u * u * static_cast<double>(vocab.size()));
        if (!text.empty()) text += random() % 11 == 0 ? "\n" : " ";
        // The clamp covers a draw that rounds up to 1.0, which would give an index one past the
        // end.
        text += vocab[std::min(index, vocab.size() - 1)];
    }
    return text;
}

// Half of the lengths are 10 to 79 bytes, 30% are 100 to 599, 15% are 1,024 to 3,071 and 5% are
// 3,072 to 6,143. Most clips are thus short, while most of the bytes come from the few long ones.
std::size_t text_length(std::mt19937& random) {
    int bucket = static_cast<int>(random() % 100);
    if (bucket < 50) return 10 + random() % 70;
    if (bucket < 80) return 100 + random() % 500;
    if (bucket < 95) return 1024 + random() % 2048;
    return 3072 + random() % 3072;
}

// Expects a folder whose history holds either no clips or exactly count of them; in the second
// case it returns at once, which lets a folder built by --make be reused. The rows go in under one
// transaction, so an early return on a failed insert leaves nothing half filled.
bool fill(const fs::path& folder, int count) {
    // Declared before the transaction and the statements, so it is destroyed after them.
    auto db = quill::store::open_history(folder);
    if (!db) {
        std::fprintf(stderr, "Error: %s\n", db.error().chain().c_str());
        return false;
    }
    if (db->query_int("SELECT count(*) FROM clips").value_or(0) == count) return true;
    // The size is part of the seed, so the histories differ from one another but repeat their text
    // from build to build. The hashes do not repeat, since SQLite's randomblob makes them.
    std::mt19937 random(20240517u + static_cast<unsigned>(count));
    auto apps = sources();
    auto transaction = quill::store::Transaction::begin(*db);
    auto clip = db->prepare(
        "INSERT INTO clips (hash, kind, preview, search, title, folded_title, source, bundle, source_search, time, "
        "bytes, cost, preview_kind) VALUES (randomblob(32), ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    // The content row takes its id from the clip inserted just before it, so the two statements
    // must run in that order with no other insert between them.
    auto content = db->prepare("INSERT INTO content (id, payload, thumb) VALUES (last_insert_rowid(), ?1, ?2)");
    if (!transaction || !clip || !content) return false;

    // Grows by 1,000 to 600,999 per clip, so a later row always has a later time and no two clips
    // tie.
    std::int64_t time = 1'700'000'000'000;
    for (int i = 0; i < count; ++i) {
        // Out of 100 rolls, 60 give text, 15 rich, 12 url, 6 file, 5 image and 2 color.
        int roll = static_cast<int>(random() % 100);
        std::string kind = roll < 60   ? "text"
                           : roll < 75 ? "rich"
                           : roll < 87 ? "url"
                           : roll < 93 ? "file"
                           : roll < 98 ? "image"
                                       : "color";
        std::string text = kind == "color" ? "#" + std::to_string(100000 + random() % 899999)
                           : kind == "url" ? "https://example.org/" + words(random, 20 + random() % 60)
                                           : words(random, text_length(random));
        // An image has already drawn ordinary text above, which is dropped here: about a third get
        // some 200 bytes of words instead and the rest none. The dropped draw still advances the
        // generator, so skipping it would change the clips that follow.
        if (kind == "image") text = random() % 3 == 0 ? words(random, 200) : "";
        std::string lowered = quill::unicode::lower(text);
        std::string title = random() % 20 == 0 ? words(random, 8 + random() % 30) : "";
        const Source& app = apps[random() % apps.size()];
        std::vector<std::uint8_t> payload(text.begin(), text.end());
        std::vector<std::uint8_t> thumb;
        // An image's text is only a little over 200 bytes at most, so resizing pads the payload
        // and never truncates it. Other kinds keep an empty thumb.
        if (kind == "image") {
            payload.resize(16384, 0x5A);
            thumb.resize(4096, 0xA5);
        }
        // Only the preview is shortened. The search column takes the whole lowered text, so a word
        // can be found that the preview does not show.
        std::string preview(quill::unicode::prefix_chars(text, 420));
        time += 1000 + static_cast<std::int64_t>(random() % 600'000);
        // The cost adds a fixed 512 to the stored sizes and counts the title twice: an image
        // without text or title costs 512 + 16384 + 4096 = 20,992. A source without a bundle
        // leaves a trailing space in source_search, as in "files ".
        clip->bind(1, kind)
            .bind(2, preview)
            .bind(3, lowered)
            .bind(4, title)
            .bind(5, quill::unicode::lower(title))
            .bind(6, app.name)
            .bind(7, app.bundle)
            .bind(8, quill::unicode::lower(app.name) + " " + app.bundle)
            .bind(9, time)
            .bind(10, static_cast<std::int64_t>(payload.size()))
            .bind(11, static_cast<std::int64_t>(512 + payload.size() + thumb.size() + preview.size() + lowered.size() +
                                                2 * title.size()))
            .bind(12, kind == "file" && random() % 2 ? "image" : "");
        content->bind_blob(1, payload).bind_blob(2, thumb);
        // The short-circuit keeps a failed clip from being followed by a content row tied to an
        // earlier id.
        if (!clip->run() || !content->run()) return false;
        // Both statements are prepared once and must be reset before the next round binds and runs
        // them again.
        clip->reset();
        content->reset();
    }
    return static_cast<bool>(transaction->commit());
}

// Set by main before the benchmarks run, and read by history() to find its folders.
fs::path g_data;

// Builds and opens a size on first use, then hands the same connection to later benchmarks.
// Opening another size can make the vector grow and move its elements, so a returned reference
// must not be kept across a call for a different size; the benchmarks fetch it once at their
// start.
Connection& history(int count) {
    static std::vector<std::pair<int, Connection>> open;
    for (auto& [size, connection] : open)
        if (size == count) return connection;
    fs::path folder = g_data / std::to_string(count);
    // The connection that fill used is closed by the time it returns, so the benchmarks run on a
    // newly opened one.
    if (!fill(folder, count)) std::exit(1);
    auto db = quill::store::open_history(folder);
    if (!db) std::exit(1);
    open.emplace_back(count, std::move(*db));
    return open.back().second;
}

// Times the complete list of matching ids. The history is fetched before the loop, which keeps
// building and opening it out of the measurement. An empty text or kind leaves that filter out.
void search(benchmark::State& state, const char* text, const char* kind) {
    Connection& db = history(static_cast<int>(state.range(0)));
    quill::store::SearchRequest request{.text = text, .kind = kind};
    std::size_t found = 0;
    for (auto _ : state) {
        auto ids = quill::store::list_clips(db, request);
        if (!ids) {
            state.SkipWithError(ids.error().message().c_str());
            return;
        }
        found = ids->size();
        // Keeps the compiler from discarding a result that nothing else in the loop needs.
        benchmark::DoNotOptimize(ids);
    }
    // Comes from the last iteration, which is enough because the loop only reads the history. It
    // shows whether a search matched as much as expected.
    state.counters["found"] = static_cast<double>(found);
}

// What the panel waits for after a keystroke: the search started and its first screenful of
// cards; the rest of the list follows behind them.
constexpr std::size_t kScreenful = 32;

// Starts a new search in each iteration, so the time covers both the start and the first batch.
// The "found" counter is the size of that batch, not the total number of matches.
void first_cards(benchmark::State& state, const char* text, const char* kind) {
    Connection& db = history(static_cast<int>(state.range(0)));
    quill::store::SearchRequest request{.text = text, .kind = kind};
    std::size_t found = 0;
    for (auto _ : state) {
        auto search = quill::store::ClipSearch::start(db, request);
        if (!search) {
            state.SkipWithError(search.error().message().c_str());
            return;
        }
        auto ids = search->next(db, kScreenful);
        if (!ids) {
            state.SkipWithError(ids.error().message().c_str());
            return;
        }
        found = ids->size();
        benchmark::DoNotOptimize(ids);
    }
    state.counters["found"] = static_cast<double>(found);
}

// The source pop-up's entries: every distinct source application and its bundle.
void BM_ListSources(benchmark::State& state) {
    // The generated data has 36 distinct pairs of name and bundle at most, so the result stays
    // small while the number of clips behind it grows a hundredfold.
    Connection& db = history(static_cast<int>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        auto sources = quill::store::list_sources(db);
        if (!sources) {
            state.SkipWithError(sources.error().message().c_str());
            return;
        }
        found = sources->size();
        benchmark::DoNotOptimize(sources);
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_SearchOneWord(benchmark::State& state) { search(state, kOneWord, ""); }
void BM_SearchThreeWords(benchmark::State& state) { search(state, kThreeWords, ""); }
void BM_SearchNoMatch(benchmark::State& state) { search(state, kNoMatch, ""); }
// The Text variants repeat a search with a kind filter that about 60% of the clips pass, showing
// what the filter adds or saves.
void BM_SearchOneWordText(benchmark::State& state) { search(state, kOneWord, "text"); }
void BM_SearchThreeWordsText(benchmark::State& state) { search(state, kThreeWords, "text"); }
void BM_SearchNoMatchText(benchmark::State& state) { search(state, kNoMatch, "text"); }
void BM_PlainListing(benchmark::State& state) { search(state, "", ""); }
void BM_KindFilterOnly(benchmark::State& state) { search(state, "", "image"); }
// The generated text never contains "zq", so this is the cost of the short-word lookup itself,
// with no matches to collect.
void BM_ShortWord(benchmark::State& state) { search(state, kShortWord, ""); }
void BM_CommonLetter(benchmark::State& state) { search(state, kCommonLetter, ""); }
void BM_CommonLetterText(benchmark::State& state) { search(state, kCommonLetter, "text"); }
void BM_FirstCardsOneWord(benchmark::State& state) { first_cards(state, kOneWord, ""); }
void BM_FirstCardsThreeWords(benchmark::State& state) { first_cards(state, kThreeWords, ""); }
void BM_FirstCardsNoMatch(benchmark::State& state) { first_cards(state, kNoMatch, ""); }
void BM_FirstCardsShortWord(benchmark::State& state) { first_cards(state, kShortWord, ""); }
void BM_FirstCardsCommonLetter(benchmark::State& state) { first_cards(state, kCommonLetter, ""); }
void BM_FirstCardsKindFilterOnly(benchmark::State& state) { first_cards(state, "", "image"); }

// Passed to Apply, it registers a benchmark once per size; the size comes back as state.range(0).
// Each runs nine times and only the aggregates, such as mean and median, are printed.
void sizes(benchmark::internal::Benchmark* benchmark) {
    for (int size : kSizes) benchmark->Arg(size);
    benchmark->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
}

}  // namespace

// Registration happens before main and builds nothing. A history is made when a benchmark first
// asks for its size, so a filter that selects one size does not pay for the others.
BENCHMARK(BM_SearchOneWord)->Apply(sizes);
BENCHMARK(BM_SearchThreeWords)->Apply(sizes);
BENCHMARK(BM_SearchNoMatch)->Apply(sizes);
BENCHMARK(BM_SearchOneWordText)->Apply(sizes);
BENCHMARK(BM_SearchThreeWordsText)->Apply(sizes);
BENCHMARK(BM_SearchNoMatchText)->Apply(sizes);
BENCHMARK(BM_PlainListing)->Apply(sizes);
BENCHMARK(BM_KindFilterOnly)->Apply(sizes);
BENCHMARK(BM_ShortWord)->Apply(sizes);
BENCHMARK(BM_CommonLetter)->Apply(sizes);
BENCHMARK(BM_CommonLetterText)->Apply(sizes);
BENCHMARK(BM_FirstCardsOneWord)->Apply(sizes);
BENCHMARK(BM_FirstCardsThreeWords)->Apply(sizes);
BENCHMARK(BM_FirstCardsNoMatch)->Apply(sizes);
BENCHMARK(BM_FirstCardsShortWord)->Apply(sizes);
BENCHMARK(BM_FirstCardsCommonLetter)->Apply(sizes);
BENCHMARK(BM_FirstCardsKindFilterOnly)->Apply(sizes);
BENCHMARK(BM_ListSources)->Apply(sizes);

// Takes out its own two options and passes the remaining arguments to the benchmark library.
int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    std::optional<fs::path> make;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // An option given last, without its directory, falls through to the library's arguments
        // and is then reported as unrecognized.
        if (argument == "--make" && i + 1 < argc) {
            make = argv[++i];
        } else if (argument == "--data" && i + 1 < argc) {
            g_data = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Takes precedence over --data, and leaves a size that is already complete as it is.
    if (make) {
        for (int size : kSizes)
            if (!fill(*make / std::to_string(size), size)) return 1;
        return 0;
    }
    std::optional<fs::path> scratch;
    // scratch is set only when no data folder was given, so the removal at the end never touches a
    // folder the user named.
    if (g_data.empty()) {
        std::string pattern = (fs::temp_directory_path() / "quillstack-bench-XXXXXX").string();
        // mkdtemp writes the generated name over the X's, so it needs the string's own writable
        // buffer, and pattern then holds the real path.
        if (mkdtemp(pattern.data()) == nullptr) return 1;
        scratch = g_data = pattern;
    }
    int count = static_cast<int>(rest.size());
    // Initialize removes the flags it knows and lowers count to match. The vector keeps its old
    // size, so count is the number to use from here on.
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The connections kept by history() are still open here; POSIX allows their files to be
    // unlinked, and they close when the program exits.
    if (scratch) fs::remove_all(*scratch);
    return 0;
}
