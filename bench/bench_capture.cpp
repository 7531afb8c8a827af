// Drives `quillstack-cli watch` on an X server and, when it is installed, CopyQ on the same
// server: copies made by an owner of our own, timed from the moment each copy is made to the
// moment the recorder first asks for its text and (for Quillstack) to the moment it is in the
// history; bursts of copies 30 and 10 ms apart and how many of them were kept; then the idle
// recorder's processor time and memory.
//
//   quillstack_bench_capture --cli PATH [--copies N] [--idle-seconds S] [--no-peer] [--idle-only]
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "support/scheduled_owner.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using quill::bench::percentile;
using quill::bench::slurp;
using quill::bench::spawn;
using quill::bench::status_field;
using quill::test::ScheduledOwner;

// The two recorders are measured one after the other, never together: run_quillstack stops its
// watch process before run_copyq starts a server, so neither answers copies meant for the other.
// Both go through the same time_copies and burst schedules and fill a Figures, which main sets
// side by side in rows. A ScheduledOwner makes the copies and logs when each was made and first
// asked for. The store times come from Commits, which sees Quillstack's history folder only, so
// CopyQ has none. Logs, settings and the history live in a temporary folder named by process id,
// which main removes at the end.
struct Options {
    std::string cli;
    int copies = 20;
    int idle_seconds = 60;
    bool peer = true;
    bool idle_only = false;
};

[[noreturn]] void die(const std::string& why) { quill::bench::die("bench_capture", why); }

Options parse(int argc, char** argv) {
    Options options;
    quill::bench::parse_options("bench_capture", argc, argv,
                                {
                                    {"--cli", [&](const std::string& v) { options.cli = v; }},
                                    {"--copies", [&](const std::string& v) { options.copies = std::stoi(v); }},
                                    {"--idle-seconds", [&](const std::string& v) { options.idle_seconds = std::stoi(v); }},
                                    {"--no-peer", [&](const std::string&) { options.peer = false; }, false},
                                    {"--idle-only", [&](const std::string&) { options.idle_only = true; }, false},
                                });
    if (options.cli.empty()) die("--cli is required");
    return options;
}

// Runs a command to its end and returns what it printed.
std::string output_of(const std::vector<std::string>& argv, const std::filesystem::path& scratch) {
    // The output goes through a file that is read only after the child has ended, so a long
    // listing cannot fill a pipe and block. The file is the same for each call with one scratch
    // folder, so calls must not overlap. The exit status is not looked at: a failed command gives
    // whatever it printed.
    auto out = scratch / "command.out";
    pid_t pid = spawn(argv, "", out.string());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return slurp(out);
}

double ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// The ends of the history's write transactions: the rollback journal is deleted at each commit.
class Commits {
public:
    // The folder must exist by now, or the watch cannot be added and the program ends. From here
    // on the kernel queues deletions, even while watch_until is not running.
    explicit Commits(const std::filesystem::path& folder) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_DELETE) < 0) die("inotify failed");
    }
    ~Commits() { ::close(fd_); }

    // Notes every commit until `until`.
    void watch_until(Clock::time_point until) {
        // The buffer is read as inotify_event records, so it needs their alignment.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            // The cast drops fractions, so less than 1 ms left counts as 0 and ends the watch
            // instead of spinning on a zero timeout.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return;
            pollfd descriptor{fd_, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the top, where the time left is worked
            // out again.
            if (::poll(&descriptor, 1, static_cast<int>(left)) <= 0) continue;
            // Taken before the read, so that the time spent reading and parsing does not count as
            // latency. Events that arrive in one read share this stamp.
            auto now = Clock::now();
            ssize_t size = ::read(fd_, buffer, sizeof buffer);
            // A failed read gives -1 and skips the loop.
            for (ssize_t offset = 0; offset < size;) {
                auto* event = reinterpret_cast<inotify_event*>(buffer + offset);
                // Other files deleted in the folder are passed over; only a rollback journal marks
                // the end of a transaction.
                if (event->len > 0 && std::strstr(event->name, "-journal") != nullptr) times.push_back(now);
                // Records vary in length: the name and its padding take `len` bytes after the
                // fixed part.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // In ascending order, as stamps are appended when read; time_copies relies on this to find the
    // earliest commit after a copy.
    std::vector<Clock::time_point> times;

private:
    int fd_ = -1;
};

// Either list can be shorter than the number of copies: one that was never asked for, or had no
// commit of its own, adds no entry rather than a zero. The percentiles therefore cover only the
// copies that were seen.
struct Latency {
    std::vector<double> first_read_ms;
    std::vector<double> stored_ms;
};

// Copies `count` texts spaced `low`..`high` ms apart (a random part in each, so that copies fall
// on every phase of a poll) and times each one.
Latency time_copies(const std::string& tag, int count, int low, int high, Commits* commits) {
    // The fixed seed gives both recorders the same gaps for the same range and count.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> spacing(low, high);
    std::vector<ScheduledOwner::Copy> schedule;
    std::chrono::microseconds total{0};
    for (int i = 0; i < count; ++i) {
        // The first copy comes 300 ms after the start, the others after a random gap. With 20
        // copies at 2000 to 2500 ms, `total` lies between 300 + 19 * 2000 = 38,300 ms and 300 + 19
        // * 2500 = 47,800 ms.
        std::chrono::microseconds after =
            i == 0 ? std::chrono::milliseconds(300) : std::chrono::milliseconds(spacing(random));
        total += after;
        // The index and the process id make each text differ from the others, so no copy is a
        // repeat of an earlier one.
        schedule.push_back({after, tag + " copy " + std::to_string(i) + " of " + std::to_string(::getpid())});
    }
    // Serves the last copy long enough to be read and stored; commits are watched as long.
    auto end = Clock::now() + total + 1500ms;
    ScheduledOwner owner(schedule, 1500ms);
    if (!owner.ok()) die("no X display");
    // Runs while the owner is alive, since a commit is stamped when it is read: watching only
    // after finish() would give all of them the same late time.
    if (commits) commits->watch_until(end);
    const auto& log = owner.finish();
    Latency latency;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].first_text_request) latency.first_read_ms.push_back(ms(*log[i].first_text_request - log[i].made));
        if (!commits) continue;
        // A commit belongs to the latest copy made before it. With copies at 0 and 150 ms and a
        // single commit at 160 ms, the second copy gets 10 ms and the first gets nothing. The last
        // copy has no upper bound.
        auto next = i + 1 < log.size() ? log[i + 1].made : Clock::time_point::max();
        auto stored = std::find_if(commits->times.begin(), commits->times.end(),
                                   [&](Clock::time_point t) { return t > log[i].made && t < next; });
        if (stored != commits->times.end()) latency.stored_ms.push_back(ms(*stored - log[i].made));
    }
    return latency;
}

// Makes `count` copies `spacing` ms apart; `kept` then tells how many of their texts were recorded.
std::vector<std::string> burst(const std::string& tag, int count, int spacing_ms) {
    std::vector<ScheduledOwner::Copy> schedule;
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        // The texts are later compared whole with what was recorded, so they must stay lower-case,
        // free of line breaks (the CopyQ listing is split into lines) and different from each
        // other.
        texts.push_back(tag + " burst " + std::to_string(spacing_ms) + " ms, copy " + std::to_string(i));
        // The first copy waits a second; only the gaps after it are the burst. Twenty copies 30 ms
        // apart span 19 * 30 = 570 ms, and 10 ms apart 190 ms.
        schedule.push_back(
            {std::chrono::microseconds(std::chrono::milliseconds(i == 0 ? 1000 : spacing_ms)), texts.back()});
    }
    ScheduledOwner owner(schedule, 1500ms);
    if (!owner.ok()) die("no X display");
    owner.finish();
    return texts;
}

