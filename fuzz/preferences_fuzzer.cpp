#include <cstdlib>

#include "store/preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = quill::store::decode_preferences(std::span(data, size));
    if (!decoded) return 0;
    // What decodes encodes to a blob that decodes to the same record.
    auto again = quill::store::decode_preferences(quill::store::encode_preferences(*decoded));
    if (!again || *again != *decoded) std::abort();
    // A stored list is UTF-8, so the one validation never refuses it for its text.
    quill::store::Preferences listed;
    listed.ignored_apps = decoded->ignored_apps;
    if (listed.ignored_apps.size() <= quill::store::kIgnoredAppsMaxBytes && !quill::store::settings_valid(listed))
        std::abort();
    return 0;
}
