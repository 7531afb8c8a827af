#include "app/recorder.h"

#include <cstdlib>
#include <ostream>
#include <system_error>
#include <thread>

#include "capture/pipeline.h"
#include "core/thread.h"
#include "platform/x11/clipboard_reader.h"
#include "platform/x11/ffmpeg_video_frames.h"
#include "platform/x11/frontmost_app.h"
#include "platform/x11/local_file_checks.h"
#include "platform/x11/tesseract_recognizer.h"
#include "platform/x11/vips_image_codec.h"
#include "store/limits.h"
#include "store/preferences.h"

namespace quill::app {
namespace {

Result<capture::PipelinePlatform> desktop_platform() {
    auto clipboard = platform::x11::ClipboardReader::open();
    if (!clipboard) return fail(clipboard.error());
    capture::PipelinePlatform services;
    services.pasteboard = std::move(*clipboard);
    services.workspace = std::make_unique<platform::x11::X11Workspace>();
    services.images = std::make_unique<platform::x11::VipsImageCodec>();
    services.videos = std::make_unique<platform::x11::FfmpegVideoFrames>();
    services.files = std::make_unique<platform::x11::LocalFileChecks>();
    services.recognizer = std::make_unique<platform::x11::TesseractRecognizer>();
    return services;
}

}  // namespace

sigset_t block_stop_signals() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    return stop_signals;
}

void wait_for_stop(const sigset_t& stop_signals) {
    int received = 0;
    while (received != SIGINT && received != SIGTERM) sigwait(&stop_signals, &received);
}

bool has_x11_display() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

Result<> record_clipboard(const std::filesystem::path& data_folder, store::Connection& history,
                          std::ostream& status_out, const sigset_t& stop_signals, std::string_view started_line) {
    auto preferences = store::load_preferences(history);
    if (!preferences) return fail(preferences.error());
    if (auto pruned = store::prune(history, *preferences, system_clock().now_ms()); !pruned)
        return fail(pruned.error());

    auto services = desktop_platform();
    if (!services) return fail(services.error());
    // The pipeline reads the clipboard's change count first: what is on it now is never captured.
    auto pipeline = capture::CapturePipeline::start(data_folder, std::move(*services));
    if (!pipeline) return fail(pipeline.error());
    if (!started_line.empty()) status_out << started_line << std::endl;

    // A thread of its own prints the texts, so the idle process never wakes to look for them;
    // the texts end once the workers have.
    auto& status = (*pipeline)->status();
    std::jthread printer;
    try {
        printer = spawn_named("quillstack-status", [&status, &status_out](std::stop_token) {
            while (auto text = status.receive()) status_out << *text << std::endl;
        });
    } catch (const std::system_error& error) {
        (*pipeline)->stop();
        return fail(Error::os(error.code().value(), "quillstack-status"));
    }
    wait_for_stop(stop_signals);
    (*pipeline)->stop();
    printer.join();
    return {};
}

}  // namespace quill::app
