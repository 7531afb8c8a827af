#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::test {

// A child process with its own environment; standard output and error go to files.
class Process {
public:
    Process(std::vector<std::string> argv, std::map<std::string, std::optional<std::string>> env_changes,
            std::string input = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The exit status, or nothing when it has not ended within `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void signal(int number);
    int pid() const { return pid_; }
    std::string out() const;
    std::string err() const;

private:
    int pid_ = -1;
    std::optional<int> status_;
    std::string out_path_;
    std::string err_path_;
};

// Runs to completion (at most `timeout`), returning exit status and both outputs.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};
Finished run_process(std::vector<std::string> argv, std::map<std::string, std::optional<std::string>> env_changes,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20), std::string input = {});

// The absolute path of a program on PATH, or nothing when it is not installed.
std::optional<std::string> find_program(std::string_view name);

}  // namespace quill::test
