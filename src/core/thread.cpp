/*
 * Names threads and tells the main one apart; the name is set inside the new thread, before its
 * body runs.
 */
#include "core/thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quill {

std::jthread spawn_named(std::string name, std::function<void(std::stop_token)> body) {
    return std::jthread([name = std::move(name), body = std::move(body)](std::stop_token stop) {
        // The kernel limit is 16 bytes with the terminator.
        std::string short_name = name.substr(0, 15);
        pthread_setname_np(pthread_self(), short_name.c_str());
        body(stop);
    });
}

std::string current_thread_name() {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    return buffer;
}

// On Linux the initial thread's id equals the process id, while other threads have ids of their
// own.
bool on_main_thread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

}  // namespace quill
