#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

// The step the getting-started guide has reached, 0..4.
Result<int> read_guide_progress(Connection& connection);
Result<> write_guide_progress(Connection& connection, int step);

// A history without a layout row has the sidebar expanded.
Result<bool> read_sidebar_collapsed(Connection& connection);
Result<> write_sidebar_collapsed(Connection& connection, bool collapsed);

// True exactly once per history: the offer is spent whether or not it is then shown.
Result<bool> consume_import_offer(Connection& connection);

// The stored binding text of the global shortcut; none when the user never saved one.
Result<std::optional<std::string>> read_shortcut_binding(Connection& connection);
// Written only inside the settings transaction.
Result<> write_shortcut_binding(Connection& connection, std::string_view binding);

// Changes whenever another connection commits to the file.
Result<std::int64_t> data_version(Connection& connection);

}  // namespace quill::store
