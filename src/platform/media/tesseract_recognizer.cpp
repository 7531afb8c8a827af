#include "platform/media/tesseract_recognizer.h"

#include <malloc.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "core/unicode.h"

namespace quill::platform::media {
namespace {

constexpr TextPair kNoEngine{
    "Couldn’t start text recognition: the Tesseract language data for English and Ukrainian is missing or damaged.",
    "Не вдалося запустити розпізнавання тексту: мовні дані Tesseract для англійської та української відсутні або "
    "пошкоджені."};
constexpr TextPair kCannotLoad{"Tesseract couldn’t load the languages “{}”", "Tesseract не зміг завантажити мови «{}»"};
constexpr TextPair kBadPicture{"The picture to recognize is empty or damaged.",
                               "Зображення для розпізнавання порожнє або пошкоджене."};
constexpr TextPair kFailed{"Text recognition failed.", "Розпізнавання тексту не вдалося."};

// Leptonica's limit on either side of a picture.
constexpr int kMaxSide = 1 << 15;

// Transparent parts over white, as a picture with transparency is usually shown; the
// engine would take them as black.
Bytes rgb_over_white(const Picture& picture) {
    Bytes rgb(std::size_t(picture.width) * std::size_t(picture.height) * 3);
    const std::uint8_t* in = picture.rgba.data();
    std::uint8_t* out = rgb.data();
    for (std::size_t pixel = 0, count = rgb.size() / 3; pixel < count; ++pixel, in += 4, out += 3) {
        unsigned alpha = in[3];
        for (int channel = 0; channel < 3; ++channel) {
            // Blends the channel with white by its alpha; adding 127 rounds to the nearest
            // integer. A channel of 100 at alpha 128 gives (12800 + 32385 + 127) / 255 = 177.
            // Alpha 0 gives 255, and alpha 255 leaves the channel unchanged.
            out[channel] = static_cast<std::uint8_t>((in[channel] * alpha + 255u * (255u - alpha) + 127u) / 255u);
        }
    }
    return rgb;
}

}  // namespace

TesseractRecognizer::TesseractRecognizer(std::string languages) : languages_(std::move(languages)) {}

TesseractRecognizer::~TesseractRecognizer() {
    if (engine_) engine_->End();
}

void TesseractRecognizer::release() {
    if (!engine_) return;
    engine_->End();
    engine_.reset();
    // The models take tens of MiB; without this the allocator would keep the pages.
    ::malloc_trim(0);
}

Result<> TesseractRecognizer::start() {
    if (engine_) return {};
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's progress notes and warnings are of no use to anyone in a background worker.
    std::vector<std::string> names{"debug_file"};
    std::vector<std::string> values{"/dev/null"};
    if (engine->Init(nullptr, languages_.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false) != 0) {
        engine->End();
        return fail(Error(Text(kNoEngine), Error(fill(kCannotLoad, {languages_}))));
    }
    engine_ = std::move(engine);
    return {};
}

Result<std::vector<std::string>> TesseractRecognizer::recognize(const Picture& picture) {
    // The sides are checked before the casts to size_t, where a negative one would become huge.
    // The buffer must hold exactly four bytes per pixel, since rgb_over_white() reads it by the
    // dimensions alone.
    if (picture.width <= 0 || picture.height <= 0 || picture.width >= kMaxSide || picture.height >= kMaxSide ||
        picture.rgba.size() != std::size_t(picture.width) * std::size_t(picture.height) * 4) {
        return fail(kBadPicture);
    }
    if (auto started = start(); !started) return fail(started.error());

    Bytes rgb = rgb_over_white(picture);
    // Three bytes per pixel and rows without padding, so a row takes width * 3 bytes.
    engine_->SetImage(rgb.data(), picture.width, picture.height, 3, picture.width * 3);
    if (engine_->Recognize(nullptr) != 0) {
        engine_->Clear();
        return fail(kFailed);
    }

    std::vector<std::string> lines;
    std::unique_ptr<tesseract::ResultIterator> line(engine_->GetIterator());
    if (line) {
        do {
            std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
            // In a do-while loop, continue goes to the condition, so a line without text still
            // moves the iterator on.
            if (!text) continue;
            std::string_view trimmed = unicode::trim(text.get());
            if (!trimmed.empty()) lines.emplace_back(trimmed);
        } while (line->Next(tesseract::RIL_TEXTLINE));
    }
    // The iterator refers to results the engine owns, so it goes before Clear() frees them.
    line.reset();
    engine_->Clear();
    return lines;
}

}  // namespace quill::platform::media
