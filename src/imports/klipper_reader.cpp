/*
 * Reads a Klipper history into memory and offers it as an ImportSource. open_klipper stages a copy
 * of the history file, maps it and hands the bytes to parse_klipper_history, which checks the
 * checksum and turns each record into a list of MIME formats. KlipperSource then owns the parsed
 * items, and its walks convert one of them per call. A record does not say how long it is, so the
 * first unreadable one ends the parse: the items before it are kept and the loss counts as one
 * damaged item.
 */
#include "imports/klipper_reader.h"

#include <zlib.h>

#include <cstring>

#include "core/unicode.h"
#include "imports/data_stream.h"
#include "imports/private_copy.h"
#include "imports/source_texts.h"
#include "imports/staged_folder.h"

namespace quill::imports {
namespace {

constexpr std::string_view kManager = "Klipper";
constexpr const char* kFileName = "history2.lst";
constexpr std::size_t kMaxName = 256;
constexpr std::uint32_t kMaxUrls = 4096;
constexpr std::uint32_t kMaxMetadata = 4096;
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The PNG QImage wrote into the stream: its chunks up to IEND.
std::optional<std::span<const std::uint8_t>> png_in(DataStream& stream) {
    auto signature = stream.raw(sizeof kPngSignature);
    if (!signature || std::memcmp(signature->data(), kPngSignature, sizeof kPngSignature) != 0) return std::nullopt;
    // The result is a view into the stream's own bytes, not a copy: it starts at the signature and
    // grows by each chunk read, which works because the reads follow one another without a gap.
    const std::uint8_t* start = signature->data();
    std::size_t length = sizeof kPngSignature;
    for (;;) {
        auto size = stream.u32();
        auto type = stream.raw(4);
        // The PNG format caps a chunk's length at 2^31 - 1.
        if (!size || !type || *size > 0x7FFFFFFF) return std::nullopt;
        if (!stream.raw(*size) || !stream.raw(4)) return std::nullopt;
        // A chunk is 4 bytes of length, 4 of type, its data and 4 of CRC. After the 8-byte
        // signature, an IHDR of 13 data bytes brings the length to 8 + 25 = 33, and an empty IEND
        // adds 12 more.
        length += 12 + *size;
        if (std::memcmp(type->data(), "IEND", 4) == 0) return std::span<const std::uint8_t>(start, length);
    }
}

// Reads the body of one record and leaves the stream at the start of the next. Nothing means the
// record is unreadable and the position lost; an empty list means a record that was read whole but
// holds no data.
std::optional<std::vector<MimeFormat>> item_in(DataStream& stream, const std::string& type) {
    std::vector<MimeFormat> formats;
    if (type == "string") {
        auto text = stream.string(kLongestValue);
        if (!text) return std::nullopt;
        formats.push_back({"text/plain", to_bytes(*text)});
    } else if (type == "url") {
        auto count = stream.u32();
        if (!count || *count > kMaxUrls) return std::nullopt;
        std::string list;
        for (std::uint32_t i = 0; i < *count; ++i) {
            auto url = stream.bytes();
            if (!url) return std::nullopt;
            list.append(reinterpret_cast<const char*>(url->data()), url->size());
            list += "\r\n";
        }
        auto pairs = stream.u32();
        if (!pairs || *pairs > kMaxMetadata) return std::nullopt;
        // Each pair is two strings. They are not kept, but have to be read to reach what follows
        // them.
        for (std::uint32_t i = 0; i < 2 * *pairs; ++i)
            if (!stream.string(1 << 20)) return std::nullopt;
        if (!stream.i32()) return std::nullopt;  // cut or copied
        formats.push_back({"text/uri-list", to_bytes(list)});
    } else if (type == "image") {
        auto present = stream.i32();
        if (!present) return std::nullopt;
        // An image record without a picture ends here. Its empty list is later rejected as
        // damaged, while the records after it are still read.
        if (*present == 0) return formats;
        auto png = png_in(stream);
        if (!png) return std::nullopt;
        formats.push_back({"image/png", Bytes(png->begin(), png->end())});
    } else {
        // The layout of an unknown type is unknown too, so there is no way to skip to the next
        // record.
        return std::nullopt;
    }
    return formats;
}

class KlipperWalk final : public ItemWalk {
public:
    // Refers to the source's history without copying it, so a walk must not outlive its
    // KlipperSource.
    KlipperWalk(const KlipperHistory& history, ConversionRules rules, std::int64_t now, const std::atomic<bool>* stop)
        : history_(history), rules_(std::move(rules)), now_(now), stop_(stop) {}

