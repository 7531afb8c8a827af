#pragma once

// What the desktop benchmarks need to start a program and look at it from outside.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quill::bench {

[[noreturn]] void die(const std::string& program, const std::string& why);

// Starts argv[0] with standard output on /dev/null and standard error in `err_file` (when given).
pid_t spawn(const std::vector<std::string>& argv, const std::string& err_file);
std::string slurp(const std::filesystem::path& path);
// User and system processor time of the process so far.
double cpu_seconds(pid_t pid);
// A field of /proc/PID/status, such as "VmRSS".
std::string status_field(pid_t pid, const std::string& name);
// Nearest rank.
double percentile(std::vector<double> values, double p);

}  // namespace quill::bench
