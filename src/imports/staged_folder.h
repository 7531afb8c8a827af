#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/error.h"
#include "core/text.h"
#include "imports/private_copy.h"
#include "imports/safe_open.h"

namespace quill::imports {

// A manager's folder, opened without following links, and the private stage its files are
// copied into; `now` is when it was opened, the end of made-up times.
struct StagedFolder {
    std::filesystem::path folder;
    UniqueFd folder_fd;
    Stage stage;
    std::int64_t now = 0;

    // `manager` names it in the messages.
    static Result<StagedFolder> open(const std::filesystem::path& folder, const std::filesystem::path& scratch,
                                     std::string_view manager, std::int64_t now);

    // Copies `name` into the stage; false when the folder has none.
    Result<bool> copy(const std::string& name, std::string_view manager, const std::atomic<bool>* stop,
                      Links links = Links::Refused);
    std::filesystem::path staged(const std::string& name) const { return stage.path() / name; }
};

}  // namespace quill::imports
