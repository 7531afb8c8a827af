/*
 * Answers what an import asks of the stored history (its hashes and total cost, the time of a
 * clip, the space behind a name) and saves clips whose payload is streamed. For a save, the clip
 * record is built first and takes the expected hash as its key; save_built_clip then gets it
 * together with a writer. That writer fills the content row's blobs while the payload is hashed,
 * and reports whether length and hash came out as expected.
 */
#include "store/import_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "store/spaces.h"

namespace quill::store {
namespace {

using BlobHandle = std::unique_ptr<sqlite3_blob, decltype(&sqlite3_blob_close)>;

// Opens one blob of a `content` row for writing. The handle is wrapped before the result code is
// looked at, so each path closes it. Incremental writes cannot resize a blob, so the row must
// already hold blobs of the final lengths.
Result<BlobHandle> open(Connection& connection, const char* column, std::int64_t id) {
    sqlite3_blob* opened = nullptr;
    int rc = sqlite3_blob_open(connection.handle(), "main", "content", column, id, 1, &opened);
    BlobHandle blob(opened, &sqlite3_blob_close);
    if (rc != SQLITE_OK) return fail(connection.error_from(rc));
    return blob;
}

// Fills the zero blobs of a new content row block by block, hashing the payload as it goes.
class BlobPayloadWriter final : public PayloadWriter {
public:
    BlobPayloadWriter(const clip::StreamedContent& content, const ClipHash& expected)
        : content_(content), expected_(expected), size_(clip::payload_size(content)) {}

    std::uint64_t size() const override { return size_; }

    Result<bool> write(Connection& connection, std::int64_t id, std::span<const std::uint8_t> thumbnail) override {
        if (!thumbnail.empty()) {
            auto thumb = open(connection, "thumb", id);
            if (!thumb) return fail(thumb.error());
            int rc = sqlite3_blob_write(thumb->get(), thumbnail.data(), static_cast<int>(thumbnail.size()), 0);
            if (rc != SQLITE_OK) return fail(connection.error_from(rc));
        }
        auto blob = open(connection, "payload", id);
        if (!blob) return fail(blob.error());
        std::uint64_t offset = 0;
        auto hash = clip::stream_payload(content_, [&](std::span<const std::uint8_t> block) -> Result<> {
            // `offset` never passes `size_`, so the subtraction cannot wrap. With a size of 10 and
            // 8 bytes written, a block of 3 is refused, as only 2 remain.
            if (block.size() > size_ - offset) return fail(Error::plain("the payload outgrew its row"));
            int rc =
                sqlite3_blob_write(blob->get(), block.data(), static_cast<int>(block.size()), static_cast<int>(offset));
            if (rc != SQLITE_OK) return fail(connection.error_from(rc));
            offset += block.size();
            return {};
        });
        if (!hash) return fail(hash.error());
        // False, not an error, when the stream gave no hash, ended early or hashed to something
        // else. A payload that ends early would leave zeros at the end of the blob, hence the
        // length test.
        return *hash && offset == size_ && **hash == expected_;
    }

private:
    // Both are references: the content and the expected hash must outlive the writer.
    const clip::StreamedContent& content_;
    const ClipHash& expected_;
    std::uint64_t size_;
};

}  // namespace

Result<StoredClips> stored_clips(Connection& connection) {
    auto statement = connection.prepare("SELECT hash, cost FROM clips");
    if (!statement) return fail(statement.error());
    StoredClips stored;
    for (;;) {
        auto row = statement->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        Bytes hash = statement->blob(0);
        if (hash.size() != ClipHash{}.size())
            return fail(Error::plain("a stored clip has a hash of " + std::to_string(hash.size()) + " bytes"));
        ClipHash& added = stored.hashes.emplace_back();
        std::copy(hash.begin(), hash.end(), added.begin());
        // A negative cost counts as 0; cast as it is, it would become a huge unsigned number.
        auto cost = static_cast<std::uint64_t>(std::max<std::int64_t>(statement->int64(1), 0));
        // Tested before the addition, which wraps: with the total 5 below the maximum, a cost of
        // 10 sets the flag and leaves the total at 4. Once set, the flag stays, and the total is
        // no longer the real sum.
        if (cost > UINT64_MAX - stored.total_cost) stored.cost_overflow = true;
        stored.total_cost += cost;
    }
    std::sort(stored.hashes.begin(), stored.hashes.end());
    return stored;
}

Result<std::optional<std::int64_t>> time_of_hash(Connection& connection, std::span<const std::uint8_t> hash) {
    auto statement = connection.cached("SELECT time FROM clips WHERE hash = ?1");
    if (!statement) return fail(statement.error());
    (*statement)->bind_blob(1, hash);
    auto row = (*statement)->step();
    if (!row) return fail(row.error());
    if (!*row) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>((*statement)->int64(0));
}

Result<JoinedSpace> join_or_add_space(Connection& connection, std::string_view name) {
    auto spaces = list_spaces(connection);
    if (!spaces) return fail(spaces.error());
    // Stored names of all spaces are tried before any shown name, so a space stored under this
    // name wins over a built-in one that comes earlier in the list and is only displayed that way.
    for (const Space& space : *spaces)
        if (space.name == name) return JoinedSpace{space.id, false};
    // Another application names the built-in spaces as they are shown, not as they are stored.
    for (const Space& space : *spaces)
        if (auto shown = built_in_display_names(space.id, space.accent, space.name))
            if (shown->en == name || shown->uk == name) return JoinedSpace{space.id, false};

    auto insert = connection.cached("INSERT INTO spaces (name) VALUES (?1)");
    if (!insert) return fail(insert.error());
    (*insert)->bind(1, name);
    if (auto done = (*insert)->run(); !done) return fail(done.error());
    return JoinedSpace{connection.last_insert_rowid(), true};
}

Result<SaveOutcome> save_streamed_import(Connection& connection, const clip::StreamedContent& content,
                                         ClipSource source, std::span<const std::uint8_t> thumbnail,
                                         std::int64_t now_ms, const ImportDetails& import) {
    std::optional<std::string_view> caller_title;
    if (import.title) caller_title = *import.title;
    auto built = clip::build_streamed_clip(content, caller_title, thumbnail.size());
    if (!built) return fail(built.error());
    // The row is keyed by the expected hash; the writer checks it as the data passes.
    built->hash = import.expected_hash;
    BlobPayloadWriter writer(content, import.expected_hash);
    return save_built_clip(connection, *built, clip::data_size(content), source, thumbnail, now_ms, import, &writer);
}

}  // namespace quill::store
