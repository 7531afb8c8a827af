// The desktop application on an X server with a tray: the time from start to the icon in
// the tray, the processor time of the idle application with the panel closed, and its
// resident memory with an empty and with a 10,000-clip history.
//
//   quillstack_bench_app --app PATH --cli PATH --history FOLDER [--starts N] [--idle-seconds S]
//                        [--big-mib M] [--big-rounds N] [--no-peer] [--only idle|memory]
//
// Beside it, when installed, CopyQ on the same server: its idle wake-ups and the memory of the
// same large copies.
//
// FOLDER holds a filled history.sqlite3 (quillstack_bench_search --make DIR gives DIR/10000).
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_probe.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Options {
    std::string app;
    std::string cli;
    std::string history;
    int starts = 10;
    int idle_seconds = 60;
    std::size_t big_mib = 20;
    int big_rounds = 3;
    bool peer = true;
    // Only this part: "idle", "memory"; empty for all.
    std::string only;
};

[[noreturn]] void die(const std::string& why) { quill::bench::die("bench_app", why); }

Options parse(int argc, char** argv) {
    Options options;
    quill::bench::parse_options("bench_app", argc, argv,
                                {
                                    {"--app", [&](const std::string& v) { options.app = v; }},
                                    {"--cli", [&](const std::string& v) { options.cli = v; }},
                                    {"--history", [&](const std::string& v) { options.history = v; }},
                                    {"--starts", [&](const std::string& v) { options.starts = std::stoi(v); }},
                                    {"--idle-seconds", [&](const std::string& v) { options.idle_seconds = std::stoi(v); }},
                                    {"--big-mib", [&](const std::string& v) { options.big_mib = std::stoul(v); }},
                                    {"--big-rounds", [&](const std::string& v) { options.big_rounds = std::stoi(v); }},
                                    {"--no-peer", [&](const std::string&) { options.peer = false; }, false},
                                    {"--only", [&](const std::string& v) { options.only = v; }},
                                });
    if (options.app.empty() || options.cli.empty() || options.history.empty())
        die("--app, --cli and --history are required");
    return options;
}

// Finds the window a tray embedded for a process: it carries _XEMBED_INFO and the process's
// _NET_WM_PID, and its parent is no longer the root.
class TrayWatch {
public:
    TrayWatch() : connection_(xcb_connect(nullptr, nullptr)) {
        // xcb_connect returns an object even when it fails, so the error has to be asked for
        // before the setup data is read.
        if (xcb_connection_has_error(connection_)) die("no X display");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Both atoms are looked up once here, because search compares them on window after window
        // at each poll.
        pid_atom_ = atom("_NET_WM_PID");
        xembed_atom_ = atom("_XEMBED_INFO");
    }
    ~TrayWatch() { xcb_disconnect(connection_); }
    TrayWatch(const TrayWatch&) = delete;
    TrayWatch& operator=(const TrayWatch&) = delete;

    bool embedded(pid_t pid) { return search(root_, pid, 0); }

private:
    xcb_atom_t atom(const char* name) {
        // The 0 is only_if_exists: an atom that no client has named yet is created, so the id is
        // already right when the tray or the application first uses it.
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return result;
    }

