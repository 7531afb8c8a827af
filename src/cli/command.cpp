/*
 * Gives commands their history connection and the two text helpers they share. The connection is
 * opened on the first request and then kept in the context, so later requests in the same run get
 * the same one. The helpers work on plain strings and need no open history: one escapes stored
 * text for a terminal, the other reads whole numbers from arguments.
 */
#include "cli/command.h"

#include <charconv>

#include "core/unicode.h"
#include "store/database.h"

namespace quill::cli {

Result<store::Connection*> Context::history() {
    if (!history_) {
        // A command waits its turn rather than failing while the recorder or a search holds the
        // history, from the open on: a writer about to commit keeps readers out as well.
        auto opened = store::open_history(data_folder_, {kBusyWait, std::chrono::seconds(2), [this] {
                                                             err_ << "The history is in use; waiting up to "
                                                                  << kBusyWait.count() << " seconds for it…"
                                                                  << std::endl;
                                                         }});
        // history_ stays empty after a failed open, so a later call tries again.
        if (!opened) return fail(opened.error());
        history_.emplace(std::move(*opened));
    }
    // Points into the context, so the pointer must not outlive it.
    return &*history_;
}

namespace {

bool reorders_text(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

void append_hex(std::string& out, const char* prefix, std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += prefix;
    // Goes from the highest digit down: value 0x1b with 2 digits shifts by 4, then 0, and appends
    // "1b".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        char32_t c = unicode::next_char(text, pos);
        std::string_view sequence = text.substr(start, pos - start);
        // Input that does not decode also yields U+FFFD; only the original bytes tell it from a
        // U+FFFD really stored as EF BF BD, which is copied as it is.
        if (c == U'\uFFFD' && sequence != "\xEF\xBF\xBD") {
            for (char byte : sequence) append_hex(out, "\\x", static_cast<unsigned char>(byte), 2);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            append_hex(out, "\\x", static_cast<std::uint32_t>(c), 2);
        } else if ((c >= 0x80 && c <= 0x9F) || reorders_text(c)) {
            append_hex(out, "\\u", static_cast<std::uint32_t>(c), 4);
        } else {
            out += sequence;
        }
    }
    return out;
}

Result<std::int64_t> parse_integer(std::string_view text, std::string_view what) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12a" gives 12 with end at the "a"
    // and is refused here. A leading "-" is accepted, a leading "+" or space is not, and a number
    // too large for 64 bits sets error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return fail(usage_error("'" + std::string(text) + "' is not a valid " + std::string(what)));
    return value;
}

}  // namespace quill::cli
