#pragma once

// What the desktop benchmarks need to start a program and look at it from outside.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quill::bench {

[[noreturn]] void die(const std::string& program, const std::string& why);

// One command-line option: "--name VALUE", or a flag that takes none (then `set` gets "").
struct Option {
    std::string_view name;
    std::function<void(const std::string& value)> set;
    bool takes_value = true;
};
// Hands each option of the command line to its setter; dies on an unknown option or a
// missing value.
void parse_options(const std::string& program, int argc, char** argv, std::initializer_list<Option> options);

// Starts argv[0] (looked up on PATH when it has no slash) with standard error in `err_file` and
// standard output in `out_file`, each /dev/null when not given.
pid_t spawn(const std::vector<std::string>& argv, const std::string& err_file, const std::string& out_file = {});
std::string slurp(const std::filesystem::path& path);
// User and system processor time of the process so far.
double cpu_seconds(pid_t pid);
// What the threads of a process have done so far: processor time in nanoseconds (the scheduler's
// count, finer than the clock ticks of cpu_seconds) and context switches, voluntary and not,
// per thread ("name tid") and in all.
struct Activity {
    std::uint64_t cpu_ns = 0;
    std::uint64_t switches = 0;
    std::map<std::string, std::uint64_t> thread_switches;
};
Activity activity(pid_t pid);
// Prints, for an idle span of `seconds` between two looks, the wake-ups per second and the
// processor time, and which threads woke.
// `earlier`, when given, is the figure of the build before the event waits, printed beside.
void print_idle(const char* label, const Activity& before, const Activity& after, double seconds,
                const char* earlier = nullptr);
// A field of /proc/PID/status, such as "VmRSS".
std::string status_field(pid_t pid, const std::string& name);
// Nearest rank; NaN for no values.
double percentile(std::vector<double> values, double p);

}  // namespace quill::bench