    // True when the window has the property with at least four bytes, whatever its type, so
    // reading one 32-bit value into `first` stays in bounds. An absent property comes back with
    // type None, and `first` is then left as it was.
    bool property_present(xcb_window_t window, xcb_atom_t property, std::uint32_t* first = nullptr) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
        bool present = reply != nullptr && reply->type != XCB_ATOM_NONE && xcb_get_property_value_length(reply) >= 4;
        if (present && first != nullptr) *first = *static_cast<std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return present;
    }

    // Walks the window tree depth first. Direct children of the root are at depth 0 and can't
    // match, because a window there isn't embedded; recursion ends at depth 4, so windows up to
    // five levels below the root are looked at.
    bool search(xcb_window_t window, pid_t pid, int depth) {
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        // Windows may be destroyed while the walk is under way. A missing reply means no match in
        // this branch, and the next poll looks again.
        if (tree == nullptr) return false;
        // The child list points into the reply, so it is copied before the reply is freed and the
        // recursion begins.
        std::vector<xcb_window_t> children(xcb_query_tree_children(tree),
                                           xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
        std::free(tree);
        for (xcb_window_t child : children) {
            std::uint32_t owner = 0;
            if (depth > 0 && property_present(child, xembed_atom_) && property_present(child, pid_atom_, &owner) &&
                owner == static_cast<std::uint32_t>(pid))
                return true;
            if (depth < 4 && search(child, pid, depth + 1)) return true;
        }
        return false;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t pid_atom_ = 0;
    xcb_atom_t xembed_atom_ = 0;
};

// A Quillstack with folders of its own, started as the autostart would (nothing shown).
class App {
public:
    App(const Options& options, const fs::path& home) : home_(home) {
        // The XDG rules ask for a runtime folder only its owner can enter, hence the 0700 below.
        // The variables are set in this process before the spawn and replace those of the previous
        // App, so Apps are used one at a time.
        fs::create_directories(home / "run");
        ::chmod((home / "run").c_str(), 0700);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        // Read before the spawn, so the cost of creating the process is part of the measured time.
        started_ = Clock::now();
        pid_ = quill::bench::spawn({options.app, "--login-item"}, (home / "app.err").string());
    }
    ~App() {
        ::kill(pid_, SIGTERM);
        // Waiting for the process to end matters as much as the signal: the next App may use the
        // same folders and must not meet the old one still running.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Milliseconds from the start to the icon in the tray.
    double wait_for_tray(TrayWatch& tray) {
        // Counted from the start of the process, not from this call.
        auto deadline = started_ + 30s;
        while (!tray.embedded(pid_)) {
            int status = 0;
            // With WNOHANG this gives 0 while the application runs and its pid once it has ended,
            // so an early exit is reported at once with its error output instead of after 30 s.
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                die("the app ended: " + quill::bench::slurp(home_ / "app.err"));
            if (Clock::now() > deadline) die("no icon in the tray after 30 s");
            // The pause bounds the precision: an icon can be noticed about 2 ms late, plus the
            // time of one tree walk.
            std::this_thread::sleep_for(2ms);
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
    }
    pid_t pid() const { return pid_; }

private:
    fs::path home_;
    pid_t pid_ = -1;
    Clock::time_point started_;
};

void idle_and_memory(const Options& options, TrayWatch& tray, const fs::path& home, const char* label,
                     int idle_seconds) {
    App app(options, home);
    app.wait_for_tray(tray);
    // Let the launch and the first capture poll settle.
    std::this_thread::sleep_for(3s);
    auto before = quill::bench::activity(app.pid());
    auto wall_start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    auto after = quill::bench::activity(app.pid());
    double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    quill::bench::print_idle(label, before, after, wall,
                             "12.1 wake-ups/s (capture 11.1, clipboard owner 1.0); processor 0.044 %");
    std::printf("%-34s VmRSS %s, VmHWM %s\n", "", quill::bench::status_field(app.pid(), "VmRSS").c_str(),
                quill::bench::status_field(app.pid(), "VmHWM").c_str());
}

double rss_mib(pid_t pid) {
    std::string field = quill::bench::status_field(pid, "VmRSS");
    return field == "?" ? 0.0 : std::stod(field) / 1024.0;
}

// The resident memory of a process and of every process below it.
double tree_rss_mib(pid_t pid) {
    double total = rss_mib(pid);
    std::string children =
        quill::bench::slurp("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::istringstream list(children);
    for (pid_t child = 0; list >> child;) total += tree_rss_mib(child);
    return total;
}

// A text copy served by xclip until `stop` is called: then xclip exits and leaves the
// clipboard empty, as an editor that quits does.
class TextOwner {
public:
    TextOwner(const fs::path& file) {
        pid_ = quill::bench::spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", file.string()}, "");
    }
    ~TextOwner() { stop(); }
    TextOwner(const TextOwner&) = delete;
    TextOwner& operator=(const TextOwner&) = delete;
    void stop() {
        if (pid_ < 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Reads the CLIPBOARD as a paste would; the length of the text, or -1.
long long paste_length() {
    FILE* pipe = ::popen("timeout 20 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | wc -c", "r");
    if (pipe == nullptr) return -1;
    long long length = -1;
    if (std::fscanf(pipe, "%lld", &length) != 1) length = -1;
    ::pclose(pipe);
    return length;
}

// A recorder under test: its process, and how to tell that a copy of `bytes` has been recorded.
struct Recorder {
    const char* label;
    pid_t pid;
    std::function<bool(std::size_t bytes)> recorded;
    // The figures of the build before large copies gave their memory back.
    const char* earlier = nullptr;
};

// The memory sequence: one large copy whose owner then exits (the recorder keeps the clipboard
// alive), a pause, more such copies, then one small copy and the time memory takes to come back.
void big_copies(const Recorder& recorder, const fs::path& work, std::size_t big_mib, int rounds) {
    std::this_thread::sleep_for(3s);
    double idle = tree_rss_mib(recorder.pid);
    std::printf("%-28s big copies of %zu MiB: idle %.1f MiB", recorder.label, big_mib, idle);
    std::fflush(stdout);
    double after_first = 0;
    double peak = idle;
    for (int round = 0; round < rounds; ++round) {
        fs::path file = work / ("big" + std::to_string(round) + ".txt");
        {
            std::ofstream out(file, std::ios::binary);
            std::string line = "round " + std::to_string(round) + " of a large copy, line after line of text\n";
            for (std::size_t written = 0; written < big_mib << 20; written += line.size()) out << line;
        }
        std::size_t size = fs::file_size(file);
        TextOwner owner(file);
        auto deadline = Clock::now() + 60s;
        while (!recorder.recorded(size) && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
        if (Clock::now() >= deadline) std::printf(" [copy %d not recorded in 60 s]", round);
        owner.stop();
        // The clip is put back and served: a paste of it reads it whole.
        std::this_thread::sleep_for(2s);
        long long pasted = paste_length();
        if (pasted != static_cast<long long>(size)) std::printf(" [paste after the owner left: %lld bytes]", pasted);
        std::this_thread::sleep_for(3s);
        double now = tree_rss_mib(recorder.pid);
        peak = std::max(peak, now);
        if (round == 0) after_first = now;
        fs::remove(file);
    }
    std::this_thread::sleep_for(10s);
    double settled = tree_rss_mib(recorder.pid);
    std::printf("; after the first %.1f MiB, after %d %.1f MiB, 10 s later %.1f MiB", after_first, rounds, peak,
                settled);
    fs::path small = work / "small.txt";
    {
        std::ofstream out(small);
        out << "a small copy after the large ones\n";
    }
    auto small_at = Clock::now();
    TextOwner owner(small);
    double back_within = -1;
    for (int second = 1; second <= 30; ++second) {
        std::this_thread::sleep_until(small_at + std::chrono::seconds(second));
        if (back_within < 0 && tree_rss_mib(recorder.pid) <= idle + 30) back_within = second;
    }
    std::printf("; 30 s after a small copy %.1f MiB (within 30 MiB of idle %s)\n", tree_rss_mib(recorder.pid),
                back_within < 0 ? "not reached (target: within 30 s)"
                                : ("after " + std::to_string(static_cast<int>(back_within)) + " s").c_str());
    owner.stop();
    if (recorder.earlier != nullptr) std::printf("%-28s before: %s\n", "", recorder.earlier);
}

}  // namespace

// The number of clips of at least `bytes` in a history, read as another program would.
int clips_of_at_least(const fs::path& history, std::size_t bytes) {
    sqlite3* db = nullptr;
    int count = 0;
    if (sqlite3_open_v2(history.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 200);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM clips WHERE bytes >= ?1", -1, &statement, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(bytes));
            if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

void quillstack_memory(const Options& options, TrayWatch& tray, const fs::path& home) {
    fs::path data = home / "data/Quillstack";
    fs::create_directories(data);
    if (std::system(
            (options.cli + " --data-dir " + data.string() + " prefs set item_limit_mib=64 >/dev/null").c_str()) != 0)
        die("could not raise the per-clip limit");
    App app(options, home);
    app.wait_for_tray(tray);
    int before = 0;
    big_copies({"quillstack app", app.pid(),
                [&](std::size_t bytes) {
                    int count = clips_of_at_least(data / "history.sqlite3", bytes);
                    if (count > before) {
                        before = count;
                        return true;
                    }
                    return false;
                },
                "idle 33.6 MiB; after the first 199.2 MiB, after 3 230.2 MiB; 30 s after a small copy 150.3 MiB"},
               home, options.big_mib, options.big_rounds);
}

// CopyQ with settings of its own; nothing when it is not installed or does not start.
class CopyQ {
public:
    explicit CopyQ(const fs::path& home) : session_("qsapp" + std::to_string(::getpid())) {
        if (std::system("command -v copyq >/dev/null 2>&1") != 0) return;
        fs::create_directories(home / "copyq");
        ::setenv("COPYQ_SETTINGS_PATH", (home / "copyq").c_str(), 1);
        pid_ = quill::bench::spawn({"copyq", "-s", session_}, (home / "copyq.err").string());
        auto ready_by = Clock::now() + 30s;
        while (command("count").find_first_of("0123456789") == std::string::npos) {
            if (Clock::now() > ready_by) {
                stop();
                std::fprintf(stderr, "bench_app: CopyQ did not start; no side-by-side figures\n%s\n",
                             quill::bench::slurp(home / "copyq.err").c_str());
                return;
            }
            std::this_thread::sleep_for(200ms);
        }
    }
    ~CopyQ() { stop(); }
    CopyQ(const CopyQ&) = delete;
    CopyQ& operator=(const CopyQ&) = delete;

    pid_t pid() const { return pid_; }
    std::string command(const std::string& args) const {
        std::string output;
        FILE* pipe = ::popen(("copyq -s " + session_ + " " + args + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return output;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        ::pclose(pipe);
        return output;
    }
    void stop() {
        if (pid_ < 0) return;
        command("exit");
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string session_;
    pid_t pid_ = -1;
};

// CopyQ on the same server: idle wake-ups, and the memory of the same large copies.
void copyq_figures(const Options& options, const fs::path& work, bool idle, bool memory) {
    if (idle) {
        CopyQ copyq(work / "copyq-idle");
        if (copyq.pid() < 0) return;
        std::this_thread::sleep_for(3s);
        auto before = quill::bench::activity(copyq.pid());
        auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds));
        quill::bench::print_idle("copyq", before, quill::bench::activity(copyq.pid()),
                                 std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (memory) {
        CopyQ copyq(work / "copyq-memory");
        if (copyq.pid() < 0) return;
        big_copies({"copyq", copyq.pid(),
                    [&](std::size_t bytes) {
                        std::string length = copyq.command("eval -- \"print(str(read(0)).length)\"");
                        return std::strtoull(length.c_str(), nullptr, 10) + 64 >= bytes;
                    }},
                   work / "copyq-memory", options.big_mib, options.big_rounds);
    }
}

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    auto work = fs::temp_directory_path() / ("quillstack-bench-app-" + std::to_string(::getpid()));
    fs::create_directories(work);
    TrayWatch tray;

    if (options.only == "idle") {
        idle_and_memory(options, tray, work / "empty", "quillstack app, empty history", options.idle_seconds);
    } else if (options.only == "memory") {
        quillstack_memory(options, tray, work / "memory");
    }
    if (!options.only.empty()) {
        if (options.peer) copyq_figures(options, work, options.only == "idle", options.only == "memory");
        fs::remove_all(work);
        return 0;
    }

    // The first start creates the history; the others find it.
    std::vector<double> warm;
    double cold = 0;
    for (int run = 0; run < options.starts; ++run) {
        App app(options, work / "starts");
        double ms = app.wait_for_tray(tray);
        if (run == 0)
            cold = ms;
        else
            warm.push_back(ms);
    }
    std::printf(
        "start to tray icon                 new history %.0f ms; existing history median %.0f ms, max %.0f ms"
        " (%zu starts)\n",
        cold, quill::bench::percentile(warm, 50), quill::bench::percentile(warm, 100), warm.size());

    idle_and_memory(options, tray, work / "empty", "empty history", options.idle_seconds);

    // A 10,000-clip history the limits keep whole.
    fs::path full = work / "full";
    fs::create_directories(full / "data/Quillstack");
    fs::copy_file(fs::path(options.history) / "history.sqlite3", full / "data/Quillstack/history.sqlite3");
    int set = std::system((options.cli + " --data-dir " + (full / "data/Quillstack").string() +
                           " prefs set clip_limit=0 retention_days=0 history_limit_mib=0 >/dev/null")
                              .c_str());
    if (set != 0) die("could not lift the history limits");
    idle_and_memory(options, tray, full, "10,000-clip history", 10);

    quillstack_memory(options, tray, work / "memory");
    if (options.peer) copyq_figures(options, work, true, true);
    fs::remove_all(work);
    return 0;
}