    Result<std::optional<Conversion>> next() override {
        std::uint64_t index = key_++;
        if (index < history_.items.size()) {
            MimeItem item;
            item.key = static_cast<std::int64_t>(index);
            item.time = made_up_time(now_, index);
            // Copied, since the conversion moves the data out of its formats and later walks need
            // the history intact.
            item.formats = history_.items[index];
            return walked(convert_mime_item(std::move(item), rules_, stop_));
        }
        // With 3 items and a truncated history, calls 1 to 3 give the items, call 4 gives Damaged
        // and call 5 nothing. item_count() counts the same extra item.
        if (index == history_.items.size() && history_.truncated) return walked(Rejection::Damaged);
        return std::nullopt;
    }

private:
    const KlipperHistory& history_;
    ConversionRules rules_;
    std::int64_t now_;
    const std::atomic<bool>* stop_;
    std::uint64_t key_ = 0;
};

class KlipperSource final : public ImportSource {
public:
    KlipperSource(StagedFolder staged, KlipperHistory history)
        : staged_(std::move(staged)), history_(std::move(history)) {
        scratch_ = staged_.stage.path();
    }

    std::uint64_t item_count() const override { return history_.items.size() + (history_.truncated ? 1 : 0); }
    const std::vector<SourceSpace>& spaces() const override { return spaces_; }
    const std::filesystem::path& scratch_folder() const override { return scratch_; }
    bool times_made_up() const override { return true; }

    Result<std::unique_ptr<ItemWalk>> walk(const ConversionRules& rules, const std::atomic<bool>* stop) override {
        // The moment is the one kept at opening, so every walk gives an item the same time.
        return std::unique_ptr<ItemWalk>(std::make_unique<KlipperWalk>(history_, rules, staged_.now, stop));
    }

private:
    StagedFolder staged_;
    KlipperHistory history_;
    std::vector<SourceSpace> spaces_;
    std::filesystem::path scratch_;
};

}  // namespace

std::optional<KlipperHistory> parse_klipper_history(std::span<const std::uint8_t> file) {
    DataStream outer(file);
    auto crc = outer.u32();
    auto data = outer.bytes();
    if (!crc || !data) return std::nullopt;
    // zlib's crc32 takes at most 4 GiB at a time, which a QByteArray never passes.
    auto computed = ::crc32(0, data->data(), static_cast<uInt>(data->size()));
    if (computed != *crc) return std::nullopt;

    // The items lie in a stream of their own inside the checked byte array.
    DataStream stream(*data);
    // Klipper's version, written as a C string: its length with the NUL, then the bytes.
    auto version = stream.bytes();
    // Even an empty version has its NUL, so a length of 0 is refused.
    if (!version || version->empty() || version->size() > kMaxName || version->back() != '\0') return std::nullopt;
    KlipperHistory history;
    // An empty history is valid: the loop does not run and the result has no items.
    while (!stream.at_end()) {
        auto type = stream.string(kMaxName);
        std::optional<std::vector<MimeFormat>> item;
        if (type) item = item_in(stream, *type);
        if (!item) {
            history.truncated = true;
            break;
        }
        history.items.push_back(std::move(*item));
    }
    return history;
}

Result<std::unique_ptr<ImportSource>> open_klipper(const std::filesystem::path& folder,
                                                   const std::filesystem::path& scratch, std::int64_t now,
                                                   const std::atomic<bool>* stop) {
    auto staged = StagedFolder::open(folder, scratch, kManager, now);
    if (!staged) return fail(staged.error());
    auto copied = staged->copy(kFileName, kManager, stop);
    if (!copied) return fail(copied.error());
    // A copy that did not fail but gave false is reported as no history there, not as a copying
    // error.
    if (!*copied) return fail(texts::kNoKlipperHistory);
    auto mapped = MappedFile::map(staged->staged(kFileName));
    if (!mapped) return fail(Error(fill(texts::kCannotCopy, {kManager}), mapped.error()));
    // The parsed items own their bytes, so the mapping may end with this function.
    auto history = parse_klipper_history(mapped->bytes());
    if (!history) return fail(texts::kNotKlipperHistory);
    return std::unique_ptr<ImportSource>(std::make_unique<KlipperSource>(std::move(*staged), std::move(*history)));
}

}  // namespace quill::imports
