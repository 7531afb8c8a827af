#pragma once

#include <cstdint>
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

}  // namespace quill::test
