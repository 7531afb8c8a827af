/*
 * Turns stored Pasty items into clips, or into rejections when an item is private or damaged.
 * convert_item checks the time, the ignored applications and the marker types before it locates
 * stored data, then ranks the accepted representations. From there it takes one of two paths: file
 * URLs, which replace everything else, or a single clipboard item whose pictures stay in the store
 * as streams while other data is read into memory under a budget. PastyWalk feeds it one item per
 * call from the reader it was made by, and passes on errors that are not about a damaged value.
 */
#include "imports/conversion.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "clip/privacy.h"
#include "clip/rtf_text.h"
#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "core/ascii.h"
#include "core/unicode.h"
#include "store/size_limit.h"

namespace quill::imports {
namespace {

constexpr std::string_view kFileListType = "NSFilenamesPboardType";
// The accepted types, highest priority first.
std::optional<int> priority(std::string_view type) {
    if (type == clip::kFileUrlType) return 0;
    if (type == kFileListType) return 1;
    // Ranks 0 and 1 belong to the file types, so images count up from 2 in the order of
    // clip::image_types() and the text types follow. With three image types they would be 2, 3 and
    // 4, and plain text 5.
    int rank = 2;
    for (const clip::ImageType& image : clip::image_types()) {
        if (image.type == type) return rank;
        ++rank;
    }
    for (std::string_view text :
         {clip::kPlainTextType, clip::kUrlType, clip::kRtfType, clip::kHtmlType, clip::kUrlNameType}) {
        if (text == type) return rank;
        ++rank;
    }
    return std::nullopt;
}

bool is_file_type(std::string_view type) { return type == clip::kFileUrlType || type == kFileListType; }

struct Retained {
    std::string type;
    int rank = 0;
    // Content order, which breaks ties of rank.
    std::size_t order = 0;
    BlobAddress data;
    // Where a picture's bytes are when its own value holds none.
    std::optional<BlobAddress> image;
};

// Splits failures in two: a damaged value costs just this item, while another error is returned as
// a failure of the whole call.
Result<Conversion> damaged_or(const Error& error) {
    if (error.code() == kDamagedValue) return Rejection::Damaged;
    return fail(error);
}

// The file URLs of an NSFilenamesPboardType property list: an array of 1 to 64 paths.
std::optional<std::vector<std::string>> file_list_urls(const Bytes& data) {
    // Checked before parsing, which bounds the parser's work and keeps the cast of the size to 32
    // bits lossless.
    if (data.size() > kFileListMaxBytes) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(data.data()), static_cast<std::uint32_t>(data.size()), &root);
    // Frees the whole tree on each return below. The nodes and the text pointers belong to it, so
    // the URLs are built as separate strings before it goes.
    std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
    if (root == nullptr || plist_get_node_type(root) != PLIST_ARRAY) return std::nullopt;
    std::uint32_t count = plist_array_get_size(root);
    if (count < 1 || count > kFileListMaxFiles) return std::nullopt;
    std::vector<std::string> urls;
    for (std::uint32_t i = 0; i < count; ++i) {
        plist_t node = plist_array_get_item(root, i);
        if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (text == nullptr) return std::nullopt;
        auto url = file_url_of_path(std::string_view(text, static_cast<std::size_t>(length)));
        // One path that cannot become a URL refuses the whole list, rather than yielding a shorter
        // one.
        if (!url) return std::nullopt;
        urls.push_back(std::move(*url));
    }
    return urls;
}

// An item with a picture gets the fixed budget, whatever the preferences say. Otherwise it is the
// reader's longest value, lowered to the item limit when there is one.
std::uint64_t data_budget(const Reader& reader, const ConversionRules& rules, bool pictures) {
    if (pictures) return kPictureItemBudget;
    std::uint64_t budget = reader.max_value_length();
    if (auto limit = store::item_limit_bytes(rules.item_limit_mib)) budget = std::min(budget, *limit);
    return budget;
}

// The representation's bytes in memory, when they are there and within the budget.
Result<std::optional<Bytes>> read_data(Reader& reader, BlobAddress address, std::uint64_t budget) {
    auto stored = StoredData::locate(reader, address);
    if (!stored) return fail(stored.error());
    if (!*stored) return std::nullopt;
    return (*stored)->read_all(budget);
}

}  // namespace

