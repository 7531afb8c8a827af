/*
 * Holds the interface language and fills templates for both languages.
 */
#include "core/text.h"

#include <atomic>

namespace quill {
namespace {
std::atomic<Language> g_language{Language::English};
}

// Relaxed order is enough, as the language is set before other threads exist.
void set_language(Language language) { g_language.store(language, std::memory_order_relaxed); }

Language language() { return g_language.load(std::memory_order_relaxed); }

Text Text::same(std::string text) {
    Text result;
    result.en = text;
    result.uk = std::move(text);
    return result;
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(pattern.size() + 16);
    auto next = values.begin();
    size_t i = 0;
    while (i < pattern.size()) {
        // Surplus values are ignored and surplus placeholders stay: "{} of {}" with the one value
        // "3" gives "3 of {}". Only the pattern is scanned, so braces inside a value are kept.
        if (next != values.end() && pattern.compare(i, 2, "{}") == 0) {
            out += *next++;
            i += 2;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

Text fill(TextPair pattern, std::initializer_list<std::string_view> values) {
    Text text;
    text.en = fill(pattern.en, values);
    text.uk = fill(pattern.uk, values);
    return text;
}

}  // namespace quill
