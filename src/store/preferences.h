#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "clip/privacy.h"
#include "core/clip_content.h"
#include "core/clock.h"
#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

// Every history setting. All but `item_limit_mib` are stored together as one blob.
struct Preferences {
    std::uint64_t clip_limit = 1000;
    std::uint64_t history_limit_mib = 512;
    std::uint64_t retention_days = 90;
    bool copy_only = false;
    bool recording_paused = false;
    bool panel_at_bottom = false;
    bool recognize_new_images = false;
    std::string ignored_apps{clip::kDefaultIgnoredApps};
    std::uint64_t item_limit_mib = 8;

    bool operator==(const Preferences&) const = default;
};

inline constexpr std::size_t kIgnoredAppsMaxBytes = 8192;
// History size limits from 1 to 7 MiB are refused; 0 means no limit.
inline constexpr std::uint64_t kSmallestHistoryLimitMib = 8;

// The blob of the `preferences` row; `item_limit_mib` is not part of it.
Bytes encode_preferences(const Preferences& preferences);
// `item_limit_mib` comes back as its default. Bytes after the list are ignored.
Result<Preferences> decode_preferences(std::span<const std::uint8_t> blob);

// What loading requires of a record, and so what saving checks: a history limit of 0 or from
// 8 MiB, and a list of ignored applications of at most 8192 bytes of UTF-8.
bool settings_valid(const Preferences& preferences);

// Defaults where nothing is stored; a damaged or invalid record is an error and is left as it is.
Result<Preferences> load_preferences(Connection& connection);

// A history whose stored list of ignored applications is still an earlier release's default
// gets today's (clip::kDefaultIgnoredApps); a list its owner changed is left as it is. At open;
// a busy or damaged record is left for the next open.
void adopt_current_ignored_apps_default(Connection& connection);

// Replaces both stored rows. Opens no transaction: use it inside save_settings'.
Result<> save_preferences(Connection& connection, const Preferences& preferences);

// The one way settings change: checks, writes the record (and the shortcut binding when
// given) and prunes under the new limits, all inside the returned transaction. Dropping
// the transaction undoes everything.
Result<Transaction> save_settings(Connection& connection, const Preferences& preferences,
                                  std::optional<std::string_view> history_shortcut, Clock& clock = system_clock());

}  // namespace quill::store
