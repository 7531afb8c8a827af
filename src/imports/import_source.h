#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "clip/payload_stream.h"
#include "core/error.h"
#include "core/text.h"
#include "imports/picture_data.h"
#include "store/preferences.h"

// What every history an import reads offers the planning pass and the run: its spaces and
// its items, each converted into a clip's content the same way on every walk.
namespace quill::imports {

struct ConversionRules {
    std::string ignored_apps;
    std::uint64_t item_limit_mib = 0;

    static ConversionRules from(const store::Preferences& preferences) {
        return {preferences.ignored_apps, preferences.item_limit_mib};
    }
    bool operator==(const ConversionRules&) const = default;
};

enum class Rejection {
    Privacy,  // an ignored application, or a privacy marker
    Damaged,  // nothing usable, or bad data
};

struct ConvertedItem {
    // The item's identity within one history: the same on every walk.
    std::int64_t key = 0;
    std::int64_t time = 0;
    std::string title;
    std::string application;
    std::string bundle;
    // The key of the source space the item is in; it is pinned there.
    std::optional<std::int64_t> space;
    // Pictures stay where they lie: content.streamed reads them from `pictures`.
    clip::StreamedContent content;
    std::vector<std::unique_ptr<PictureData>> pictures;

    bool has_pictures() const { return !pictures.empty(); }
    // Fresh sources for another pass over the pictures, stopping when `stop` is set.
    void restart_sources(const std::atomic<bool>* stop);

private:
    std::vector<std::unique_ptr<clip::DataSource>> sources_;
};

using Conversion = std::variant<ConvertedItem, Rejection>;

// The next item of a walk, as ItemWalk::next() gives it. Out of line: GCC's view through an
// inlined move of a variant holding a rejection sees an item's fields read uninitialised.
Result<std::optional<Conversion>> walked(Conversion conversion);

struct SourceSpace {
    std::int64_t key = 0;
    // Trimmed; never empty.
    std::string name;
};

// One walk over a history's items, in import order.
class ItemWalk {
public:
    virtual ~ItemWalk() = default;
    // Nothing after the last item. Errors end the walk; a damaged item is a Rejection.
    virtual Result<std::optional<Conversion>> next() = 0;
};

class ImportSource {
public:
    virtual ~ImportSource() = default;

    virtual std::uint64_t item_count() const = 0;
    // The spaces items may be in, in their order.
    virtual const std::vector<SourceSpace>& spaces() const = 0;
    std::uint64_t space_count() const { return spaces().size(); }
    // A private folder for temporary files, removed with the source.
    virtual const std::filesystem::path& scratch_folder() const = 0;
    // The format keeps no times: the items are dated from the moment the history was opened
    // back, a millisecond apart, in their order.
    virtual bool times_made_up() const { return false; }

    // A new walk from the first item; `stop` ends the reading of pictures.
    virtual Result<std::unique_ptr<ItemWalk>> walk(const ConversionRules& rules, const std::atomic<bool>* stop) = 0;
};

}  // namespace quill::imports
