#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "clip/clip_builder.h"
#include "core/clip_content.h"
#include "core/error.h"
#include "store/records.h"
#include "store/sqlite.h"

namespace quill::store {

enum class SaveStatus {
    // Stored, new or refreshed; the outcome carries the identifier.
    Saved,
    // Imports only: a clip with this content exists and was left as it was.
    Duplicate,
    // Over the per-clip limit, or over the history limits.
    Limit,
    // Recording is paused (captures only) or the source application is ignored.
    Ignored,
    // Imports only: the content no longer has the expected hash.
    Changed,
};

struct SaveOutcome {
    SaveStatus status = SaveStatus::Saved;
    std::int64_t id = 0;

    static SaveOutcome saved(std::int64_t id) { return {SaveStatus::Saved, id}; }
    static SaveOutcome not_saved(SaveStatus status) { return {status, 0}; }
    bool operator==(const SaveOutcome&) const = default;
};

// What an imported item brings besides its content.
struct ImportDetails {
    std::int64_t time = 0;
    std::optional<std::int64_t> space;
    // Replaces the content's link title when not empty.
    std::optional<std::string> title;
    ClipHash expected_hash{};
};

struct ClipSource {
    std::string_view name;
    // Empty when the application has none.
    std::string_view bundle;
};

// Stores one clip in one transaction: a capture (no import details) is timed `now_ms`
// and refreshes an existing clip of the same content; an import is refused when it
// exists or would not fit. Nothing of a clip that was not saved stays behind.
Result<SaveOutcome> save_clip(Connection& connection, const ClipContent& content, ClipSource source,
                              std::span<const std::uint8_t> thumbnail, std::int64_t now_ms,
                              const std::optional<ImportDetails>& import = std::nullopt);

// save_clip for a copy the caller gives up (a capture, `add`): a new copy with a long search
// text is emptied from `content` once it is in its content row, before SQLite builds the row of
// that text, so that it is held about twice rather than three times. An emptied content cannot
// be saved again should the save fail after that; nothing of it is stored then either.
Result<SaveOutcome> save_clip_releasing(Connection& connection, ClipContent& content, ClipSource source,
                                        std::span<const std::uint8_t> thumbnail, std::int64_t now_ms);

// Writes a payload that is not held in memory into its clip's content row, inside the
// saving transaction. The row is made with zeros in place of the payload (size() bytes) and
// of the thumbnail, so that SQLite never builds it in memory; write() fills in both.
class PayloadWriter {
public:
    virtual ~PayloadWriter() = default;
    virtual std::uint64_t size() const = 0;
    // False when the content is not the one expected: the save ends with Changed.
    virtual Result<bool> write(Connection& connection, std::int64_t id, std::span<const std::uint8_t> thumbnail) = 0;
    // Whether release_source() lets go of the data write() wrote from: a long search text is
    // then stored after the payload and that release rather than beside the data.
    virtual bool releases_source() const { return false; }
    virtual void release_source() {}
};

// save_clip for a clip already built, `data_size` being its per-clip measure. With a
// `payload` writer the built payload is ignored and the writer fills the content row.
Result<SaveOutcome> save_built_clip(Connection& connection, const clip::BuiltClip& built, std::uint64_t data_size,
                                    ClipSource source, std::span<const std::uint8_t> thumbnail, std::int64_t now_ms,
                                    const std::optional<ImportDetails>& import, PayloadWriter* payload = nullptr);

}  // namespace quill::store
