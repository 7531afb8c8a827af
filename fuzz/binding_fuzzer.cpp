#include <cstdlib>
#include <string_view>

#include "core/unicode.h"
#include "shortcut/binding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto binding = quill::shortcut::parse_binding(text);
    if (!binding) return 0;
    // A binding that reads is written so that it reads back the same, and can be shown.
    auto again = quill::shortcut::parse_binding(quill::shortcut::write_binding(*binding));
    if (!again || *again != *binding) std::abort();
    if (!quill::unicode::valid_utf8(quill::shortcut::display_binding(*binding))) std::abort();
    (void)quill::shortcut::validate_binding(*binding);
    return 0;
}
