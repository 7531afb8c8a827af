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

struct ConversionRules {
    std::string ignored_apps;
    std::uint64_t item_limit_mib = 0;

    static ConversionRules from(const store::Preferences& preferences) {
        return {preferences.ignored_apps, preferences.item_limit_mib};
    }
};

enum class Rejection {
    Privacy,  // an ignored application, or a privacy marker type
    Damaged,  // nothing usable, or bad data
};

struct ConvertedItem {
    std::int64_t key = 0;
    std::int64_t time = 0;
    std::string title;
    std::string application;
    std::string bundle;
    // The Pasty key of the real space the item is in.
    std::optional<std::int64_t> pasty_space;
    // Pictures stay where they lie: content.streamed reads them from `pictures`.
    clip::StreamedContent content;
    std::vector<std::unique_ptr<StoredData>> pictures;

    bool has_pictures() const { return !pictures.empty(); }
    // Fresh sources for another pass over the pictures, stopping when `stop` is set.
    void restart_sources(const std::atomic<bool>* stop);

private:
    std::vector<std::unique_ptr<clip::DataSource>> sources_;
};

using Conversion = std::variant<ConvertedItem, Rejection>;

// Milliseconds since the Unix epoch of a Core Data time, rounded half away from zero;
// nothing when that is not finite or does not fit 64 bits.
std::optional<std::int64_t> clip_time(double stamp);

// The file URL of an absolute path, as Cocoa writes it: "file://" and the path with every
// byte outside RFC 3986's path characters percent-encoded.
std::optional<std::string> file_url_of_path(std::string_view path);

// A damaged value of the file counts the item as damaged; other errors are the caller's.
Result<Conversion> convert_item(Reader& reader, const PastyItem& item, const ConversionRules& rules,
                                const std::atomic<bool>* stop);

}  // namespace quill::imports
