// Copy to stored on a Wayland compositor (run inside with-sway.sh): `quillstack-cli watch`
// reading the clipboard through data control, side by side in the same run with `wl-paste
// --watch` running a command per copy (the usual Wayland recorder). Copies are made by a
// data-control source of this program, seconds apart and then in a burst 10 ms apart; each is
// timed from the moment it is made to the moment it is in the history (Quillstack) or the
// command has run (wl-paste). Also: how many copies of the burst each kept.
//
//   quillstack_bench_wayland --cli PATH [--copies N] [--burst N]
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "process_probe.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using quill::bench::die;
using quill::bench::percentile;
using quill::bench::spawn;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A client that takes the clipboard with one text after another and serves each.
class Copier {
public:
    // Setup takes two round trips. The first returns after the registry has announced its globals,
    // so `global` has filled `seat_` and `manager_` by the time they are checked. The second lets
    // the compositor handle the new data device before the first copy is made.
    Copier() {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr) die("bench_wayland", "no Wayland display (run inside tests/support/with-sway.sh)");
        wl_registry* registry = wl_display_get_registry(display_);
        // Static because libwayland keeps the pointer to the listener rather than a copy of it.
        static const wl_registry_listener listener{global, [](void*, wl_registry*, std::uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(display_);
        if (seat_ == nullptr || manager_ == nullptr) die("bench_wayland", "the compositor offers no wlr data control");
        device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
        wl_display_roundtrip(display_);
    }

    // Takes the clipboard with `text`; returns when the request has gone out.
    Clock::time_point copy(const std::string& text) {
        auto* source = zwlr_data_control_manager_v1_create_data_source(manager_);
        static const zwlr_data_control_source_v1_listener listener{send, cancelled};
        // The text is stored under its source before the selection is set, so `send` finds it
        // whenever a paste request is dispatched. The entry stays until `cancelled` removes it.
        texts_[source] = text;
        zwlr_data_control_source_v1_add_listener(source, &listener, this);
        zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
        zwlr_data_control_source_v1_offer(source, "text/plain");
        zwlr_data_control_device_v1_set_selection(device_, source);
        wl_display_flush(display_);
        // Read after the flush, so the time spent building the request is not charged to either
        // recorder.
        return Clock::now();
    }

    // Serves pastes until `done` holds or `timeout` passes.
    bool serve_until(const std::function<bool()>& done, Clock::duration timeout) {
        // A single-threaded loop: paste requests are answered from inside it, so a wait during
        // which recorders should be able to read has to go through here rather than through a
        // plain sleep. A `done` that always returns false turns it into a timed wait that keeps
        // serving.
        auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (done()) return true;
            // Events already read into the queue would not make the socket readable again, so they
            // are dispatched before polling.
            wl_display_dispatch_pending(display_);
            wl_display_flush(display_);
            pollfd in{wl_display_get_fd(display_), POLLIN, 0};
            // The poll does not wait, and `wl_display_dispatch` is called only when there is
            // something to read, so the loop gets back to `done` even when the compositor is
            // silent. The 200 µs sleep on an idle pass limits how finely the moment of arrival can
            // be seen.
            if (::poll(&in, 1, 0) > 0) wl_display_dispatch(display_);
            else std::this_thread::sleep_for(200us);
        }
        // One last look, so something that came true during the final sleep still counts.
        return done();
    }

private:
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
        auto* self = static_cast<Copier*>(data);
        // With several seats the first one announced is kept, and the clipboard of that seat is
        // the one measured.
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr)
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
            self->manager_ = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
    // Runs when a client asks for the text. The descriptor belongs to this side and has to be
    // closed, because the reader takes end of file as the end of the text.
    static void send(void* data, zwlr_data_control_source_v1* source, const char*, std::int32_t fd) {
        const std::string& text = static_cast<Copier*>(data)->texts_[source];
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    }
    // The compositor cancels a source once another has replaced it, so each new copy retires the
    // one before. The entry is erased before the proxy is destroyed, as a later source could be
    // allocated at the same address and share its key.
    static void cancelled(void* data, zwlr_data_control_source_v1* source) {
        static_cast<Copier*>(data)->texts_.erase(source);
        zwlr_data_control_source_v1_destroy(source);
    }

    wl_display* display_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    zwlr_data_control_device_v1* device_ = nullptr;
    std::map<zwlr_data_control_source_v1*, std::string> texts_;
};

// The texts in the history, through a read-only connection of our own.
class History {
public:
    explicit History(const fs::path& file) : file_(file) {}
    ~History() { sqlite3_close(db_); }
    // The recorder creates the database some time after it starts, so the connection is opened on
    // demand: a failed open counts as 0 and the next call tries again.
    int count() {
        if (db_ == nullptr && sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and it must be closed.
            // Setting it to null afterwards is what makes the next call retry.
            sqlite3_close(db_);
            db_ = nullptr;
            return 0;
        }
        sqlite3_stmt* statement = nullptr;
        // Stays 0 when the query cannot run, for instance while the table does not exist yet.
        int n = 0;
        if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM clips", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            n = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return n;
    }

private:
    fs::path file_;
    sqlite3* db_ = nullptr;
};

