#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/environment.h"
#include "core/error.h"
#include "imports/import_source.h"

// The clipboard managers whose histories can be brought over, where each keeps its history,
// and the reader of each.
namespace quill::imports {

enum class Manager { Pasty, CopyQ, GPaste, Klipper, ClipIt, Parcellite, Clipman };

struct ManagerInfo {
    Manager manager;
    // As the command line names it: "copyq".
    std::string_view id;
    // As the user reads it: "CopyQ".
    std::string_view name;
    // The file that marks the history in its folder, for the folder chooser's message.
    std::string_view marker;
};

// In the order the menu lists them.
std::span<const ManagerInfo> managers();
const ManagerInfo& manager_info(Manager manager);
std::optional<Manager> manager_of_id(std::string_view id);

// The folder the manager keeps its history in for the environment's user (XDG folders, else
// under HOME); nothing when neither is known.
std::optional<std::filesystem::path> default_history_folder(Manager manager, const Environment& environment);

// Opens the history in `folder` (a file there is taken as its folder's), copying what is read
// into a private folder under `scratch`; `now` ends made-up times. A set `stop` ends copying.
Result<std::unique_ptr<ImportSource>> open_history(Manager manager, const std::filesystem::path& folder,
                                                   const std::filesystem::path& scratch, std::int64_t now,
                                                   const std::atomic<bool>* stop = nullptr);

// How many items the manager's history in `folder` holds, for the offer at launch. CopyQ's tab
// files, which hold its pictures and may be large, say so in their first bytes and are not
// copied; the other managers' files are small and are opened as above to count them.
Result<std::uint64_t> count_history(Manager manager, const std::filesystem::path& folder,
                                    const std::filesystem::path& scratch, std::int64_t now);

}  // namespace quill::imports
