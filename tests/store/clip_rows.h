#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "store/sqlite.h"

namespace quill::test {

// The columns search and spaces look at; the rest get plausible fillers.
struct ClipRow {
    std::string kind = "text";
    std::string search;
    std::string title;
    std::string source = "Notes";
    std::string bundle = "org.example.notes";
    std::int64_t time = 1'700'000'000'000;
    std::optional<std::int64_t> space;
    std::string preview_kind;
};

// Inserts the row with its lower-cased derived columns and returns the clip's identifier.
std::int64_t insert_clip(store::Connection& db, const ClipRow& row);

// A history in `folder` of some hundred clips whose file is then damaged in the middle, as a
// failing disk or an interrupted copy leaves it: the first page (the schema) is intact.
void make_damaged_history(const std::filesystem::path& folder);

}  // namespace quill::test
