#include "cli/command.h"

#include <charconv>

#include "store/database.h"

namespace quill::cli {

Result<store::Connection*> Context::history() {
    if (!history_) {
        auto opened = store::open_history(data_folder_);
        if (!opened) return fail(opened.error());
        history_.emplace(std::move(*opened));
    }
    return &*history_;
}

Result<std::int64_t> parse_integer(std::string_view text, std::string_view what) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return fail(usage_error("'" + std::string(text) + "' is not a valid " + std::string(what)));
    return value;
}

}  // namespace quill::cli
