#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text rules shared by clip building, search and names: characters are Unicode
// scalar values, white space is the White_Space property, lower-casing is the full
// mapping (one character may become several; final sigma is honoured).
namespace quill::unicode {

bool valid_utf8(std::string_view text);

// Invalid sequences count as, and lower-case to, U+FFFD.
std::string lower(std::string_view text);
// The same, in place when the text is ASCII.
std::string lower_owned(std::string&& text);

bool is_white_space(char32_t c);
bool has_white_space(std::string_view text);
std::string_view trim(std::string_view text);
// Pieces between runs of white space; no empty pieces.
std::vector<std::string_view> split_words(std::string_view text);

std::size_t count_chars(std::string_view text);
// The first `n` characters (whole sequences only).
std::string_view prefix_chars(std::string_view text, std::size_t n);

// Decodes one scalar value at `pos` and advances it; invalid input yields U+FFFD and
// advances by one byte.
char32_t next_char(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

}  // namespace quill::unicode
