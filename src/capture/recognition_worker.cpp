#include "capture/recognition_worker.h"

#include "capture/status_texts.h"
#include "clip/vocabulary.h"
#include "core/unicode.h"
#include "store/limits.h"
#include "store/preferences.h"
#include "store/records.h"

namespace quill::capture {
namespace {

constexpr std::string_view kStoredText = "SELECT ocr FROM clips WHERE id=?1";
constexpr std::string_view kPinnedCost = "SELECT coalesce(sum(cost),0) FROM clips WHERE space IS NOT NULL";
constexpr std::string_view kStoreText =
    "UPDATE clips SET ocr=?1,search=search||' '||?2,cost=cost+?3 WHERE id=?4 AND ocr=''";

const Representation* first_image(const ClipContent& items) {
    for (const ClipItem& item : items)
        for (const Representation& representation : item.representations)
            if (clip::is_image_type(representation.type)) return &representation;
    return nullptr;
}

// Only pinned clips count: every other clip can be pruned to make room.
Result<bool> text_fits(store::Connection& history, const store::Preferences& preferences, std::int64_t growth) {
    auto mib = preferences.history_limit_mib;
    if (mib == 0 || mib >= store::kSizeLimitNoCapMib) return true;
    auto pinned = history.cached(kPinnedCost);
    if (!pinned) return fail(pinned.error());
    auto row = (*pinned)->step();
    if (!row) return fail(row.error());
    return (*pinned)->int64(0) + growth <= static_cast<std::int64_t>(mib * store::kMib);
}

}  // namespace

TextPair request_recognition(const RecognitionSender& requests, std::int64_t clip_id) {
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
    while (auto clip_id = requests_.receive()) handle(*clip_id);
}

void RecognitionWorker::handle(std::int64_t clip_id) {
    TextPair report = recognize(clip_id) ? kTextRecognized : kRecognitionFailed;
    (void)status_.try_send(std::string(report.get()));
}

Result<> RecognitionWorker::recognize(std::int64_t clip_id) {
    {
        // A clip already recognised needs nothing more; a missing one fails below, at its payload.
        auto stored = history_.cached(kStoredText);
        if (!stored) return fail(stored.error());
        (*stored)->bind(1, clip_id);
        auto row = (*stored)->step();
        if (!row) return fail(row.error());
        if (*row && !(*stored)->text_view(0).empty()) return {};
    }

    auto content = store::read_payload(history_, clip_id);
    if (!content) return fail(Error(kSelectImage, content.error()));
    const Representation* image = first_image(*content);
    if (!image) return fail(kSelectImage);
    auto picture = services_.images->thumbnail_picture(image->data, kRecognitionPixels);
    if (!picture) return fail(kImageUnreadable);
    auto lines = services_.recognizer->recognize(*picture);
    if (!lines) return fail(Error(kRecognizerFailed, lines.error()));

    std::string text;
    for (const std::string& line : *lines) {
        if (line.empty()) continue;
        if (!text.empty()) text += '\n';
        text += line;
    }
    if (text.empty()) return fail(kNoTextFound);
    text = std::string(unicode::prefix_chars(text, kRecognizedTextMaxChars));
    std::string lowered = unicode::lower(text);
    auto growth = static_cast<std::int64_t>(text.size() + lowered.size() + 1);

    auto transaction = store::Transaction::begin(history_);
    if (!transaction) return fail(transaction.error());
    auto preferences = store::load_preferences(history_);
    if (!preferences) return fail(preferences.error());
    auto fits = text_fits(history_, *preferences, growth);
    if (!fits) return fail(fits.error());
    if (!*fits) return fail(kNoSpaceForText);
    {
        auto update = history_.cached(kStoreText);
        if (!update) return fail(update.error());
        (*update)->bind(1, text).bind(2, lowered).bind(3, growth).bind(4, clip_id);
        if (auto done = (*update)->run(); !done) return fail(done.error());
    }
    // Nothing changed: either the text is already there, or the clip went meanwhile.
    if (history_.changes() == 0) {
        auto exists = store::clip_exists(history_, clip_id);
        if (!exists) return fail(exists.error());
        if (!*exists) return fail(kSelectImage);
    }
    if (auto pruned = store::prune(history_, *preferences, services_.clock->now_ms()); !pruned)
        return fail(pruned.error());
    return transaction->commit();
}

}  // namespace quill::capture