// How many of `texts` are in `recorded`, and whether those are in the order they were copied.
std::pair<int, bool> kept(const std::vector<std::string>& texts, const std::vector<std::string>& recorded) {
    int found = 0;
    bool ordered = true;
    std::size_t last = 0;
    for (const std::string& text : texts) {
        auto at = std::find(recorded.begin(), recorded.end(), text);
        // A lost copy lowers the count but does not affect the order.
        if (at == recorded.end()) continue;
        auto index = static_cast<std::size_t>(at - recorded.begin());
        // Each text is compared with the one found before it. For copies a, b, c recorded as a, c,
        // b the positions are 0, 2, 1, which gives 3 found and not ordered; recorded as a, c they
        // give 2 found and ordered.
        if (found > 0 && index < last) ordered = false;
        last = index;
        ++found;
    }
    return {found, ordered};
}

// Wake-ups and processor time of a recorder that sees no copy, after a few seconds to settle.
void idle(pid_t pid, const char* label, int seconds, const char* earlier = nullptr) {
    std::this_thread::sleep_for(3s);
    auto before = quill::bench::activity(pid);
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    auto after = quill::bench::activity(pid);
    // The wall time is measured rather than taken from `seconds`, because a sleep may last longer
    // than asked.
    quill::bench::print_idle(label, before, after, std::chrono::duration<double>(Clock::now() - start).count(),
                             earlier);
}

// The build before the capture waited on the clipboard's events, on the development machine.
constexpr const char* kWatchBefore = "11.1 wake-ups/s, all of the capture thread; processor 0.042 %";

// Here `idle` and `fast` are copies seconds apart and copies 150 to 300 ms apart; the processor
// use of a resting recorder is printed by the function idle() and not kept here. In an idle-only
// run the fields stay at these defaults.
struct Figures {
    Latency idle;
    Latency fast;
    std::pair<int, bool> burst30{0, true};
    std::pair<int, bool> burst10{0, true};
};

// The table in main has 20 written into its labels and targets, so they must change together with
// this.
constexpr int kBurst = 20;

