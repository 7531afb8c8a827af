#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/clip_content.h"
#include "core/error.h"
#include "imports/import_source.h"
#include "imports/safe_open.h"
#include "store/sqlite.h"

struct sqlite3_blob;

// Pasty's Core Data store, read strictly read-only: the spaces, the items, their contents and
// the external data files beside the database.
namespace quill::imports {

inline constexpr const char* kDatabaseName = "Pasta.sqlite";
inline constexpr std::size_t kMaxContents = 128;
inline constexpr std::size_t kExternalReferenceBytes = 38;

// The code of an error reading one value that the file holds damaged (a corrupt page, a
// value too big to read): the item it belongs to is damaged, the rest may still be read.
inline constexpr int kDamagedValue = -0x4461;

using PastySpace = SourceSpace;

struct PastyItem {
    std::int64_t key = 0;
    // Core Data time: seconds since 2001-01-01 UTC; nothing when the item has no number there.
    std::optional<double> stamp;
    // At most 128 characters; '' when there is none.
    std::string title;
    // At most 256 characters, '' when none.
    std::string application;
    // At most 512 characters, '' when none.
    std::string bundle;
    // The key of the item's space when that is a real one (not 'general', not blank).
    std::optional<std::int64_t> space;
};

struct PastyContent {
    std::int64_t key = 0;
    // At most 256 characters; '' when the type is not text.
    std::string type;
    // The key of the image row the content links to, when that row exists.
    std::optional<std::int64_t> image;
};

enum class BlobColumn {
    ContentData,  // ZPASTEBOARDITEMCONTENT.ZDATA
    ImageData,    // ZPASTEBOARDITEMIMAGE.ZIMAGE
};

struct BlobAddress {
    BlobColumn column = BlobColumn::ContentData;
    std::int64_t key = 0;
};

// One blob value, read in pieces without loading it whole.
class Blob {
public:
    Blob(Blob&& other) noexcept;
    Blob& operator=(Blob&& other) noexcept;
    ~Blob();

    std::uint64_t size() const { return size_; }
    // Reads out.size() bytes at `offset`; the range must lie inside the value.
    Result<> read(std::uint64_t offset, std::span<std::uint8_t> out);

private:
    friend class Reader;
    Blob(sqlite3_blob* handle, store::Connection* owner, std::uint64_t size);
    sqlite3_blob* handle_ = nullptr;
    store::Connection* owner_ = nullptr;
    std::uint64_t size_ = 0;
};

struct ExternalFile {
    OpenedFile file;
    // Where it lies, for tools that open files by name.
    std::filesystem::path path;
};

// Whether `reference` has the form of a Core Data external reference: the marker 2, a UUID
// of 36 characters (hexadecimal digits in either case, "-" at 8, 13, 18 and 23) and a zero.
bool is_external_reference(std::span<const std::uint8_t> reference);

class Reader final : public ImportSource {
public:
    // Opens `folder`'s Pasta.sqlite for reading. The database (with its write-ahead log when
    // there is one) is copied into a private folder made under `scratch` and read from there,
    // so nothing in Pasty's folder is locked, written or created, and what is read is the
    // file that was checked. A rollback journal beside it (a writer was killed, or is still
    // writing) is copied too and rolled back in the copy. The copy goes when the reader does;
    // a set `stop` ends the copying.
    static Result<Reader> open(const std::filesystem::path& folder, const std::filesystem::path& scratch,
                               const std::atomic<bool>* stop = nullptr);

    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    ~Reader();

    const std::filesystem::path& folder() const;
    // A private folder for temporary files, removed with the reader.
    const std::filesystem::path& scratch_folder() const override;
    std::uint64_t item_count() const override;
    bool has_title_column() const;
    // SQLite's longest value for this connection.
    std::uint64_t max_value_length() const;

    // The real spaces by their order, then key.
    const std::vector<PastySpace>& spaces() const override;
    // Every item converted, in the order of items().
    Result<std::unique_ptr<ItemWalk>> walk(const ConversionRules& rules, const std::atomic<bool>* stop) override;

    // The items in import order: items in a real space first, then newest first, then by key
    // descending. One walk at a time.
    class Items {
    public:
        // Nothing after the last item.
        Result<std::optional<PastyItem>> next();

    private:
        friend class Reader;
        explicit Items(store::CachedStatement statement) : statement_(std::move(statement)) {}
        store::CachedStatement statement_;
    };
    Result<Items> items();

    // Up to kMaxContents + 1 contents in key order: one more than kMaxContents tells that the
    // item has too many.
    Result<std::vector<PastyContent>> contents(std::int64_t item);

    // The value's length when it is a blob; nothing for NULL, text or a number.
    Result<std::optional<std::uint64_t>> blob_length(BlobAddress address);
    Result<Blob> open_blob(BlobAddress address);

    // The external data file a reference names, open and regular; nothing when the reference
    // is malformed, the file is missing, or it is a link or not a regular file.
    Result<std::optional<ExternalFile>> external_file(std::span<const std::uint8_t> reference);

private:
    struct State;
    explicit Reader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quill::imports