std::optional<std::int64_t> clip_time(double stamp) {
    // A stamp of 1.5 gives (1.5 + 978307200) * 1000 = 978307201500. Testing the product rather
    // than the stamp also catches a finite stamp that overflows to infinity.
    double ms = (stamp + kCoreDataEpoch) * 1000.0;
    if (!std::isfinite(ms)) return std::nullopt;
    double rounded = std::round(ms);
    // 2^63: the first value that does not fit.
    constexpr double kLimit = 9'223'372'036'854'775'808.0;
    // The bounds differ because -2^63 fits and 2^63 does not. The test has to come before the
    // cast, which is undefined for a double out of range.
    if (rounded < -kLimit || rounded >= kLimit) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

std::optional<std::string> file_url_of_path(std::string_view path) {
    if (path.empty() || path.front() != '/' || !unicode::valid_utf8(path) || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    return clip::file_url(path);
}

Result<Conversion> convert_item(Reader& reader, const PastyItem& pasty, const ConversionRules& rules,
                                const std::atomic<bool>* stop) {
    std::optional<std::int64_t> time = pasty.stamp ? clip_time(*pasty.stamp) : std::nullopt;
    if (!time) return Rejection::Damaged;
    if (clip::is_ignored_app(rules.ignored_apps, pasty.bundle)) return Rejection::Privacy;

    auto contents = reader.contents(pasty.key);
    if (!contents) return damaged_or(contents.error());
    if (contents->size() > kMaxContents) return Rejection::Damaged;
    // Looks through all the contents before keeping one, so a marker in last place still rejects
    // the whole item.
    for (const PastyContent& content : *contents)
        if (clip::is_marker_type(content.type)) return Rejection::Privacy;

    std::vector<Retained> retained;
    for (const PastyContent& content : *contents) {
        // A name given by clip::legacy_type replaces the stored one before ranking, so the
        // comparisons further down see the replacement.
        std::string type(clip::legacy_type(content.type).value_or(content.type));
        std::optional<BlobAddress> image;
        if (content.image) image = BlobAddress{BlobColumn::ImageData, *content.image};
        if (auto rank = priority(type)) {
            retained.push_back(
                {std::move(type), *rank, retained.size(), {BlobColumn::ContentData, content.key}, image});
        } else if (image) {
            // The type is not accepted but a picture is attached, so the picture is kept as TIFF
            // with its own address as the main data. The dereference below relies on
            // clip::image_types() listing this type.
            std::string tiff = "public.tiff";
            int tiff_rank = *priority(tiff);
            retained.push_back({std::move(tiff), tiff_rank, retained.size(), *image, std::nullopt});
        }
    }
    // std::sort is not stable; comparing the order as well makes the result the same on each run.
    std::sort(retained.begin(), retained.end(), [](const Retained& a, const Retained& b) {
        return std::tie(a.rank, a.order) < std::tie(b.rank, b.order);
    });
    // Decided by type alone, before data is located, so a picture that later proves empty still
    // selects the picture budget.
    bool pictures =
        std::any_of(retained.begin(), retained.end(), [](const Retained& r) { return clip::is_image_type(r.type); });
    std::uint64_t budget = data_budget(reader, rules, pictures);

    ConvertedItem out;
    out.key = pasty.key;
    out.time = *time;
    out.title = pasty.title;
    out.application = pasty.application;
    out.bundle = pasty.bundle;
    out.space = pasty.space;

    // Files: one clipboard item per file, and nothing else of the item.
    std::vector<std::string> urls;
    // Set once a file type has data. If the file types are all empty, the item goes on to the
    // other path and is judged by its remaining representations.
    bool files = false;
    for (const Retained& r : retained) {
        if (!is_file_type(r.type)) continue;
        auto data = read_data(reader, r.data, budget);
        if (!data) return damaged_or(data.error());
        if (!*data || (*data)->empty()) continue;
        files = true;
        if (r.type == clip::kFileUrlType) {
            if (!clip::local_file_path(as_text(**data))) return Rejection::Damaged;
            urls.emplace_back(as_text(**data));
        } else {
            auto listed = file_list_urls(**data);
            if (!listed) return Rejection::Damaged;
            urls.insert(urls.end(), listed->begin(), listed->end());
        }
    }
    if (files) {
        // Keeps the first appearance of each URL, since the single URL and the file list can name
        // the same file: A, B, A becomes A, B.
        for (std::size_t i = 0; i < urls.size(); ++i) {
            if (std::find(urls.begin(), urls.begin() + static_cast<std::ptrdiff_t>(i), urls[i]) !=
                urls.begin() + static_cast<std::ptrdiff_t>(i))
                continue;
            out.content.content.push_back(ClipItem{{{std::string(clip::kFileUrlType), to_bytes(urls[i])}}});
        }
        return out;
    }

    ClipItem item;
    for (const Retained& r : retained) {
        if (is_file_type(r.type)) continue;
        if (!clip::is_image_type(r.type)) {
            auto data = read_data(reader, r.data, budget);
            if (!data) return damaged_or(data.error());
            // Nothing to paste, as a copy with nothing readable is nothing to keep.
            if (*data && !(*data)->empty()) item.representations.push_back({r.type, std::move(**data)});
            continue;
        }
        auto stored = StoredData::locate(reader, r.data);
        if (!stored) return damaged_or(stored.error());
        // Captures stored by reference, so the second call judges the image column's value if that
        // was looked up in between.
        auto empty = [&] { return !*stored || (*stored)->size() == 0; };
        if (empty() && r.image) {
            stored = StoredData::locate(reader, *r.image);
            if (!stored) return damaged_or(stored.error());
        }
        if (empty()) continue;
        // The index and the size must be taken before the two lines below, which move the stored
        // data away and append the representation. That representation stays empty, as its bytes
        // come from the stream.
        out.content.streamed.push_back({0, item.representations.size(), (*stored)->size(), nullptr});
        out.pictures.push_back(std::make_unique<StoredData>(std::move(**stored)));
        item.representations.push_back({r.type, {}});
    }
    if (item.representations.empty()) return Rejection::Damaged;

    // Derives plain text from RTF when none was stored. The text is a separate value by the time
    // of the append, which may move the representations and leave rtf dangling. Appending at the
    // end keeps the indexes in streamed valid.
    if (item.find(clip::kPlainTextType) == nullptr)
        if (const Representation* rtf = item.find(clip::kRtfType))
            if (auto text = clip::rtf_to_text(rtf->data); text && !text->empty())
                item.representations.push_back({std::string(clip::kPlainTextType), to_bytes(*text)});
    out.content.content.push_back(std::move(item));
    out.restart_sources(stop);
    return out;
}

}  // namespace quill::imports

namespace quill::imports {
namespace {

// Borrows the reader and the stop flag, so both must outlive the walk; the rules are its own.
class PastyWalk final : public ItemWalk {
public:
    PastyWalk(Reader& reader, Reader::Items items, ConversionRules rules, const std::atomic<bool>* stop)
        : reader_(reader), items_(std::move(items)), rules_(std::move(rules)), stop_(stop) {}

    Result<std::optional<Conversion>> next() override {
        auto item = items_.next();
        if (!item) return fail(item.error());
        if (!*item) return std::nullopt;
        auto converted = convert_item(reader_, **item, rules_, stop_);
        if (!converted) return fail(converted.error());
        return walked(std::move(*converted));
    }

private:
    Reader& reader_;
    Reader::Items items_;
    ConversionRules rules_;
    const std::atomic<bool>* stop_;
};

}  // namespace

Result<std::unique_ptr<ItemWalk>> Reader::walk(const ConversionRules& rules, const std::atomic<bool>* stop) {
    auto walked = items();
    if (!walked) return fail(walked.error());
    return std::unique_ptr<ItemWalk>(std::make_unique<PastyWalk>(*this, std::move(*walked), rules, stop));
}

}  // namespace quill::imports