Figures run_quillstack(const Options& options, const std::filesystem::path& work) {
    auto data = work / "data";
    auto watch_err = (work / "watch.err").string();
    pid_t watch = spawn({options.cli, "--data-dir", data.string(), "watch"}, watch_err);
    auto ready_by = Clock::now() + 20s;
    // The recorder's own message on its error output is the sign that it is ready; copies made
    // earlier could be missed and would spoil the figures.
    while (slurp(watch_err).find("Recording the clipboard") == std::string::npos) {
        int status = 0;
        // Without this check, a recorder that fails at once would be reported only after 20 s, and
        // without its error text.
        if (::waitpid(watch, &status, WNOHANG) == watch) die("watch ended: " + slurp(watch_err));
        if (Clock::now() > ready_by) die("watch did not start");
        std::this_thread::sleep_for(10ms);
    }
    // Opened only once the recorder is ready, because `create` is off and the database must
    // already be there. Being read-only, this connection adds no commits to those being timed.
    auto history = quill::store::Connection::open((data / "history.sqlite3").string(),
                                                  {.read_only = true, .create = false, .no_follow = true});
    if (!history) die(history.error().chain());
    // Queries afresh at each call, so it gives the history as it stands at that moment. A failed
    // step ends the list just as the last row does.
    auto recorded = [&] {
        std::vector<std::string> texts;
        // Oldest first, which is the order kept() expects; the id settles copies that share a
        // time.
        auto rows = history->prepare("SELECT search FROM clips ORDER BY time, id");
        if (!rows) die(rows.error().chain());
        while (rows->step().value_or(false)) texts.push_back(rows->text(0));
        return texts;
    };

    Figures figures;
    Commits commits(data);
    if (options.idle_only) {
        idle(watch, "quillstack watch", options.idle_seconds, kWatchBefore);
        ::kill(watch, SIGTERM);
        ::waitpid(watch, nullptr, 0);
        return figures;
    }
    figures.idle = time_copies("quillstack idle", options.copies, 2000, 2500, &commits);
    // Deletions between the two series stay queued and are stamped when the next watch begins,
    // ahead of its first copy at 300 ms, so they match none of the new copies.
    commits.times.clear();
    figures.fast = time_copies("quillstack fast", options.copies * 2, 150, 300, &commits);
    // Stored texts are lower-cased; the burst texts are already.
    // The burst first, then what was recorded of it.
    auto made = burst("quillstack", kBurst, 30);
    figures.burst30 = kept(made, recorded());
    // Together with the one-second lead of the next schedule, this leaves at least 3.5 s without a
    // new copy between the bursts, so that leftovers of the first do not weigh on the second.
    std::this_thread::sleep_for(2500ms);
    made = burst("quillstack", kBurst, 10);
    figures.burst10 = kept(made, recorded());

    if (options.idle_seconds > 0) {
        idle(watch, "quillstack watch", options.idle_seconds, kWatchBefore);
        // VmHWM is the peak since the process started, so it includes the copy series and the
        // bursts; VmRSS is the value after the idle stretch.
        std::printf("quillstack resident memory      VmRSS %s, VmHWM %s\n", status_field(watch, "VmRSS").c_str(),
                    status_field(watch, "VmHWM").c_str());
    }
    ::kill(watch, SIGTERM);
    int status = 0;
    ::waitpid(watch, &status, 0);
    // Shows whether the recorder handles SIGTERM and exits by itself; -1 means that the signal
    // killed it.
    std::printf("watch exit status               %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return figures;
}

// Returns nothing when the comparison is switched off, or when CopyQ is not installed or does not
// start; the run then goes on with Quillstack's figures alone.
std::optional<Figures> run_copyq(const Options& options, const std::filesystem::path& work) {
    if (!options.peer || ::system("command -v copyq >/dev/null 2>&1") != 0) return std::nullopt;
    auto settings = work / "copyq";
    std::filesystem::create_directories(settings);
    ::setenv("COPYQ_SETTINGS_PATH", settings.c_str(), 1);
    // A session of its own, along with the settings path above, keeps the benchmark away from a
    // CopyQ the user may already be running. Each client call below must name the same session to
    // reach this server.
    const std::string session = "quillbench" + std::to_string(::getpid());
    pid_t server = spawn({"copyq", "-s", session}, (work / "copyq.err").string());
    auto ready_by = Clock::now() + 30s;
    // The client prints a number only once the server answers, so a digit in the output means it
    // is ready.
    while (output_of({"copyq", "-s", session, "count"}, work).find_first_of("0123456789") == std::string::npos) {
        if (Clock::now() > ready_by) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
            std::fprintf(stderr, "bench_capture: CopyQ did not start; no side-by-side figures\n");
            return std::nullopt;
        }
        std::this_thread::sleep_for(200ms);
    }
    auto recorded = [&] {
        // CopyQ numbers its items from the newest at 0, so counting down lists the oldest first,
        // as the history query does for Quillstack.
        std::string listing = output_of({"copyq", "-s", session, "eval", "--",
                                         "for (var i = count() - 1; i >= 0; --i) print(str(read(i)) + '\\n')"},
                                        work);
        std::vector<std::string> texts;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) texts.push_back(line);
        return texts;
    };
    Figures figures;
    if (options.idle_only) {
        idle(server, "copyq", options.idle_seconds);
        // The server has to be told to leave first, or the wait after this would not return.
        output_of({"copyq", "-s", session, "exit"}, work);
        ::waitpid(server, nullptr, 0);
        return figures;
    }
    // No Commits is passed, so stored_ms stays empty and only the time to the first read is
    // measured.
    figures.idle = time_copies("copyq idle", options.copies, 2000, 2500, nullptr);
    figures.fast = time_copies("copyq fast", options.copies * 2, 150, 300, nullptr);
    auto made = burst("copyq", kBurst, 30);
    figures.burst30 = kept(made, recorded());
    std::this_thread::sleep_for(2500ms);
    made = burst("copyq", kBurst, 10);
    figures.burst10 = kept(made, recorded());
    if (options.idle_seconds > 0) idle(server, "copyq", options.idle_seconds);
    output_of({"copyq", "-s", session, "exit"}, work);
    ::waitpid(server, nullptr, 0);
    return figures;
}

