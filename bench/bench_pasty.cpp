// Planning and importing a large Pasty history: items of text and pictures, most pictures in
// external data files, one of them the largest; the time of each pass and the peak resident
// memory, which must not grow with the largest picture.
//
//   quillstack_bench_pasty [--items N] [--external-mib M] [--largest-mib L] [--work DIR]
#include <stdlib.h>
#include <sys/resource.h>
#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "import_bench.h"
#include "capture/save_worker.h"
#include "imports/import_run.h"
#include "imports/limit_check.h"
#include "imports/pasty_fixture.h"
#include "imports/planning.h"
#include "imports/reader.h"
#include "platform/desktop/desktop.h"
#include "store/database.h"
#include "store/preferences.h"

namespace {

using Clock = std::chrono::steady_clock;
// Builds a Pasty folder with a set amount of external picture data, imports it into an empty
// history without limits, and prints times and peak memory. parse settles the sizes, fill writes
// the folder through PastyFolder, and main then opens, plans, checks and imports it in that order,
// reading the peak around each half. Large pictures are streamed to disk in blocks and never held
// whole while they are made, so the baseline taken afterwards does not depend on their size.
constexpr std::uint64_t kMib = 1'048'576;

// With these defaults there are 1,000 pictures. The first takes 64 MiB, and the other 999 share
// the remaining 960 MiB at 1,007,640 bytes each.
struct Options {
    int items = 10'000;
    std::uint64_t external_mib = 1024;
    std::uint64_t largest_mib = 64;
    std::filesystem::path work = std::filesystem::temp_directory_path();
};

using quill::bench::die;
using quill::bench::must;
using quill::bench::peak_rss_mib;

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) die("missing value for " + arg);
        // Steps over the value as well, so the loop always lands on an option name.
        std::string value = argv[++i];
        if (arg == "--items")
            options.items = std::stoi(value);
        else if (arg == "--external-mib")
            options.external_mib = std::stoull(value);
        else if (arg == "--largest-mib")
            options.largest_mib = std::stoull(value);
        else if (arg == "--work")
            options.work = value;
        else
            die("unknown option " + arg);
    }
    // Ten items are the fewest that give a picture count of one in fill. A largest picture above
    // the external total would make the unsigned subtraction there wrap to a huge size.
    if (options.items < 10 || options.largest_mib == 0 || options.largest_mib > options.external_mib)
        die("want at least 10 items and a largest picture within the external data");
    return options;
}

// Bytes that do not compress or repeat, written a mebibyte at a time.
class Noise {
public:
    // Fills a one-mebibyte block and writes as much of it as is still wanted: 2.5 MiB goes out as
    // two full blocks and a half one. A size of zero writes nothing. The state carries over
    // between calls, so one Noise object gives each picture different bytes.
    void write(std::ofstream& out, std::uint64_t size) {
        std::vector<std::uint64_t> block(kMib / 8);
        while (size > 0) {
            for (auto& word : block) {
                // A xorshift generator: each word depends on the one before it. The state must
                // never start at zero, since shifts and exclusive-ors would keep it there.
                state_ ^= state_ << 13;
                state_ ^= state_ >> 7;
                state_ ^= state_ << 17;
                word = state_;
            }
            auto take = std::min<std::uint64_t>(size, kMib);
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(take));
            size -= take;
        }
    }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// A real photograph-sized JPEG, so that some thumbnails are decoded as they would be.
std::string sample_jpeg() {
    VipsImage* noise = nullptr;
    void* buffer = nullptr;
    std::size_t length = 0;
    // libvips reads these options as variable arguments, so the noise values must be written as
    // doubles and each list must end in a null pointer. The pixels are computed when the save asks
    // for them.
    if (vips_gaussnoise(&noise, 1600, 1200, "mean", 128.0, "sigma", 40.0, nullptr) != 0 ||
        vips_jpegsave_buffer(noise, &buffer, &length, "Q", 85, nullptr) != 0)
        die("cannot make a sample JPEG");
    // Copies the bytes out before the buffer, which libvips allocated and the caller owns, is
    // released with g_free.
    std::string jpeg(static_cast<const char*>(buffer), length);
    g_free(buffer);
    g_object_unref(noise);
    return jpeg;
}

// Puts the number in the first and last groups, so different pictures get different file names: 10
// gives 0000000A-0000-4000-8000-00000000000A. The 36 characters and the terminator fit the buffer.
std::string uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012X", n, n);
    return text;
}

