#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "core/clip_content.h"
#include "core/error.h"

namespace quill {

struct FileRead {
    Bytes data;
    // The file holds more than the limit; `data` is then empty.
    bool over_limit = false;
};

// The whole of a regular file, read with at most `limit` + 1 bytes in memory (no limit: the
// whole file). Anything else at the path — a pipe, a device such as /dev/zero, a folder — is an
// error, found without waiting for it, so that no read can block or go on for ever.
Result<FileRead> read_regular_file(const std::filesystem::path& path, std::optional<std::size_t> limit);

}  // namespace quill
