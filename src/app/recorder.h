#pragma once

#include <signal.h>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string_view>

#include "capture/pipeline.h"
#include "core/error.h"
#include "platform/capture_services.h"
#include "store/sqlite.h"

namespace quill::app {

// Blocks SIGINT and SIGTERM for the calling thread and every thread it starts afterwards, so
// that only wait_for_stop() receives them, until the object goes: then the thread's earlier
// mask returns, so that what comes after a failed start (an alert) still ends on SIGTERM.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    const sigset_t& set() const { return stop_; }

private:
    sigset_t stop_;
    sigset_t previous_;
};

void wait_for_stop(const sigset_t& stop_signals);

// Starts the capture's four threads on the desktop's services. The pipeline reads the
// clipboard's change count first: what is on the clipboard now is never captured.
// `capture_lost` is called on the capture thread when the clipboard can no longer be read.
Result<std::unique_ptr<capture::CapturePipeline>> start_capture(const std::filesystem::path& data_folder,
                                                                platform::CaptureServices services,
                                                                std::function<void(const Error&)> capture_lost = {});

// Records the desktop's clipboard into the history in `data_folder` until a stop signal, or
// until the clipboard can no longer be read (then fails with why, so that a service manager
// sees it): prunes once with the stored limits (on `history`), starts the capture threads,
// prints `started_line` (when given) once they run, and then their status texts on
// `status_out` as they come. A second stop signal while the threads finish ends the process.
Result<> record_clipboard(const std::filesystem::path& data_folder, store::Connection& history,
                          platform::CaptureServices services, std::ostream& status_out, const sigset_t& stop_signals,
                          std::string_view started_line = {});

}  // namespace quill::app
