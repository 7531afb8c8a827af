#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "clip/payload_stream.h"
#include "core/error.h"
#include "imports/import_source.h"
#include "imports/reader.h"
#include "imports/stored_data.h"
#include "store/preferences.h"

// One Pasty item turned into the content of a clip, the same way for planning and the run.
namespace quill::imports {

// What non-picture data may be read when an item has a picture.
inline constexpr std::uint64_t kPictureItemBudget = 8 * 1'048'576;
inline constexpr std::size_t kFileListMaxBytes = 262'144;
inline constexpr std::size_t kFileListMaxFiles = 64;
// Core Data counts seconds from 2001-01-01 00:00:00 UTC.
inline constexpr double kCoreDataEpoch = 978'307'200.0;


// Milliseconds since the Unix epoch of a Core Data time, rounded half away from zero;
// nothing when that is not finite or does not fit 64 bits.
std::optional<std::int64_t> clip_time(double stamp);

// The file URL of an absolute UTF-8 path without NUL (clip::file_url); nothing for another.
std::optional<std::string> file_url_of_path(std::string_view path);

// A damaged value of the file counts the item as damaged; other errors are the caller's.
Result<Conversion> convert_item(Reader& reader, const PastyItem& item, const ConversionRules& rules,
                                const std::atomic<bool>* stop);

}  // namespace quill::imports
