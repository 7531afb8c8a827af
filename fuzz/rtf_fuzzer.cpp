#include <cstdlib>

#include "clip/rtf_text.h"
#include "core/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Most mutations lose the magic; put it back on half of them so the parser is reached.
    std::string input;
    if (size > 0 && data[0] % 2 == 0) input = "{\\rtf1";
    input.append(reinterpret_cast<const char*>(data), size);
    auto text = quill::clip::rtf_to_text(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
    if (text && !quill::unicode::valid_utf8(*text)) std::abort();
    return 0;
}
