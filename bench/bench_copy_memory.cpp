// The peak resident memory of `quillstack-cli add` storing one large text copy with no per-clip
// or history limit, against the size of the copy: a sparse file (NULs, which the search index
// never reads) and a file of words.
//   quillstack_bench_copy_memory --cli PATH [--mb 200,800] [--words-mb 200] [--folder DIR]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process_probe.h"

namespace {

using quill::bench::die;

// Runs the command-line program as a child for each requested size, has it store a freshly written
// file, and prints the child's peak resident memory beside the size of that file. main turns its
// two lists into byte counts and passes them to measure, the sparse sizes before the word sizes.
// measure starts its commands through run, and a command that fails ends the whole benchmark. The
// sizes share one folder but no stored history, because measure deletes the data directory before
// and after the copy is added.
constexpr std::uintmax_t kMB = 1'000'000;

// Splits at commas and turns megabytes into bytes, so 200,800 gives 200,000,000 and 800,000,000.
// Empty pieces are skipped: an empty list gives no sizes, and a trailing comma adds none.
std::vector<std::uintmax_t> sizes(const std::string& list) {
    std::vector<std::uintmax_t> out;
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t comma = list.find(',', at);
        std::string piece = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!piece.empty()) out.push_back(std::stoull(piece) * kMB);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

struct Run {
    int status = -1;
    long peak_kib = 0;
};

// Uses wait4 because it returns the resource usage of this one child along with its status. A
// child ended by a signal has no exit code and keeps -1, which measure treats like any other
// nonzero status. Linux reports ru_maxrss in KiB.
Run run(const std::vector<std::string>& argv) {
    pid_t pid = quill::bench::spawn(argv, {});
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) die("bench_copy_memory", "wait4 failed");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

void measure(const std::string& cli, const std::filesystem::path& folder, std::uintmax_t bytes, bool words) {
    auto data = folder / "data";
    std::filesystem::remove_all(data);
    if (run({cli, "--data-dir", data.string(), "prefs", "set", "item_limit_mib=0", "history_limit_mib=0"}).status != 0)
        die("bench_copy_memory", "prefs set failed");
    auto file = folder / "copy";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string line = "The Quick brown fox jumps over the lazy dog, Numbered 0123456789.\n";
        // Stops before the line that would pass the target, so 200,000,000 bytes become 3,030,303
        // lines of 66 bytes, 199,999,998 in all. That is why the size is read back from the file
        // below.
        for (std::uintmax_t written = 0; words && written + line.size() <= bytes; written += line.size()) out << line;
    }
    if (!words) std::filesystem::resize_file(file, bytes);
    auto size = std::filesystem::file_size(file);
    Run added =
        run({cli, "--data-dir", data.string(), "add", "--item", "--rep", "public.utf8-plain-text=@" + file.string()});
    // Cleans up before looking at the status, so a failed add does not leave the large copy
    // behind.
    std::filesystem::remove(file);
    std::filesystem::remove_all(data);
    if (added.status != 0) die("bench_copy_memory", "add failed");
    double peak = static_cast<double>(added.peak_kib) * 1024.0;
    std::printf("%-6s %6.0f MB   peak resident %7.2f GB   %.2f times the copy\n", words ? "words" : "sparse",
                static_cast<double>(size) / kMB, peak / 1e9, peak / static_cast<double>(size));
}

}  // namespace

int main(int argc, char** argv) {
    std::string cli;
    std::string sparse_list = "200,800";
    std::string words_list = "200";
    std::filesystem::path folder;
    quill::bench::parse_options("bench_copy_memory", argc, argv,
                                {{"--cli", [&](const std::string& v) { cli = v; }},
                                 {"--mb", [&](const std::string& v) { sparse_list = v; }},
                                 {"--words-mb", [&](const std::string& v) { words_list = v; }},
                                 {"--folder", [&](const std::string& v) { folder = v; }}});
    if (cli.empty()) die("bench_copy_memory", "--cli is required");
    bool own_folder = folder.empty();
    if (own_folder) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillstack-copy-memory-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) die("bench_copy_memory", "no scratch folder");
        folder = pattern;
    }
    for (std::uintmax_t bytes : sizes(sparse_list)) measure(cli, folder, bytes, false);
    for (std::uintmax_t bytes : sizes(words_list)) measure(cli, folder, bytes, true);
    if (own_folder) std::filesystem::remove_all(folder);
    return 0;
}
