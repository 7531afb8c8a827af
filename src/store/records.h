#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clip_content.h"
#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

using ClipHash = std::array<std::uint8_t, 32>;

// The light columns a card and the clip actions need.
struct ClipRecord {
    std::int64_t id = 0;
    std::string kind;
    std::string preview;
    std::string title;
    std::string source;
    std::int64_t time = 0;
    std::optional<std::int64_t> space;
    std::int64_t bytes = 0;
    std::string preview_kind;
    std::string web_host;
    std::string bundle;

    bool operator==(const ClipRecord&) const = default;
};

// The derived columns that only inspection tools show.
struct ClipDetails {
    std::string search;
    std::int64_t cost = 0;
    ClipHash hash{};
};

// Nothing when no such clip exists.
Result<std::optional<ClipRecord>> read_clip(Connection& connection, std::int64_t id);
Result<std::optional<ClipDetails>> read_clip_details(Connection& connection, std::int64_t id);

// A missing clip is an error ("no rows").
Result<ClipContent> read_payload(Connection& connection, std::int64_t id);
Result<Bytes> read_thumbnail(Connection& connection, std::int64_t id);
Result<std::string> read_recognized_text(Connection& connection, std::int64_t id);

// More than 128 characters as entered is refused; the stored title is the trimmed
// text, and an empty result removes it. False when no such clip exists.
Result<bool> rename_clip(Connection& connection, std::int64_t id, std::string_view title);

// The content row goes with the clip. False when no such clip exists.
Result<bool> delete_clip(Connection& connection, std::int64_t id);

// The sum of every clip's cost; 0 for an empty history.
Result<std::int64_t> total_cost(Connection& connection);

Result<bool> clip_exists(Connection& connection, std::int64_t id);
Result<bool> content_exists(Connection& connection, std::int64_t id);
Result<bool> hash_exists(Connection& connection, std::span<const std::uint8_t> hash);

}  // namespace quill::store