// Nine text items in ten, the tenth a picture: the first picture is the largest; it and every fifth
// is a JPEG padded to its size, the rest share what is left of the external data.
void fill(quill::test::PastyFolder& pasty, const Options& options) {
    const int pictures = options.items / 10;
    // The division is skipped for a single picture, where it would be by zero.
    const std::uint64_t rest =
        pictures > 1 ? (options.external_mib - options.largest_mib) * kMib / static_cast<std::uint64_t>(pictures - 1)
                     : 0;
    const std::string jpeg = sample_jpeg();
    Noise noise;
    auto work = pasty.add_space("W", "Projects", 1);
    auto app = pasty.add_app("Safari", "com.apple.Safari");
    // Converts the present time from Unix seconds to seconds since the Core Data epoch, the scale
    // in which the items' creation times are given.
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
                 quill::imports::kCoreDataEpoch;
    // One transaction holds all the inserts, which spares a commit for each of thousands of rows.
    pasty.exec("BEGIN");
    for (int i = 0; i < options.items; ++i) {
        // Each item is one second older than the one before it, so item 0 is the newest. Every
        // fiftieth is placed in the Projects space, the others in none.
        auto item =
            pasty.add_item({.created = now - i, .app = app, .space = i % 50 == 0 ? std::optional(work) : std::nullopt});
        if (i % 10 != 0) {
            std::string text = "Clip number " + std::to_string(i) + ": " + std::string(80 + i % 200, 'a' + i % 26);
            pasty.add_content(item, "public.utf8-plain-text", quill::test::PastyFolder::inline_text(text));
            // Every third text item also has an HTML form, so item 3 carries two representations
            // and item 4 only one.
            if (i % 3 == 0)
                pasty.add_content(item, "public.html", quill::test::PastyFolder::inline_text("<p>" + text + "</p>"));
            continue;
        }
        int picture = i / 10;
        std::uint64_t size = picture == 0 ? options.largest_mib * kMib : rest;
        std::filesystem::create_directories(pasty.external_folder());
        std::ofstream out(pasty.external_folder() / uuid(picture), std::ios::binary);
        std::uint64_t written = 0;
        // The real JPEG is used only where it is smaller than the wanted size, which also keeps
        // the subtraction below from going under zero. Noise after it pads the file to its exact
        // size.
        if (picture % 5 == 0 && size > jpeg.size()) {
            out << jpeg;
            written = jpeg.size();
        }
        noise.write(out, size - written);
        // Stores only a reference to the file just written, so the name must be built from the
        // same picture number in both places.
        pasty.add_content(item, picture % 5 == 0 ? "public.jpeg" : "public.png",
                          quill::test::PastyFolder::external_value(uuid(picture)));
        pasty.add_content(item, "public.utf8-plain-text",
                          quill::test::PastyFolder::inline_text("picture " + std::to_string(picture)));
    }
    pasty.exec("COMMIT");
    pasty.close();
}

}  // namespace

namespace quill::bench {

void die(const std::string& why) {
    std::cerr << "bench_pasty: " << why << '\n';
    std::exit(1);
}

}  // namespace quill::bench

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    if (VIPS_INIT(argv[0]) != 0) die("libvips does not start");
    std::string pattern = (options.work / "quillstack-bench-pasty-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) die("cannot make a work folder under " + options.work.string());
    std::filesystem::path root = pattern;

    auto made = Clock::now();
    {
        // The block ends the fixture's life before the reader opens the same folder, and its
        // making is timed apart from the import.
        quill::test::PastyFolder pasty(root / "Pasty");
        fill(pasty, options);
    }
    double making = std::chrono::duration<double>(Clock::now() - made).count();

    auto [history, preferences] = quill::bench::open_unlimited_history(root / "data");
    quill::imports::Thumbnailer thumbnailer = quill::bench::png_thumbnailer();
    double baseline = peak_rss_mib();

    auto opened = Clock::now();
    auto reader = must(quill::imports::Reader::open(root / "Pasty", root / "data"), "open");
    quill::imports::Progress checking;
    auto plan = must(quill::imports::plan_import(reader, preferences, checking, thumbnailer), "plan");
    // Counted as part of planning. From the report only the number of new clips is used, to print
    // beside the number added.
    auto report = must(quill::imports::check_limits(plan, history, quill::system_clock().now_ms()), "check");
    double planning = std::chrono::duration<double>(Clock::now() - opened).count();
    double planned_peak = peak_rss_mib();

    auto started = Clock::now();
    quill::imports::Progress importing;
    auto run =
        must(quill::imports::run_import(reader, history, plan, importing, thumbnailer, quill::system_clock()), "import");
    double running = std::chrono::duration<double>(Clock::now() - started).count();
    double run_peak = peak_rss_mib();

    std::printf("items %d, pictures %d, external data %llu MiB, largest picture %llu MiB (made in %.1f s)\n",
                options.items, options.items / 10, static_cast<unsigned long long>(options.external_mib),
                static_cast<unsigned long long>(options.largest_mib), making);
    std::printf("planning (open, copy, convert, hash, thumbnails, limit check): %.2f s, %.2f ms an item\n", planning,
                planning * 1000 / options.items);
    std::printf("import: %.2f s, %.2f ms an item; added %llu, new clips planned %llu\n", running,
                running * 1000 / options.items, static_cast<unsigned long long>(run.counters.added),
                static_cast<unsigned long long>(report.new_clips));
    // The growth in brackets is the figure to compare between runs with different largest
    // pictures.
    std::printf(
        "peak resident memory: %.1f MiB before, %.1f MiB after planning, %.1f MiB after the import "
        "(+%.1f MiB)\n",
        baseline, planned_peak, run_peak, run_peak - baseline);

    // With an error code, a folder that cannot be deleted neither throws nor changes the exit
    // status, which depends only on whether every item was added.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    vips_shutdown();
    return run.counters.added == static_cast<std::uint64_t>(options.items) ? 0 : 1;
}
