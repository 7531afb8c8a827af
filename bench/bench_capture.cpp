// Drives `quillstack-cli watch` on an X server: copies made with xclip, timed from the
// moment xclip owns the clipboard to the moment the clip is in the history, then the
// recorder's processor time and memory while nothing is copied.
//
//   quillstack_bench_capture --cli PATH [--copies N] [--spacing-ms MS] [--idle-seconds S]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_probe.h"
#include "store/sqlite.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
    std::string cli;
    int copies = 100;
    int spacing_ms = 2200;
    int idle_seconds = 60;
};

using quill::bench::cpu_seconds;
using quill::bench::percentile;
using quill::bench::slurp;
using quill::bench::spawn;
using quill::bench::status_field;

[[noreturn]] void die(const std::string& why) { quill::bench::die("bench_capture", why); }

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die("missing value for " + arg);
            return argv[++i];
        };
        if (arg == "--cli")
            options.cli = value();
        else if (arg == "--copies")
            options.copies = std::stoi(value());
        else if (arg == "--spacing-ms")
            options.spacing_ms = std::stoi(value());
        else if (arg == "--idle-seconds")
            options.idle_seconds = std::stoi(value());
        else
            die("unknown option " + arg);
    }
    if (options.cli.empty()) die("--cli is required");
    return options;
}

// The CLIPBOARD owner, asked of the X server.
class SelectionWatch {
public:
    SelectionWatch() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) die("no X display");
        auto reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, 9, "CLIPBOARD"), nullptr);
        if (reply == nullptr) die("no CLIPBOARD atom");
        clipboard_ = reply->atom;
        std::free(reply);
    }
    ~SelectionWatch() { xcb_disconnect(connection_); }

    xcb_window_t owner() {
        auto reply =
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr);
        xcb_window_t window = reply ? reply->owner : XCB_NONE;
        std::free(reply);
        return window;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t clipboard_ = XCB_NONE;
};

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    auto work = std::filesystem::temp_directory_path() / ("quillstack-bench-capture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    auto data = work / "data";
    auto watch_err = (work / "watch.err").string();

    pid_t watch = spawn({options.cli, "--data-dir", data.string(), "watch"}, watch_err);
    auto ready_by = Clock::now() + 20s;
    while (slurp(watch_err).find("Recording the clipboard") == std::string::npos) {
        int status = 0;
        if (::waitpid(watch, &status, WNOHANG) == watch) die("watch ended: " + slurp(watch_err));
        if (Clock::now() > ready_by) die("watch did not start");
        std::this_thread::sleep_for(10ms);
    }
    auto history = quill::store::Connection::open((data / "history.sqlite3").string(),
                                                  {.read_only = true, .create = false, .no_follow = true});
    if (!history) die(history.error().chain());
    auto count = [&] { return history->query_int("SELECT count(*) FROM clips").value_or(-1); };

    SelectionWatch selection;
    // A random part in each pause, so that copies fall on every phase of the 90 ms poll.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> jitter(0, 250);
    std::vector<double> from_owner_ms;
    std::vector<double> from_spawn_ms;
    std::vector<pid_t> owners;
    for (int i = 0; i < options.copies; ++i) {
        auto file = work / ("copy-" + std::to_string(i));
        std::ofstream(file) << "benchmark copy " << i << " of " << ::getpid();
        std::int64_t before = count();
        xcb_window_t old_owner = selection.owner();

        auto spawned = Clock::now();
        owners.push_back(spawn(
            {"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file.string()}, "/dev/null"));
        while (selection.owner() == old_owner) {
            if (Clock::now() - spawned > 5s) die("xclip never took the clipboard");
        }
        auto owned = Clock::now();
        while (count() == before) {
            if (Clock::now() - owned > 10s) die("copy " + std::to_string(i) + " was never stored");
            std::this_thread::sleep_for(200us);
        }
        auto stored = Clock::now();
        from_owner_ms.push_back(std::chrono::duration<double, std::milli>(stored - owned).count());
        from_spawn_ms.push_back(std::chrono::duration<double, std::milli>(stored - spawned).count());
        // xclip leaves once the next copy takes the clipboard; reap those that did.
        for (auto& pid : owners)
            if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == pid) pid = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(options.spacing_ms + jitter(random)));
    }

    // Idle: nothing copies for the whole window.
    double cpu_before = cpu_seconds(watch);
    auto idle_start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds));
    double cpu_after = cpu_seconds(watch);
    double idle_wall = std::chrono::duration<double>(Clock::now() - idle_start).count();
    std::string rss = status_field(watch, "VmRSS");
    std::string hwm = status_field(watch, "VmHWM");

    ::kill(watch, SIGTERM);
    int status = 0;
    ::waitpid(watch, &status, 0);
    for (pid_t pid : owners)
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }

    std::printf("copies                      %d (spaced %d to %d ms)\n", options.copies, options.spacing_ms,
                options.spacing_ms + 250);
    std::printf("copy to stored, median      %.1f ms   (target < 60)\n", percentile(from_owner_ms, 50));
    std::printf("copy to stored, 95th pct    %.1f ms   (target < 120)\n", percentile(from_owner_ms, 95));
    std::printf("copy to stored, max         %.1f ms\n", percentile(from_owner_ms, 100));
    std::printf("xclip start to stored, med  %.1f ms\n", percentile(from_spawn_ms, 50));
    std::printf("xclip start to stored, p95  %.1f ms\n", percentile(from_spawn_ms, 95));
    std::printf("idle CPU over %.0f s         %.3f %% of one core   (target < 0.2)\n", idle_wall,
                100.0 * (cpu_after - cpu_before) / idle_wall);
    std::printf("resident memory             VmRSS %s, VmHWM %s\n", rss.c_str(), hwm.c_str());
    std::printf("watch exit status           %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::filesystem::remove_all(work);
    return 0;
}