std::string figure(double value) {
    // NaN stands for a figure that could not be formed and is shown as a dash.
    if (std::isnan(value)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

void row(const char* what, double mine, std::optional<double> theirs, const char* target) {
    std::string ratio = "-";
    // Quillstack's figure divided by CopyQ's: 4 ms against 8 ms gives 0.5, so for times a value
    // below 1 means Quillstack is faster, while for kept copies higher is better. A missing, NaN
    // or zero figure for CopyQ leaves the dash and avoids a division by zero.
    if (theirs && !std::isnan(*theirs) && *theirs > 0 && !std::isnan(mine)) ratio = figure(mine / *theirs);
    std::printf("%-44s %10s %10s %8s   %s\n", what, figure(mine).c_str(), theirs ? figure(*theirs).c_str() : "-",
                ratio.c_str(), target);
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    auto work = std::filesystem::temp_directory_path() / ("quillstack-bench-capture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);

    Figures mine = run_quillstack(options, work);
    std::optional<Figures> theirs = run_copyq(options, work);
    // The idle figures were already printed while each recorder ran, and the table would have
    // nothing to show.
    if (options.idle_only) {
        std::filesystem::remove_all(work);
        return 0;
    }
    // Applies `pick` to CopyQ's figures, or gives nothing when there are none, so that each row
    // can be written once for both cases.
    auto other = [&](auto pick) -> std::optional<double> {
        if (!theirs) return std::nullopt;
        return pick(*theirs);
    };

    std::printf("\n%-44s %10s %10s %8s\n", "figure (ms, or copies kept of 20)", "quillstack", "copyq", "ratio");
    row("copies seconds apart: copy to first read, median", percentile(mine.idle.first_read_ms, 50),
        other([](const Figures& f) { return percentile(f.idle.first_read_ms, 50); }), "target <= 5");
    row("copies seconds apart: copy to first read, p95", percentile(mine.idle.first_read_ms, 95),
        other([](const Figures& f) { return percentile(f.idle.first_read_ms, 95); }), "");
    // CopyQ's column is empty in the rows about storing, as its commits are not watched.
    row("copies seconds apart: copy to stored, median", percentile(mine.idle.stored_ms, 50), std::nullopt,
        "target <= 12");
    row("copies seconds apart: copy to stored, p95", percentile(mine.idle.stored_ms, 95), std::nullopt, "");
    row("copies 150-300 ms apart: copy to first read, median", percentile(mine.fast.first_read_ms, 50),
        other([](const Figures& f) { return percentile(f.fast.first_read_ms, 50); }), "");
    row("copies 150-300 ms apart: copy to stored, median", percentile(mine.fast.stored_ms, 50), std::nullopt,
        "target <= 12");
    row("copies 150-300 ms apart: copy to stored, p95", percentile(mine.fast.stored_ms, 95), std::nullopt,
        "target <= 25");
    row("burst of 20 copies 30 ms apart: kept", mine.burst30.first,
        other([](const Figures& f) { return static_cast<double>(f.burst30.first); }), "target 20");
    row("burst of 20 copies 10 ms apart: kept", mine.burst10.first,
        other([](const Figures& f) { return static_cast<double>(f.burst10.first); }), "target >= 18");
    // Covers Quillstack's two bursts and only the copies that were kept; a burst with none kept
    // counts as ordered.
    std::printf("kept copies in the order they were made     %s\n",
                mine.burst30.second && mine.burst10.second ? "yes" : "NO");
    // Tells how many samples the store figures above rest on: with the default of 20 copies, a
    // full score is 20 of 20 and 40 of 40.
    std::printf("stored copies: %zu of %d seconds apart, %zu of %d fast\n", mine.idle.stored_ms.size(), options.copies,
                mine.fast.stored_ms.size(), options.copies * 2);
    std::filesystem::remove_all(work);
    return 0;
}
