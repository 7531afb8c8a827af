#include "app/controller.h"

#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <iostream>

#include "app/language.h"
#include "capture/pipeline.h"
#include "core/thread.h"
#include "store/database.h"
#include "store/limits.h"
#include "store/preferences.h"

#if QUILLSTACK_X11_DESKTOP
#include "platform/x11/clipboard_reader.h"
#include "platform/x11/ffmpeg_video_frames.h"
#include "platform/x11/frontmost_app.h"
#include "platform/x11/ini_user_defaults.h"
#include "platform/x11/local_file_checks.h"
#include "platform/x11/tesseract_recognizer.h"
#include "platform/x11/vips_image_codec.h"
#endif

namespace quill::app {
namespace {

// The desktop services the capture threads work with.
Result<capture::PipelinePlatform> desktop_platform() {
#if QUILLSTACK_X11_DESKTOP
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
#else
    return fail(Error::plain("This build has no desktop backend"));
#endif
}

}  // namespace

void choose_desktop_language() {
    Environment environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    PreferredLocalization preferred = [&](std::span<const std::string_view> available) {
        return locale_preferred_localization(environment, available);
    };
#if QUILLSTACK_X11_DESKTOP
    if (auto file = platform::x11::defaults_file(environment)) {
        platform::x11::IniUserDefaults defaults(*file);
        choose_startup_language({defaults}, preferred);
        return;
    }
#endif
    set_language(interface_language(LanguageSetting::System, preferred));
}

Result<> start(const StartRequest& request) {
    // Block the stop signals before anything else runs (threads inherit the mask), so
    // that only the wait below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    choose_desktop_language();
    auto history = store::open_history(request.data_folder);
    if (!history) return fail(history.error());
    auto preferences = store::load_preferences(*history);
    if (!preferences) return fail(preferences.error());
    if (auto pruned = store::prune(*history, *preferences, system_clock().now_ms()); !pruned)
        return fail(pruned.error());
    if (request.pasteboard_name) return fail(Error::plain("A named pasteboard is not available on this desktop"));

    // Without a desktop there is no clipboard to record; the process still holds the history.
    std::unique_ptr<capture::CapturePipeline> pipeline;
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        // The pipeline reads the clipboard's change count first: what is on it at launch is never captured.
        auto services = desktop_platform();
        if (!services) return fail(services.error());
        auto started = capture::CapturePipeline::start(request.data_folder, std::move(*services));
        if (!started) return fail(started.error());
        pipeline = std::move(*started);
    } else {
        std::cerr << "No X11 display (DISPLAY is not set): the clipboard is not recorded." << std::endl;
    }

    // Until the panel shows them, status texts go to standard error as they come; they end
    // once the workers have.
    std::jthread printer;
    if (pipeline) {
        auto& status = pipeline->status();
        try {
            printer = spawn_named("quillstack-status", [&status](std::stop_token) {
                while (auto text = status.receive()) std::cerr << *text << std::endl;
            });
        } catch (const std::system_error& error) {
            return fail(Error::os(error.code().value(), "quillstack-status"));
        }
    }
    int received = 0;
    while (received != SIGINT && received != SIGTERM) sigwait(&stop_signals, &received);
    if (pipeline) pipeline->stop();
    if (printer.joinable()) printer.join();
    return {};
}

}  // namespace quill::app
