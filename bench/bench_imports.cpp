// Planning and importing the history of a Linux clipboard manager, written for the run in the
// manager's own format: a CopyQ tab of 10,000 items (every tenth a PNG) or a GPaste history of
// 2,500 (every tenth a PNG in its images folder). The time of each pass and the peak resident
// memory; run one source a process, so that the peak is that source's.
//
//   quillstack_bench_imports copyq|gpaste [--items N] [--work DIR]
#include <stdlib.h>
#include <sys/resource.h>
#include <vips/vips.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "import_bench.h"
#include "capture/save_worker.h"
#include "imports/history_sources.h"
#include "imports/import_run.h"
#include "imports/limit_check.h"
#include "imports/planning.h"
#include "platform/desktop/desktop.h"
#include "store/database.h"
#include "store/preferences.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using quill::bench::die;
using quill::bench::must;
using quill::bench::peak_rss_mib;

// Writes an artificial clipboard history in the chosen manager's format, then takes it through the
// real import: open, plan, check against the limits, run. main times the first three together as
// planning and the run by itself, and reads the peak memory before, between and after them. The
// plan made from the reader is what the import later carries out, so the steps cannot be
// reordered. The writers build on small encoders that append to a string, the lowest being this
// one, which adds a number with its highest byte first: 10,000 becomes 00 00 27 10.
void put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A PNG of `width` × `height` noise, different for each `seed`.
std::string png(int width, int height, std::uint32_t seed) {
    // The generator depends on the seed alone, so the same item number gives the same picture in
    // every run, and noise keeps the compressed data close to its raw size.
    std::mt19937 random(seed);
    std::string raw;
    for (int y = 0; y < height; ++y) {
        // Each PNG row starts with a filter byte, zero for no filter, ahead of its three bytes a
        // pixel. A 200 by 150 picture is therefore 150 rows of 601 bytes, 90,150 in all.
        raw += '\0';
        for (int x = 0; x < width * 3; ++x) raw += static_cast<char>(random() & 0xFF);
    }
    // compressBound gives the largest size the output can take. compress then replaces it with the
    // real size, and the string is cut to that.
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    packed.resize(size);
    // A chunk is length, type, data and checksum. The length counts the data alone, while the
    // checksum covers type and data but not the length.
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string out;
        put32(out, static_cast<std::uint32_t>(data.size()));
        std::string body = type + data;
        out += body;
        put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
        return out;
    };
    std::string header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    // The explicit length is needed because the literal holds zero bytes, at the first of which a
    // plain C string would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

// Qt's stream form of a string: the length in bytes, then two bytes a character, high byte first.
// The name 7png is written with length 8. The high byte is always zero, so this works for ASCII
// only.
void qstring(std::string& out, const std::string& ascii) {
    put32(out, static_cast<std::uint32_t>(ascii.size() * 2));
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
}

void qbytes(std::string& out, const std::string& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    out += data;
}

// The number makes each text different, and the lengths vary with it: item 27 gets its label
// followed by 107 letters b.
std::string text_of(int i) {
    return "Clip number " + std::to_string(i) + ": " + std::string(80 + i % 200, 'a' + i % 26);
}

// Written item by item, so that making it leaves no mark on the peak memory.
void make_copyq(const fs::path& folder, int items) {
    fs::create_directories(folder);
    std::ofstream out(folder / "copyq_tab_JmNsaXBib2FyZA==.dat", std::ios::binary);
    std::string file;
    put32(file, static_cast<std::uint32_t>(items));
    for (int i = 0; i < items; ++i) {
        // Writes out what the previous turn built, which on the first turn is the item count. The
        // last item is still in the string when the loop ends, hence the write after it.
        out << file;
        file.clear();
        put32(file, 0xFFFFFFFE);
        bool picture = i % 10 == 0;
        // Must equal the number of formats written below: a picture item carries the PNG and a
        // text, any other item the text alone.
        put32(file, picture ? 2 : 1);
        if (picture) {
            qstring(file, "7png");
            file += '\0';
            qbytes(file, png(200, 150, static_cast<std::uint32_t>(i)));
        }
        qstring(file, "8plain");
        file += '\0';
        qbytes(file, text_of(i));
    }
    out << file;
}

