/*
 * Starts the threads that take a copy from the clipboard to the history, and ends them in order.
 * Copies pass through a channel from the clipboard thread to the save worker, which holds sending
 * ends to the preview and recognition workers. Threads start from the receiving end of this chain
 * and stop from its source, because a worker ends when the channel it receives from closes. Each
 * thread has its own connection to the history, and the texts for the user meet in one status
 * channel whose receiver the pipeline keeps.
 */
#include "capture/pipeline.h"

#include <system_error>

#include "capture/capture_poll.h"
#include "capture/save_worker.h"
#include "capture/status_texts.h"
#include "core/thread.h"
#include "store/database.h"
#include "store/integrity.h"

namespace quill::capture {
namespace {

constexpr TextPair kNoWorkerThread{"Couldn’t start a background thread.", "Не вдалося запустити фоновий потік."};
constexpr TextPair kNoWakeUp{"Couldn’t wake the file preview worker.", "Не вдалося запустити обробку файлів."};

// Runs `worker` on a named thread; the worker, with its connection and channel ends,
// goes away as soon as its run ends, so that the threads after it see their channels close.
template <class Worker, class Run>
Result<std::jthread> spawn_worker(const char* name, std::unique_ptr<Worker> worker, Run run) {
    // Shared with the closure so that the thread can let go of the worker when its run ends. If no
    // thread can be started, the worker is destroyed on the way out, along with its channel ends.
    std::shared_ptr<Worker> shared(std::move(worker));
    try {
        return spawn_named(name, [shared, run](std::stop_token stop) mutable {
            run(*shared, stop);
            shared.reset();
        });
    } catch (const std::system_error& error) {
        return fail(Error(kNoWorkerThread, Error::os(error.code().value(), name)));
    }
}

}  // namespace

Result<std::unique_ptr<CapturePipeline>> CapturePipeline::start(const std::filesystem::path& data_folder,
                                                                PipelinePlatform platform) {
    // Declared before the channel ends below, so an early return destroys it last. The local
    // senders are gone by then, and the joins in stop() do not wait on a channel this function
    // still holds open.
    std::unique_ptr<CapturePipeline> pipeline(new CapturePipeline());
    pipeline->platform_ = std::move(platform);
    // The workers get plain pointers to these services, so the pipeline must outlive their
    // threads; its destructor joins them first.
    PipelinePlatform& services = pipeline->platform_;
    if (!services.clock) services.clock = &system_clock();
    // Read before the slower steps, so that a copy made while the threads are starting counts as
    // new.
    std::int64_t last_seen_change = services.clipboard_reader->selection_serial();

    // Opened here and not on the worker's thread, so that a failure comes back from start().
    auto preview_history = store::open_history(data_folder);
    if (!preview_history) return fail(preview_history.error());
    auto [wake_up_sender, wake_up_receiver] = Channel<PreviewWakeUp>::make(kPreviewWakeUpCapacity);
    // Previews left pending by an earlier run are made at once.
    if (wake_up_sender.try_send(PreviewWakeUp{}) != Channel<PreviewWakeUp>::SendResult::Sent) return fail(kNoWakeUp);
    // This copy keeps the preview channel open until stop() clears it.
    pipeline->preview_wake_up_ = wake_up_sender;
    auto previews =
        spawn_worker("quillstack-previews",
                     std::make_unique<PreviewWorker>(
                         std::move(*preview_history),
                         FilePreviewServices{services.images.get(), services.videos.get(), services.files.get()},
                         std::move(wake_up_receiver)),
                     [](PreviewWorker& worker, std::stop_token) { worker.run(); });
    if (!previews) return fail(previews.error());
    pipeline->previews_ = std::move(*previews);

    auto vision_history = store::open_history(data_folder);
    if (!vision_history) return fail(vision_history.error());
    auto [status_sender, status_receiver] = Channel<std::string>::make(kStatusCapacity);
    // Copied now, because the original is moved into the clipboard thread's poll before the check
    // starts.
    StatusSender check_status = status_sender;
    pipeline->status_ = std::move(status_receiver);
    auto [recognition_sender, recognition_receiver] = Channel<std::int64_t>::make(kRecognitionCapacity);
    pipeline->recognition_ = recognition_sender;
    auto vision =
        spawn_worker("quillstack-vision",
                     std::make_unique<RecognitionWorker>(
                         std::move(*vision_history),
                         RecognitionWorker::Services{services.images.get(), services.recognizer.get(), services.clock},
                         std::move(recognition_receiver), status_sender),
                     [](RecognitionWorker& worker, std::stop_token) { worker.run(); });
    if (!vision) return fail(vision.error());
    pipeline->vision_ = std::move(*vision);

    auto save_history = store::open_history(data_folder);
    if (!save_history) return fail(save_history.error());
    auto [copy_sender, copy_receiver] = Channel<CapturedCopy>::make(kCaptureCapacity);
    auto history = spawn_worker(
        "quillstack-history",
        std::make_unique<SaveWorker>(
            std::move(*save_history),
            SaveWorker::Services{services.images.get(), services.clock, services.remove_stale_drag_files},
            std::move(copy_receiver), status_sender, std::move(wake_up_sender), std::move(recognition_sender)),
        [](SaveWorker& worker, std::stop_token) { worker.run(); });
    if (!history) return fail(history.error());
    pipeline->history_ = std::move(*history);

    auto capture_history = store::open_history(data_folder);
    if (!capture_history) return fail(capture_history.error());
    auto clipboard = spawn_worker(
        "quillstack-clipboard",
        std::make_unique<CapturePoll>(std::move(*capture_history),
                                      CapturePoll::Services{services.clipboard_reader.get(), services.window_tracker.get(),
                                                            services.clock, services.remove_stale_drag_files},
                                      last_seen_change, std::move(copy_sender), std::move(status_sender)),
        [lost = services.capture_lost](CapturePoll& poll, std::stop_token stop) {
            // After a stop request run() returns nothing, so the callback hears only of a
            // clipboard that can no longer be read. It is called on the clipboard thread and must
            // not call stop(), which would join that same thread.
            if (auto why = poll.run(stop); why && lost) lost(*why);
        });
    if (!clipboard) return fail(clipboard.error());
    pipeline->clipboard_ = std::move(*clipboard);

    // Damage in the middle of the file would otherwise go unnoticed while copies are written
    // around it. Once, after the others have started, so that nothing waits for it.
    try {
        pipeline->check_ =
            spawn_named("quillstack-check", [data_folder, status = std::move(check_status)](std::stop_token) {
                auto checked = store::open_history(data_folder);
                if (!checked) return;  // the other threads have their own connections and say so
                auto found = store::check_integrity(*checked, store::IntegrityCheck::Quick);
                // Only damage that was found is reported: a check that itself fails stays silent,
                // and a message the channel does not take is dropped.
                if (found && !found->empty()) (void)status.try_send(std::string(kHistoryDamaged.get()));
            });
    } catch (const std::system_error& error) {
        return fail(Error(kNoWorkerThread, Error::os(error.code().value(), "quillstack-check")));
    }
    return pipeline;
}

// A thread that never started or was already joined is not joinable, so this also serves a
// half-started pipeline and a second call.
void CapturePipeline::stop() {
    // Each thread's end closes the channel of the next one.
    if (clipboard_.joinable()) {
        // The one thread that needs a stop request. It hands over its waiting copies before it
        // ends, and must be joined first because the save worker runs until the copy channel
        // closes.
        clipboard_.request_stop();
        clipboard_.join();
    }
    if (history_.joinable()) history_.join();
    // The pipeline's own senders must go before the two joins below: while either is held, its
    // channel stays open and the worker behind it goes on waiting.
    preview_wake_up_ = {};
    recognition_ = {};
    if (previews_.joinable()) previews_.join();
    if (vision_.joinable()) vision_.join();
    // The check ignores stop requests, so this waits until it has finished.
    if (check_.joinable()) check_.join();
}

// Also runs when start() fails part-way, ending the threads it had already started.
CapturePipeline::~CapturePipeline() { stop(); }

}  // namespace quill::capture
