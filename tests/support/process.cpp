/*
 * Runs a program in a forked child whose standard streams are temporary files, then collects its
 * status and output. The constructor writes the input, forks and execs; wait() polls for the end
 * and keeps the status, which signal() and the destructor consult so that an already reaped
 * process id is not signalled. Since output goes to files rather than pipes, the child does not
 * stall when nobody reads, and out() and err() also work while it runs.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quill::test {
namespace {

// mkstemp fills in the X's within the string itself, so the result names a file that now exists
// and that the caller must unlink.
std::string temp_file(const char* tag) {
    std::string pattern = std::string("/tmp/quillstack-proc-") + tag + "-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    return pattern;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}  // namespace

Process::Process(std::vector<std::string> argv, std::map<std::string, std::optional<std::string>> env_changes,
                 std::string input)
    : out_path_(temp_file("out")), err_path_(temp_file("err")) {
    std::string in_path = temp_file("in");
    {
        std::ofstream in(in_path, std::ios::binary);
        in << input;
    }
    // Opened before the fork: the file is unlinked once the child has it.
    int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw std::runtime_error("cannot open the input file");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A value of nullopt removes the variable; whatever is not named here is inherited from
        // the parent.
        for (auto& [name, value] : env_changes) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        int out = ::open(out_path_.c_str(), O_WRONLY | O_TRUNC);
        int err = ::open(err_path_.c_str(), O_WRONLY | O_TRUNC);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // execv wants a null-terminated array and does no PATH search, so argv[0] must be a path.
        // If the exec fails, the child leaves with 127.
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in);
    ::unlink(in_path.c_str());
}

Process::~Process() {
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // The wait after the kill reaps the child, so no zombie is left behind.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ::unlink(out_path_.c_str());
    ::unlink(err_path_.c_str());
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Death by a signal gives 128 plus its number, so SIGKILL (9) reads as 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        // Tested after waitpid, so a timeout of zero still looks once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Process::signal(int number) {
    if (!status_) ::kill(pid_, number);
}

std::string Process::out() const { return slurp(out_path_); }
std::string Process::err() const { return slurp(err_path_); }

Finished run_process(std::vector<std::string> argv, std::map<std::string, std::optional<std::string>> env_changes,
                     std::chrono::milliseconds timeout, std::string input) {
    Process process(std::move(argv), std::move(env_changes), std::move(input));
    auto status = process.wait(timeout);
    Finished finished;
    // -1 means the time ran out; the outputs hold what was written so far, and the destructor
    // kills the child on return.
    finished.status = status.value_or(-1);
    finished.out = process.out();
    finished.err = process.err();
    return finished;
}

std::optional<std::string> find_program(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view folder = rest.substr(0, colon);
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
        if (folder.empty()) continue;
        std::string candidate = (std::filesystem::path(folder) / name).string();
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace quill::test
