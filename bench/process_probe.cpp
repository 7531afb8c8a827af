/*
 * Starts programs for the benchmarks, samples them through /proc and turns the samples into
 * printed figures. `spawn` returns a pid, which the sampling functions take; they read /proc
 * afresh on each call and keep nothing between calls. The counters run from the start of the
 * process or thread, so an interval is measured by taking two `Activity` snapshots and giving both
 * to `print_idle`, which works on their differences.
 */
#include "process_probe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace quill::bench {

void die(const std::string& program, const std::string& why) {
    std::cerr << program << ": " << why << '\n';
    std::exit(1);
}

// Setters run as their options are met, so those before a faulty argument have already run when
// the program ends. An option given twice calls its setter twice.
void parse_options(const std::string& program, int argc, char** argv, std::initializer_list<Option> options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const Option* option = nullptr;
        for (const Option& candidate : options)
            if (candidate.name == arg) option = &candidate;
        if (option == nullptr) die(program, "unknown option " + arg);
        if (!option->takes_value) {
            option->set("");
            continue;
        }
        if (i + 1 >= argc) die(program, "missing value for " + arg);
        // The next argument is taken as the value whatever it looks like, even if it starts with
        // dashes.
        option->set(argv[++i]);
    }
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& err_file, const std::string& out_file) {
    // What is still buffered would be written twice, once by the child.
    std::fflush(nullptr);
    // The parent gets a pid even if the program cannot be started: the child then exits with 127,
    // which shows only when the caller waits for it. Reaping the child is left to the caller.
    pid_t pid = ::fork();
    if (pid < 0) die("bench", "fork failed");
    if (pid == 0) {
        // These pointers refer to the strings in `argv`, which stay alive until the exec replaces
        // the process. The list has to end with a null pointer.
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::freopen(err_file.empty() ? "/dev/null" : err_file.c_str(), "w", stderr);
        std::freopen(out_file.empty() ? "/dev/null" : out_file.c_str(), "w", stdout);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Reads to the end of the stream instead of asking for the size first, because files in /proc
// report a size of 0. A file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

double cpu_seconds(pid_t pid) {
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    // Fields after the command name, which may hold blanks, start after the last ')'.
    auto close = stat.rfind(')');
    // Skips the parenthesis and the blank after it. In "42 (a b) S 1 ..." the first value is then
    // "S", field 3, which puts field 14 at index 14 - 3 = 11.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    std::vector<std::string> values;
    while (fields >> field) values.push_back(field);
    // utime and stime are fields 14 and 15; the state (field 3) is values[0].
    double ticks = std::stod(values.at(11)) + std::stod(values.at(12));
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

Activity activity(pid_t pid) {
    Activity out;
    std::error_code error;
    // Covers the threads that exist at the moment of the call. With the error code, a process that
    // is gone gives zeros instead of an exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::istringstream schedstat(slurp(task.path() / "schedstat"));
        // The first number in schedstat is the time spent running, in nanoseconds.
        std::uint64_t ns = 0;
        schedstat >> ns;
        out.cpu_ns += ns;
        std::istringstream status(slurp(task.path() / "status"));
        std::uint64_t switches = 0;
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                switches += std::stoull(line.substr(line.find(':') + 1));
        std::string name = slurp(task.path() / "comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        // The thread id is part of the key because threads of one process often share a name.
        out.thread_switches[name + " " + task.path().filename().string()] = switches;
        out.switches += switches;
    }
    return out;
}

void print_idle(const char* label, const Activity& before, const Activity& after, double seconds, const char* earlier) {
    // 12 switches over 60 s make 0.2 wake-ups per second.
    double wakeups = static_cast<double>(after.switches - before.switches) / seconds;
    // Nanoseconds become seconds, then a share of the span: 6,000,000 ns over 60 s is 0.01 %.
    double cpu = 100.0 * static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e9 / seconds;
    std::printf(
        "%-34s idle over %.0f s: %.3f wake-ups/s (target <= 0.2), processor %.4f %% of one core (target <= 0.02)\n",
        label, seconds, wakeups, cpu);
    std::string woke;
    for (const auto& [thread, count] : after.thread_switches) {
        auto at_start = before.thread_switches.find(thread);
        // A thread started between the two snapshots has no earlier count, so all its switches
        // belong to the span.
        std::uint64_t delta = count - (at_start == before.thread_switches.end() ? 0 : at_start->second);
        if (delta > 0) woke += "  " + thread + ": " + std::to_string(delta);
    }
    std::printf("%-34s threads that woke:%s\n", "", woke.empty() ? "  none" : woke.c_str());
    if (earlier != nullptr) std::printf("%-34s before the event waits: %s\n", "", earlier);
}

std::string status_field(pid_t pid, const std::string& name) {
    std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) {
            // Drops the name, the colon and the padding, so "VmRSS:\t  1234 kB" gives "1234 kB"
            // with its unit. The colon in the comparison keeps a name from matching a longer field
            // that begins with it.
            auto value = line.substr(name.size() + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    return "?";
}

double percentile(std::vector<double> values, double p) {
    // Has to come before the clamp below, whose bounds would be 1 and 0 for an empty list.
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    // Nearest rank.
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    // For 20 values, p = 95 gives rank 19, the 19th smallest at index 18. The clamp lifts the rank
    // 0 of p = 0 to the smallest value.
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace quill::bench
