// The desktop application on an X server with a tray: the time from start to the icon in
// the tray, the processor time of the idle application with the panel closed, and its
// resident memory with an empty and with a 10,000-clip history.
//
//   quillstack_bench_app --app PATH --cli PATH --history FOLDER [--starts N] [--idle-seconds S]
//
// FOLDER holds a filled history.sqlite3 (quillstack_bench_search --make DIR gives DIR/10000).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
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
        if (xcb_connection_has_error(connection_)) die("no X display");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        pid_atom_ = atom("_NET_WM_PID");
        xembed_atom_ = atom("_XEMBED_INFO");
    }
    ~TrayWatch() { xcb_disconnect(connection_); }
    TrayWatch(const TrayWatch&) = delete;
    TrayWatch& operator=(const TrayWatch&) = delete;

    bool embedded(pid_t pid) { return search(root_, pid, 0); }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return result;
    }

    bool property_present(xcb_window_t window, xcb_atom_t property, std::uint32_t* first = nullptr) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
        bool present = reply != nullptr && reply->type != XCB_ATOM_NONE && xcb_get_property_value_length(reply) >= 4;
        if (present && first != nullptr) *first = *static_cast<std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return present;
    }

    bool search(xcb_window_t window, pid_t pid, int depth) {
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (tree == nullptr) return false;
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
        fs::create_directories(home / "run");
        ::chmod((home / "run").c_str(), 0700);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        started_ = Clock::now();
        pid_ = quill::bench::spawn({options.app, "--login-item"}, (home / "app.err").string());
    }
    ~App() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Milliseconds from the start to the icon in the tray.
    double wait_for_tray(TrayWatch& tray) {
        auto deadline = started_ + 30s;
        while (!tray.embedded(pid_)) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                die("the app ended: " + quill::bench::slurp(home_ / "app.err"));
            if (Clock::now() > deadline) die("no icon in the tray after 30 s");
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
    double before = quill::bench::cpu_seconds(app.pid());
    auto wall_start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    double after = quill::bench::cpu_seconds(app.pid());
    double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    std::printf("%-34s idle CPU over %d s: %.3f %% of one core; VmRSS %s, VmHWM %s\n", label, idle_seconds,
                100.0 * (after - before) / wall, quill::bench::status_field(app.pid(), "VmRSS").c_str(),
                quill::bench::status_field(app.pid(), "VmHWM").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    auto work = fs::temp_directory_path() / ("quillstack-bench-app-" + std::to_string(::getpid()));
    fs::create_directories(work);
    TrayWatch tray;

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

    fs::remove_all(work);
    return 0;
}
