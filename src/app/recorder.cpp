#include "app/recorder.h"

#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>

#include "capture/pipeline.h"
#include "core/thread.h"
#include "drag/drag_folder.h"
#include "store/limits.h"
#include "store/preferences.h"

namespace quill::app {

StopSignals::StopSignals() {
    sigemptyset(&stop_);
    sigaddset(&stop_, SIGINT);
    sigaddset(&stop_, SIGTERM);
    // Saves the earlier mask as it blocks, so the destructor restores exactly what the thread had.
    pthread_sigmask(SIG_BLOCK, &stop_, &previous_);
}

StopSignals::~StopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void wait_for_stop(const sigset_t& stop_signals) {
    int received = 0;
    while (received != SIGINT && received != SIGTERM) sigwait(&stop_signals, &received);
}

Result<std::unique_ptr<capture::CapturePipeline>> start_capture(const std::filesystem::path& data_folder,
                                                                platform::CaptureServices services,
                                                                std::function<void(const Error&)> capture_lost) {
    capture::PipelinePlatform platform;
    platform.clipboard_reader = std::move(services.clipboard_reader);
    platform.window_tracker = std::move(services.window_tracker);
    platform.images = std::move(services.images);
    platform.videos = std::move(services.videos);
    platform.files = std::move(services.files);
    platform.recognizer = std::move(services.recognizer);
    platform.capture_lost = std::move(capture_lost);
    platform.remove_stale_drag_files = [] { drag::remove_stale_drag_files(); };
    return capture::CapturePipeline::start(data_folder, std::move(platform));
}

Result<> record_clipboard(const std::filesystem::path& data_folder, store::Connection& history,
                          platform::CaptureServices services, std::ostream& status_out, const sigset_t& stop_signals,
                          std::string_view started_line) {
    auto preferences = store::load_preferences(history);
    if (!preferences) return fail(preferences.error());
    // A failure here returns before any capture thread exists, so nothing has to be stopped.
    if (auto pruned = store::prune(history, *preferences, system_clock().now_ms()); !pruned)
        return fail(pruned.error());

    // The capture thread wakes this one with a stop signal of its own, the why kept beside it.
    std::mutex lost_mutex;
    std::optional<Error> lost;
    // Taken here because inside the callback pthread_self() would name the capture thread.
    pthread_t waiting = pthread_self();
    auto pipeline = start_capture(data_folder, std::move(services), [&lost_mutex, &lost, waiting](const Error& why) {
        {
            // The reason is stored before the signal goes out, so it is there when the waiting
            // thread wakes.
            std::lock_guard lock(lost_mutex);
            lost = why;
        }
        // While SIGTERM is blocked in the waiting thread it stays pending, so a loss before
        // sigwait begins still ends the wait.
        pthread_kill(waiting, SIGTERM);
    });
    if (!pipeline) return fail(pipeline.error());
    if (!started_line.empty()) status_out << started_line << std::endl;

    // A thread of its own prints the texts, so the idle process never wakes to look for them;
    // the texts end once the workers have.
    auto& status = (*pipeline)->status();
    std::jthread printer;
    try {
        // The thread holds references to the pipeline's status and the stream, so it has to end
        // before either goes.
        printer = spawn_named("quillstack-status", [&status, &status_out](std::stop_token) {
            while (auto text = status.receive()) status_out << *text << std::endl;
        });
    } catch (const std::system_error& error) {
        (*pipeline)->stop();
        return fail(Error::os(error.code().value(), "quillstack-status"));
    }
    wait_for_stop(stop_signals);
    // The workers still save what was captured; a second signal does not wait for them.
    pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
    (*pipeline)->stop();
    // Comes after stop(): receive() returns nothing only once the workers have ended, and joining
    // earlier would wait on a running pipeline.
    printer.join();
    std::lock_guard lock(lost_mutex);
    // Empty after an ordinary stop signal, which therefore counts as success.
    if (lost) return fail(*lost);
    return {};
}

}  // namespace quill::app
