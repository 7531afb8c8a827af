#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quill {

enum class Language { English, Ukrainian };

// The interface language is chosen once at start-up, before any thread starts;
// afterwards it is only read.
void set_language(Language language);
Language language();

// A visible text in both interface languages, usually two string literals.
struct TextPair {
    std::string_view en;
    std::string_view uk;

    std::string_view get() const { return language() == Language::Ukrainian ? uk : en; }
};

// An owned text pair, for messages built at run time (filled templates, causes).
struct Text {
    std::string en;
    std::string uk;

    Text() = default;
    Text(TextPair pair) : en(pair.en), uk(pair.uk) {}
    // The same words in both languages: operating-system and SQLite messages.
    static Text same(std::string text);

    const std::string& get() const { return language() == Language::Ukrainian ? uk : en; }
};

// Fills the "{}" placeholders of both halves of the template in order.
Text fill(TextPair pattern, std::initializer_list<std::string_view> values);
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace quill
