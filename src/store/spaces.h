#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

// Stored names of the built-in spaces, the same in every interface language.
// The built-in spaces: Favorites is space 1; Personal and Work are known by their accents.
inline constexpr std::int64_t kFavoritesSpaceId = 1;
inline constexpr std::int64_t kPersonalAccent = 1;
inline constexpr std::int64_t kWorkAccent = 2;
inline constexpr std::string_view kFavoritesName = "Обране";
inline constexpr std::string_view kPersonalName = "Особистий";
inline constexpr std::string_view kWorkName = "Робочий";

struct Space {
    std::int64_t id = 0;
    std::string name;
    // 1 and 2 mark the built-in personal and work spaces; 0 every other.
    std::int64_t accent = 0;

    bool operator==(const Space&) const = default;
};

// Favorites, then the personal and work spaces, then the rest in creation order.
Result<std::vector<Space>> list_spaces(Connection& connection);

// The new space's identifier.
Result<std::int64_t> create_space(Connection& connection, std::string_view name);
// Fails also when no space has that identifier.
Result<> rename_space(Connection& connection, std::int64_t space, std::string_view name);
// The space's clips stay in the history, unpinned. False when there was no such space.
Result<bool> delete_space(Connection& connection, std::int64_t space);

// Pins the clip to `space`, moving it from any other, or unpins it with none.
// False when there is no such clip; a missing space is SQLite's foreign-key error.
Result<bool> pin_clip(Connection& connection, std::int64_t clip, std::optional<std::int64_t> space);

// Both display names of a built-in space that still has its stored name; nothing for any other.
std::optional<TextPair> built_in_display_names(std::int64_t id, std::int64_t accent, std::string_view name);

// The name shown for a space in the current interface language.
std::string space_display_name(std::int64_t id, std::int64_t accent, std::string_view name);
inline std::string space_display_name(const Space& space) {
    return space_display_name(space.id, space.accent, space.name);
}

}  // namespace quill::store
