#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/text.h"

// The rules of the Privacy tab's list of ignored applications. Identifiers are desktop-entry
// ids ("org.keepassxc.KeePassXC"), the names the capture knows applications by.
namespace quill::settings {

struct IgnoredApp {
    std::string id;
    // The entry's file, known only for applications added in this window.
    std::optional<std::filesystem::path> location;
};

// An application the user picked: from the list of installed ones, or a .desktop file.
struct ChosenApp {
    std::filesystem::path location;
    // Nothing when the file is no application entry.
    std::optional<std::string> id;
};

class IgnoredAppsList {
public:
    // One entry per line: lines trimmed, empty ones and later repeats (ASCII letters in any
    // case) dropped.
    static IgnoredAppsList from_stored(std::string_view text);

    const std::vector<IgnoredApp>& entries() const { return entries_; }
    // As stored: the identifiers in table order joined with line feeds.
    std::string joined() const;

    // Adds the chosen applications that are not listed yet, or none of them when one is
    // unusable or the list would outgrow its capacity. Returns the row of the last one
    // chosen (its existing row when it was listed already).
    Result<std::size_t> add(std::span<const ChosenApp> chosen);
    // The row to select afterwards: the same index, or the last row; nothing when the list
    // is empty or `row` is outside it.
    std::optional<std::size_t> remove(std::size_t row);

private:
    std::vector<IgnoredApp> entries_;
};

// The name of a well-known application that is not installed, such as "KeePassXC".
std::optional<TextPair> known_app_name(std::string_view id);

}  // namespace quill::settings
