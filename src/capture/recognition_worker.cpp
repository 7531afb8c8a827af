/*
 * Takes clip ids from a channel and stores the text found in each clip's image. run() waits for a
 * request, handle() turns the outcome into a status text, and recognize() does the work from
 * payload to stored text. The time of the last recognition is the state shared between them: it
 * decides whether the next wait has a limit, after which the recogniser is released.
 */
#include "capture/recognition_worker.h"

#include "capture/status_texts.h"
#include "clip/vocabulary.h"
#include "core/unicode.h"
#include "store/recognized_text.h"
#include "store/records.h"

namespace quill::capture {
TextPair request_recognition(const RecognitionSender& requests, std::int64_t clip_id) {
    // Sent means only that the request is queued; its result arrives later on the status channel.
    // A closed channel gives the failure text.
    switch (requests.try_send(clip_id)) {
        case Channel<std::int64_t>::SendResult::Sent: return kRecognizing;
        case Channel<std::int64_t>::SendResult::Full: return kRecognitionBusy;
        case Channel<std::int64_t>::SendResult::Closed: break;
    }
    return kRecognitionFailed;
}

RecognitionWorker::RecognitionWorker(store::Connection history, Services services, RecognitionReceiver requests,
                                     StatusSender status)
    : history_(std::move(history)), services_(services), requests_(std::move(requests)), status_(std::move(status)) {}

void RecognitionWorker::run() {
    for (;;) {
        auto quiet = release_when_quiet();
        auto clip_id = quiet ? requests_.receive_for(*quiet) : requests_.receive();
        if (clip_id) {
            // An empty result means either that the wait timed out or that the channel closed;
            // finished() tells them apart. After a timeout the next pass releases the recogniser
            // and then waits without a limit.
            handle(*clip_id);
        } else if (requests_.finished()) {
            return;
        }
    }
}

std::optional<std::chrono::milliseconds> RecognitionWorker::release_when_quiet() {
    if (!last_used_) return std::nullopt;
    auto quiet_for = services_.clock->monotonic() - *last_used_;
    // Used 20 seconds ago, the recogniser has 40 seconds left. Rounding up turns a remainder of
    // 0.4 ms into 1 ms, not into a zero wait that would make the loop spin.
    if (quiet_for < kRecognizerQuietTime)
        return std::chrono::ceil<std::chrono::milliseconds>(kRecognizerQuietTime - quiet_for);
    services_.recognizer->release();
    last_used_.reset();
    return std::nullopt;
}

void RecognitionWorker::handle(std::int64_t clip_id) {
    // The status text does not carry the detailed error from recognize(). A clip that already has
    // its text counts as a success.
    TextPair report = recognize(clip_id) ? kTextRecognized : kRecognitionFailed;
    (void)status_.try_send(std::string(report.get()));
}

Result<> RecognitionWorker::recognize(std::int64_t clip_id) {
    // A clip already recognised needs nothing more; a missing one fails below, at its payload.
    auto recognized = store::has_recognized_text(history_, clip_id);
    if (!recognized) return fail(recognized.error());
    if (*recognized) return {};

    auto content = store::read_payload(history_, clip_id);
    if (!content) return fail(Error(kSelectImage, content.error()));
    const Representation* image = clip::first_image(*content);
    if (!image) return fail(kSelectImage);
    auto picture = services_.images->thumbnail_picture(image->data, kRecognitionPixels);
    if (!picture) return fail(kImageUnreadable);
    auto lines = services_.recognizer->recognize(*picture);
    // Noted before the result is checked, so that a failed recognition also starts the quiet
    // minute and the recogniser is still released.
    last_used_ = services_.clock->monotonic();
    if (!lines) return fail(Error(kRecognizerFailed, lines.error()));

    std::string text;
    // Empty lines are skipped and the break goes before a line, not after it: "a", "", "b" becomes
    // two lines with no trailing break.
    for (const std::string& line : *lines) {
        if (line.empty()) continue;
        if (!text.empty()) text += '\n';
        text += line;
    }
    if (text.empty()) return fail(kNoTextFound);
    // The limit counts characters, not bytes, and includes the line breaks added above.
    text = std::string(unicode::prefix_chars(text, kRecognizedTextMaxChars));
    auto stored = store::attach_recognized_text(history_, clip_id, text, services_.clock->now_ms());
    if (!stored) return fail(stored.error());
    switch (*stored) {
        case store::RecognizedTextOutcome::Stored: return {};
        case store::RecognizedTextOutcome::NoSpace: return fail(kNoSpaceForText);
        // The clip can disappear while its image is being recognised, so this outcome is possible
        // even though the payload was read earlier.
        case store::RecognizedTextOutcome::ClipGone: return fail(kSelectImage);
    }
    return fail(kSelectImage);
}

}  // namespace quill::capture
