#pragma once

#include <memory>
#include <string>

#include "platform/images.h"

namespace tesseract {
class TessBaseAPI;
}

namespace quill::platform::media {

// Text recognition with Tesseract, English and Ukrainian. The engine and its models are
// loaded on the first picture and kept for the next ones until released.
class TesseractRecognizer final : public TextRecognizer {
public:
    explicit TesseractRecognizer(std::string languages = "eng+ukr");
    ~TesseractRecognizer() override;
    TesseractRecognizer(const TesseractRecognizer&) = delete;
    TesseractRecognizer& operator=(const TesseractRecognizer&) = delete;

    Result<std::vector<std::string>> recognize(const Picture& picture) override;
    void release() override;

private:
    Result<> start();

    std::string languages_;
    std::unique_ptr<tesseract::TessBaseAPI> engine_;
};

}  // namespace quill::platform::media
