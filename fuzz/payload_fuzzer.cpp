/*
 * Feeds arbitrary bytes to the payload decoder and aborts when accepted content changes by being
 * encoded and decoded again; refused input simply passes.
 */
#include <cstdlib>

#include "clip/payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto content = quill::clip::decode_payload(std::span(data, size));
    if (!content) return 0;
    // What decodes must survive a round trip unchanged.
    quill::Bytes again = quill::clip::encode_payload(*content);
    auto decoded = quill::clip::decode_payload(again);
    if (!decoded || *decoded != *content) std::abort();
    return 0;
}