void make_gpaste(const fs::path& folder, int items) {
    fs::create_directories(folder / "images");
    std::ofstream xml(folder / "history.xml", std::ios::binary);
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<history version=\"2.0\">\n";
    for (int i = 0; i < items; ++i) {
        if (i % 10 == 0) {
            std::string name = "picture" + std::to_string(i) + ".png";
            // The temporary stream is closed at the end of this statement, so the picture is
            // complete on disk before the history names its path.
            std::ofstream(folder / "images" / name, std::ios::binary) << png(200, 150, static_cast<std::uint32_t>(i));
            xml << "  <item kind=\"Image\" uuid=\"" << i << "\" date=\"1700000000\">\n    <value><![CDATA["
                << (folder / "images" / name).string() << "]]></value>\n  </item>\n";
        } else {
            // The text goes into CDATA unescaped, which holds because text_of never produces the
            // closing brackets.
            xml << "  <item kind=\"Text\" uuid=\"" << i << "\">\n    <value><![CDATA[" << text_of(i)
                << "]]></value>\n  </item>\n";
        }
    }
    xml << "</history>\n";
}

}  // namespace

namespace quill::bench {

// std::exit does not unwind main, so a work folder already made stays on disk after a failure.
void die(const std::string& why) {
    std::cerr << "bench_imports: " << why << '\n';
    std::exit(1);
}

}  // namespace quill::bench

int main(int argc, char** argv) {
    if (argc < 2) die("copyq or gpaste");
    std::string source = argv[1];
    auto manager = quill::imports::manager_of_id(source);
    if (!manager || (*manager != quill::imports::Manager::CopyQ && *manager != quill::imports::Manager::GPaste))
        die("copyq or gpaste");
    int items = *manager == quill::imports::Manager::CopyQ ? 10'000 : 2'500;
    fs::path work = fs::temp_directory_path();
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        if (arg == "--items")
            items = std::stoi(argv[i + 1]);
        else if (arg == "--work")
            work = argv[i + 1];
        else
            die("unknown option " + arg);
    }
    if (VIPS_INIT(argv[0]) != 0) die("libvips does not start");
    std::string pattern = (work / "quillstack-bench-imports-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) die("cannot make a work folder under " + work.string());
    fs::path root = pattern;

    auto made = Clock::now();
    if (*manager == quill::imports::Manager::CopyQ)
        make_copyq(root / "copyq", items);
    else
        make_gpaste(root / "gpaste", items);
    double making = std::chrono::duration<double>(Clock::now() - made).count();

    auto [history, preferences] = quill::bench::open_unlimited_history(root / "data");    quill::imports::Thumbnailer thumbnailer = quill::bench::png_thumbnailer();
    // Read after the test data is written and the store opened, so that the later figures can be
    // set against what the setup itself needed.
    double baseline = peak_rss_mib();

    auto opened = Clock::now();
    auto reader = must(
        quill::imports::open_history(*manager, root / source, root / "data", quill::system_clock().now_ms()), "open");
    quill::imports::Progress checking;
    auto plan = must(quill::imports::plan_import(*reader, preferences, checking, thumbnailer), "plan");
    auto report = must(quill::imports::check_limits(plan, history, quill::system_clock().now_ms()), "check");
    double planning = std::chrono::duration<double>(Clock::now() - opened).count();
    double planned_peak = peak_rss_mib();

    auto started = Clock::now();
    quill::imports::Progress importing;
    auto run = must(quill::imports::run_import(*reader, history, plan, importing, thumbnailer, quill::system_clock()),
                    "import");
    double running = std::chrono::duration<double>(Clock::now() - started).count();
    double run_peak = peak_rss_mib();

    std::printf("%s: items %d, a tenth of them 200 × 150 PNG pictures (made in %.1f s)\n", source.c_str(), items,
                making);
    std::printf("planning (open, copy, convert, hash, thumbnails, limit check): %.2f s, %.3f ms an item\n", planning,
                planning * 1000 / items);
    std::printf("import: %.2f s, %.2f ms an item; added %llu, new clips planned %llu\n", running,
                running * 1000 / items, static_cast<unsigned long long>(run.counters.added),
                static_cast<unsigned long long>(report.new_clips));
    std::printf("peak resident memory: %.1f MiB before, %.1f MiB after planning, %.1f MiB after the import\n", baseline,
                planned_peak, run_peak);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    vips_shutdown();
    // Succeeds only if every item written was added as a clip, so a run that dropped or merged
    // items shows as a failure.
    return run.counters.added == static_cast<std::uint64_t>(items) ? 0 : 1;
}