// The watch command appends one empty line per run, so the number of lines is the number of runs.
// A missing file gives 0.
int lines_of(const fs::path& file) {
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

void row(const char* what, double mine, double theirs) {
    // Ten columns and " ms" fill the 13 of the first heading, twelve and " ms" the 15 of the
    // second.
    std::printf("%-44s %10.2f ms %12.2f ms\n", what, mine, theirs);
}

}  // namespace

int main(int argc, char** argv) {
    std::string cli;
    int copies = 20;
    int burst = 20;
    // Arguments are taken in pairs: an unknown flag is passed over together with its value, and a
    // last argument without a value is not read.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--cli") cli = argv[i + 1];
        else if (flag == "--copies") copies = std::stoi(argv[i + 1]);
        else if (flag == "--burst") burst = std::stoi(argv[i + 1]);
    }
    if (cli.empty()) die("bench_wayland", "usage: quillstack_bench_wayland --cli PATH [--copies N] [--burst N]");
    fs::path work = fs::temp_directory_path() / ("quillstack-bench-wayland-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::path ran = work / "wl-paste-ran";
    // Creates the file empty, so counting its lines starts from 0.
    std::ofstream(ran).close();

    Copier copier;
    // Gives the clipboard an owner before the recorders start. `wl-paste --watch` runs its command
    // for the selection it finds, and that first run is the sign below that it is listening.
    copier.copy("before the recorders");
    copier.serve_until([] { return false; }, 100ms);
    pid_t watch = spawn({cli, "--data-dir", (work / "data").string(), "watch"}, (work / "watch.err").string());
    pid_t paste = spawn({"wl-paste", "--watch", "sh", "-c", "cat >/dev/null; echo >>'" + ran.string() + "'"},
                        (work / "wl-paste.err").string());
    History history(work / "data/history.sqlite3");
    // Goes on as soon as the database exists and the command has run once, or after 10 s in any
    // case.
    copier.serve_until([&] { return fs::exists(work / "data/history.sqlite3") && lines_of(ran) >= 1; }, 10s);
    // Nothing is served during this sleep. Requests that arrive meanwhile wait in the socket until
    // the next call answers them.
    std::this_thread::sleep_for(500ms);
    copier.serve_until([] { return false; }, 200ms);

    std::vector<double> stored, commands;
    for (int i = 0; i < copies; ++i) {
        // Both counts are taken before the copy, since an arrival is recognised by a count rising
        // above its starting value.
        int clips = history.count();
        int runs = lines_of(ran);
        // The index makes every text different, so a copy cannot pass for a repeat of the one
        // before.
        auto made = copier.copy("copy " + std::to_string(i) + " seconds apart");
        bool in_history = false, ran_command = false;
        copier.serve_until(
            [&] {
                // One reading serves both checks and comes before them, so the cost of this pass's
                // query and file read is not added to the figures.
                auto now = Clock::now();
                if (!in_history && history.count() > clips) {
                    in_history = true;
                    stored.push_back(ms(now - made));
                }
                if (!ran_command && lines_of(ran) > runs) {
                    ran_command = true;
                    commands.push_back(ms(now - made));
                }
                // Waits for the slower of the two. If one misses the 10 s limit it adds no sample,
                // so the percentiles cover only the copies that arrived, and the last line printed
                // tells how many did.
                return in_history && ran_command;
            },
            10s);
        copier.serve_until([] { return false; }, 300ms);
    }

    int clips = history.count();
    int runs = lines_of(ran);
    for (int i = 0; i < burst; ++i) {
        copier.copy("burst copy " + std::to_string(i));
        // The gap is spent serving, so the recorders can read while the burst is still running.
        copier.serve_until([] { return false; }, 10ms);
    }
    // Leaves the recorders 3 s to finish what they still have in hand before the final counts.
    copier.serve_until([] { return false; }, 3s);
    // The burst's share is the growth since its start: a history going from 21 to 36 clips has
    // kept 15, shown as 15/20 for a burst of 20.
    int kept = history.count() - clips;
    int commands_kept = lines_of(ran) - runs;

    ::kill(watch, SIGINT);
    ::kill(paste, SIGTERM);
    ::waitpid(watch, nullptr, 0);
    ::waitpid(paste, nullptr, 0);

    std::printf("%-44s %13s %15s\n", "", "Quillstack", "wl-paste --watch");
    // With no samples at all `percentile` returns NaN, and the row prints that instead of a time.
    row("copy to stored, median", percentile(stored, 50), percentile(commands, 50));
    row("copy to stored, p95", percentile(stored, 95), percentile(commands, 95));
    std::printf("%-44s %10d/%d %12d/%d\n", "burst of copies 10 ms apart: kept", kept, burst, commands_kept, burst);
    std::printf("(timed: %zu and %zu of %d copies)\n", stored.size(), commands.size(), copies);
    // Both recorders have been waited for by now, so neither is still writing into the folder.
    fs::remove_all(work);
    return 0;
}
