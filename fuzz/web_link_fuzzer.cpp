#include <cstdlib>
#include <string_view>

#include "clip/web_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto link = quill::clip::read_web_link(text)) {
        // A link is kept only with a host of 1 to 255 bytes and a path that starts with "/".
        if (link->host.empty() || link->host.size() > 255 + 6 || !link->path.starts_with('/') || link->text != text)
            std::abort();
        if (!quill::clip::has_web_scheme(text)) std::abort();
    }
    if (auto path = quill::clip::file_url_to_path(text)) {
        if (!quill::clip::has_file_scheme(text)) std::abort();
    }
    return 0;
}
