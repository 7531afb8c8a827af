#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/capture_poll.h"
#include "core/channel.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/text.h"
#include "platform/images.h"
#include "store/sqlite.h"

namespace quill::capture {

using RecognitionSender = Channel<std::int64_t>::Sender;
using RecognitionReceiver = Channel<std::int64_t>::Receiver;

inline constexpr int kRecognitionPixels = 1'800;
inline constexpr std::size_t kRecognizedTextMaxChars = 32'000;
// After this long without a request the recogniser lets its models go (tens of MiB); the
// next image loads them again.
inline constexpr std::chrono::seconds kRecognizerQuietTime{60};

// Asks for the text of an image clip without waiting; the answer is the status text to
// show: busy when two requests already wait, else that recognition is under way.
TextPair request_recognition(const RecognitionSender& requests, std::int64_t clip_id);

// The "quillstack-vision" thread: recognises the text in an image clip, stores it once,
// makes it searchable and charges it to the clip's cost.
class RecognitionWorker {
public:
    struct Services {
        platform::ImageCodec* images = nullptr;
        platform::TextRecognizer* recognizer = nullptr;
        Clock* clock = nullptr;
    };

    RecognitionWorker(store::Connection history, Services services, RecognitionReceiver requests, StatusSender status);

    // Until the request channel closes; lets the recogniser's models go after a quiet minute.
    void run();
    // One request, reported on the status channel.
    void handle(std::int64_t clip_id);
    // One request; the error says why it failed.
    Result<> recognize(std::int64_t clip_id);
    // Lets the models go when the recogniser was used and nothing came for a quiet minute;
    // otherwise how long until that minute is over.
    std::optional<std::chrono::milliseconds> release_when_quiet();

private:
    store::Connection history_;
    Services services_;
    RecognitionReceiver requests_;
    StatusSender status_;
    // When the recogniser last worked, while it holds its models.
    std::optional<std::chrono::steady_clock::time_point> last_used_;
};

}  // namespace quill::capture
