#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "capture/captured_copy.h"
#include "capture/preview_worker.h"
#include "capture/recognition_worker.h"
#include "core/channel.h"
#include "core/clock.h"
#include "core/error.h"
#include "platform/images.h"
#include "platform/clipboard_reader.h"

namespace quill::capture {

inline constexpr std::size_t kCaptureCapacity = 2;
inline constexpr std::size_t kStatusCapacity = 8;
inline constexpr std::size_t kPreviewWakeUpCapacity = 1;
inline constexpr std::size_t kRecognitionCapacity = 2;

// The platform objects the four threads work with; the pipeline owns them.
struct PipelinePlatform {
    // Used only on the capture thread once the pipeline runs.
    std::unique_ptr<platform::ClipboardReader> clipboard_reader;
    std::unique_ptr<platform::WindowTracker> window_tracker;
    // Shared by the save, preview and recognition threads.
    std::unique_ptr<platform::ImageCodec> images;
    std::unique_ptr<platform::VideoFrames> videos;
    std::unique_ptr<platform::FileChecks> files;
    std::unique_ptr<platform::TextRecognizer> recognizer;
    Clock* clock = nullptr;
    // Run at start and with every pruning: the drag folder's cleanup, which the recorder gives.
    std::function<void()> remove_stale_drag_files;
    // Called on the capture thread when the clipboard can no longer be read; the capture has ended.
    std::function<void(const Error&)> capture_lost;
};

// The capture's four threads, each with its own history connection, and the channels
// between them: "quillstack-previews", "quillstack-vision", "quillstack-history" and
// "quillstack-clipboard", started in that order; then "quillstack-check", which reads the
// whole history file once and reports damage on the status channel.
class CapturePipeline {
public:
    // Reads the clipboard's change count before anything starts, so that what is on the
    // clipboard now is never captured; then opens the connections and starts the threads.
    static Result<std::unique_ptr<CapturePipeline>> start(const std::filesystem::path& data_folder,
                                                          PipelinePlatform platform);

    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // Texts for the user from the background threads, already in the current language.
    Channel<std::string>::Receiver& status() { return status_; }
    // For the Recognize Text action (see request_recognition).
    const RecognitionSender& recognition() const { return recognition_; }
    // For waking the preview worker after a settings change.
    const PreviewWakeUpSender& preview_wake_up() const { return preview_wake_up_; }

    // Stops capturing, lets the save worker store what was captured, then ends the
    // other workers. Senders taken from recognition() must be gone by then.
    void stop();

private:
    CapturePipeline() = default;

    PipelinePlatform platform_;
    Channel<std::string>::Receiver status_;
    RecognitionSender recognition_;
    PreviewWakeUpSender preview_wake_up_;
    std::jthread previews_;
    std::jthread vision_;
    std::jthread history_;
    std::jthread clipboard_;
    std::jthread check_;
};

}  // namespace quill::capture
