#include <signal.h>

#include <cstdlib>
#include <ostream>
#include <system_error>

#include "capture/pipeline.h"
#include "cli/command.h"
#include "core/thread.h"
#include "main/instance_lock.h"
#include "platform/x11/clipboard_reader.h"
#include "platform/x11/ffmpeg_video_frames.h"
#include "platform/x11/frontmost_app.h"
#include "platform/x11/local_file_checks.h"
#include "platform/x11/tesseract_recognizer.h"
#include "platform/x11/vips_image_codec.h"
#include "store/database.h"
#include "store/limits.h"
#include "store/preferences.h"

namespace quill::cli {
namespace {

bool has_x11_display() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

Result<capture::PipelinePlatform> desktop_platform() {
    auto clipboard = platform::x11::ClipboardReader::open();
    if (!clipboard) return fail(clipboard.error());
    capture::PipelinePlatform platform;
    platform.pasteboard = std::move(*clipboard);
    platform.workspace = std::make_unique<platform::x11::X11Workspace>();
    platform.images = std::make_unique<platform::x11::VipsImageCodec>();
    platform.videos = std::make_unique<platform::x11::FfmpegVideoFrames>();
    platform.files = std::make_unique<platform::x11::LocalFileChecks>();
    platform.recognizer = std::make_unique<platform::x11::TesseractRecognizer>();
    return platform;
}

Result<> run_watch(Context& context, std::span<const std::string> arguments) {
    if (!arguments.empty()) return fail(usage_error("watch takes no arguments"));
    if (!has_x11_display()) return fail(Error::plain("watch needs an X11 desktop, and DISPLAY is not set"));

    // Blocked before any thread starts, so that every thread inherits the mask and only
    // the wait below takes the signals.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    const auto& folder = context.data_folder();
    if (auto made = store::create_private_folder(folder); !made) return fail(made.error());
    // The application and this command never record into the same history at once.
    auto lock = startup::InstanceLock::acquire(folder, startup::InstanceLock::Mode::Once, system_clock());
    if (!lock) return fail(lock.error());

    auto history = context.history();
    if (!history) return fail(history.error());
    auto preferences = store::load_preferences(**history);
    if (!preferences) return fail(preferences.error());
    if (auto pruned = store::prune(**history, *preferences, system_clock().now_ms()); !pruned)
        return fail(pruned.error());

    auto platform = desktop_platform();
    if (!platform) return fail(platform.error());
    auto pipeline = capture::CapturePipeline::start(folder, std::move(*platform));
    if (!pipeline) return fail(pipeline.error());
    context.err() << "Recording the clipboard into " << folder.string() << "; stop with Ctrl+C." << std::endl;

    // Status texts are printed as they come; the texts end once the workers have.
    std::ostream& err = context.err();
    auto& status = (*pipeline)->status();
    std::jthread printer;
    try {
        printer = spawn_named("quillstack-status", [&status, &err](std::stop_token) {
            while (auto text = status.receive()) err << *text << std::endl;
        });
    } catch (const std::system_error& error) {
        return fail(Error::os(error.code().value(), "quillstack-status"));
    }
    int received = 0;
    while (received != SIGINT && received != SIGTERM) sigwait(&stop_signals, &received);
    (*pipeline)->stop();
    printer.join();
    return {};
}

constexpr Command kCommands[] = {
    {"watch", "", run_watch},
};

}  // namespace

std::span<const Command> watch_commands() { return kCommands; }

}  // namespace quill::cli
