/*
 * Turns what the clipboard offers for one copy into the content to be stored, in two passes over
 * its items that share one budget. The first pass takes the main data of an item, which is its
 * file reference or else its first readable image or text, and notes a link's title. The second
 * begins only after the first has been over every item and spends what is left on further texts,
 * the title and plain text derived from RTF. The outcomes of the reads gather in two flags for the
 * whole copy, and these give the reason when nothing can be kept.
 */
#include "capture/copy_reader.h"

#include <plist/plist.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "capture/status_texts.h"
#include "clip/rtf_text.h"
#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "core/unicode.h"
#include "store/limits.h"

namespace quill::capture {
namespace {

using platform::ClipboardRead;
using platform::ClipboardReader;

// What one copy may carry; no value means no limit.
class Budget {
public:
    // The smaller of the two limits rules. 0 MiB sets no limit of its own, so `most_bytes` still
    // applies unless it is the largest size_t, which stands for none: 0 with 5,000 leaves 5,000
    // bytes.
    Budget(std::uint64_t item_limit_mib, std::size_t most_bytes) {
        constexpr auto kMax = std::numeric_limits<std::size_t>::max();
        if (most_bytes != kMax) remaining_ = most_bytes;
        if (item_limit_mib == 0) return;
        // A limit whose byte count would not fit size_t is clamped, as the product would otherwise
        // wrap round to a small number.
        std::size_t limit =
            item_limit_mib > kMax / store::kMib ? kMax : static_cast<std::size_t>(item_limit_mib * store::kMib);
        remaining_ = std::min(limit, remaining_.value_or(kMax));
    }
    bool allows(std::size_t length) const { return !remaining_ || length <= *remaining_; }
    // Call only after allows() accepted the same length: the subtraction is unsigned and would
    // wrap to a huge allowance.
    void take(std::size_t length) {
        if (remaining_) *remaining_ -= length;
    }
    std::optional<std::size_t> remaining() const { return remaining_; }

private:
    std::optional<std::size_t> remaining_;
};

// A link and its page title from a web-link list: an array of two arrays of one string each.
struct LinkPair {
    std::string link;
    std::string title;
};

std::optional<std::string> single_string(plist_t array) {
    if (array == nullptr || plist_get_node_type(array) != PLIST_ARRAY || plist_array_get_size(array) != 1)
        return std::nullopt;
    plist_t node = plist_array_get_item(array, 0);
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (text == nullptr) return std::nullopt;
    // Copied out, because the pointer belongs to the plist tree, which read_link_pair frees when
    // it returns.
    std::string value(text, static_cast<std::size_t>(length));
    if (!unicode::valid_utf8(value)) return std::nullopt;
    return value;
}

std::optional<LinkPair> read_link_pair(const Bytes& data) {
    plist_t root = nullptr;
    // Failure shows as a root that is still null. The narrowing cast loses nothing, since the
    // caller reads at most kWebLinkListMaxBytes.
    plist_from_memory(reinterpret_cast<const char*>(data.data()), static_cast<std::uint32_t>(data.size()), &root);
    // Frees the whole tree on each way out; the nodes taken from it are borrowed and must not be
    // freed on their own.
    std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
    if (root == nullptr || plist_get_node_type(root) != PLIST_ARRAY || plist_array_get_size(root) != 2)
        return std::nullopt;
    auto link = single_string(plist_array_get_item(root, 0));
    auto title = single_string(plist_array_get_item(root, 1));
    if (!link || !title) return std::nullopt;
    return LinkPair{std::move(*link), std::move(*title)};
}

// One item while the two passes build its representation list.
struct ItemInProgress {
    std::vector<std::string> types;
    ClipItem item;
    // Text types left for the second pass, in vocabulary order.
    std::vector<std::string_view> deferred;
    std::optional<std::string> title;
    // Set only when the title came from a web-link list: the link it was paired with there.
    std::optional<std::string> remembered_link;

    bool has(std::string_view type) const { return clip::has_type(types, type); }
    void add(std::string_view type, Bytes data) {
        item.representations.push_back(Representation{std::string(type), std::move(data)});
    }
    bool holds(std::string_view type) const { return item.find(type) != nullptr; }
};

// Reads the items of one copy within its budget; nothing when the copy must be skipped.
class CopyReader {
public:
    CopyReader(ClipboardReader& clipboard_reader, std::uint64_t item_limit_mib, std::size_t most_bytes)
        : clipboard_reader_(clipboard_reader), budget_(item_limit_mib, most_bytes) {}

    std::expected<ClipContent, CopyUnread> read(std::vector<ItemInProgress> items) {
        // Main data for all items comes before extras for any. With 10 bytes allowed and two items
        // that each offer a 4-byte text and a 6-byte second one, both 4-byte texts are kept and
        // neither second one fits in the 2 bytes left.
        for (std::size_t index = 0; index < items.size(); ++index)
            if (!first_pass(index, items[index])) return std::unexpected(why_unread());
        ClipContent content;
        content.reserve(items.size());
        bool anything = false;
        for (std::size_t index = 0; index < items.size(); ++index) {
            second_pass(index, items[index]);
            anything = anything || !items[index].item.representations.empty();
            // An item that gave nothing is still appended, empty, so that the others keep their
            // positions.
            content.push_back(std::move(items[index].item));
        }
        // Nothing readable (all over the budget, refused, or of types the history does not
        // keep) would be stored as a blank clip.
        if (!anything) return std::unexpected(why_unread());
        return content;
    }

private:
    // The flags cover the whole copy, so the reason may come from an earlier item than the one
    // that ended the reading.
    CopyUnread why_unread() const {
        if (over_budget_) return CopyUnread::OverBudget;
        return read_failed_ ? CopyUnread::ReadFailed : CopyUnread::GaveNothing;
    }

    // A read that counts against the budget: non-empty data that fits.
    std::optional<Bytes> take(std::size_t item, std::string_view type) {
        // The reader is given what is left as its cap, yet the size is checked again below, so the
        // budget holds even if more comes back.
        ClipboardRead read = clipboard_reader_.read(item, type, budget_.remaining());
        over_budget_ = over_budget_ || read.status == ClipboardRead::Status::TooLarge ||
                       (read.status == ClipboardRead::Status::Data && !budget_.allows(read.data.size()));
        read_failed_ = read_failed_ || read.status == ClipboardRead::Status::Missing;
        // Empty data sets neither flag, which is how a copy can end as GaveNothing.
        if (read.status != ClipboardRead::Status::Data || read.data.empty() || !budget_.allows(read.data.size()))
            return std::nullopt;
        budget_.take(read.data.size());
        return std::move(read.data);
    }

    // A look at data that is kept only after checks of its own, at most `max_bytes` long.
    std::optional<Bytes> look(std::size_t item, std::string_view type, std::size_t max_bytes) {
        // Touches neither the flags nor the budget, so a failed look does not change why a copy is
        // skipped; the caller charges for what it keeps.
        ClipboardRead read = clipboard_reader_.read(item, type, max_bytes);
        if (read.status != ClipboardRead::Status::Data || read.data.size() > max_bytes) return std::nullopt;
        return std::move(read.data);
    }

    // Returns false only when a file reference is offered but cannot be taken, and that drops the
    // whole copy, other items included. Any other shortfall just leaves the item with less.
    bool first_pass(std::size_t index, ItemInProgress& item) {
        if (item.has(clip::kFileUrlType)) {
            auto file = take(index, clip::kFileUrlType);
            if (!file) return false;
            item.add(clip::kFileUrlType, std::move(*file));
            // Images, texts and titles offered beside a file reference are not read.
            return true;
        }

        bool image = false;
        for (const clip::ImageType& image_type : clip::image_types()) {
            if (!item.has(image_type.type)) continue;
            // The first image type that can be taken wins; one that is refused, empty or too large
            // lets the next be tried.
            if (auto data = take(index, image_type.type)) {
                item.add(image_type.type, std::move(*data));
                image = true;
                break;
            }
        }

        for (std::string_view text_type : clip::text_types()) {
            if (!item.has(text_type)) continue;
            // Once the item holds an image or a text, further texts wait. A text that could not be
            // taken leaves the list empty, so the next type is tried in this pass.
            if (!item.item.representations.empty()) {
                item.deferred.push_back(text_type);
            } else if (auto data = take(index, text_type)) {
                item.add(text_type, std::move(*data));
            }
        }

        if (!image) read_link_title(index, item);
        return true;
    }

    void read_link_title(std::size_t index, ItemInProgress& item) {
        std::optional<std::string_view> list_type;
        for (std::string_view type : clip::web_link_list_types())
            if (item.has(type)) {
                list_type = type;
                break;
            }
        bool has_name = item.has(clip::kUrlNameType);
        if (!list_type && !has_name) return;

        std::optional<LinkPair> pair;
        if (list_type)
            if (auto data = look(index, *list_type, kWebLinkListMaxBytes)) pair = read_link_pair(*data);
        // The list's link is used only when the owner offers no URL type at all; one that was
        // offered but could not be read still rules it out.
        if (pair && !item.has(clip::kUrlType) && clip::read_web_link(pair->link) && budget_.allows(pair->link.size())) {
            budget_.take(pair->link.size());
            item.add(clip::kUrlType, to_bytes(pair->link));
        }

        // A name offered by itself beats the list's title, even when it is empty, and then the
        // item gets no title. One that is too long or not valid UTF-8 falls through to the list.
        if (has_name)
            if (auto name = look(index, clip::kUrlNameType, kLinkTitleMaxBytes);
                name && unicode::valid_utf8(as_text(*name))) {
                item.title = std::string(as_text(*name));
                return;
            }
        if (pair) {
            item.title = std::move(pair->title);
            item.remembered_link = std::move(pair->link);
        }
    }

    void second_pass(std::size_t index, ItemInProgress& item) {
        for (std::string_view type : item.deferred)
            if (auto data = take(index, type)) item.add(type, std::move(*data));

        // The size is checked again because a title from the list was bounded only by the list's
        // cap of 65,536 bytes, not by the 8,192 for titles.
        if (item.title && !item.title->empty() && item.title->size() <= kLinkTitleMaxBytes &&
            budget_.allows(item.title->size()) && title_matches_link(item)) {
            budget_.take(item.title->size());
            item.add(clip::kUrlNameType, to_bytes(*item.title));
        }

        // Asks what was kept, not what was offered, so plain text that was refused or did not fit
        // can still be replaced from the RTF. It must follow the deferred reads, or the item could
        // get plain text twice.
        if (!item.holds(clip::kPlainTextType))
            if (const Representation* rtf = item.item.find(clip::kRtfType))
                if (auto text = clip::rtf_to_text(rtf->data); text && !text->empty() && budget_.allows(text->size())) {
                    budget_.take(text->size());
                    item.add(clip::kPlainTextType, to_bytes(*text));
                }
    }

    // A title that came with a link belongs only next to that same link.
    static bool title_matches_link(const ItemInProgress& item) {
        // A title from the name type has no remembered link and passes. One from a list needs a
        // kept URL with exactly the same bytes; a trailing slash on just one of them loses the
        // title.
        if (!item.remembered_link) return true;
        const auto& representations = item.item.representations;
        return std::any_of(representations.begin(), representations.end(), [&](const Representation& representation) {
            return representation.type == clip::kUrlType && as_text(representation.data) == *item.remembered_link;
        });
    }

    ClipboardReader& clipboard_reader_;
    Budget budget_;
    // What the reads that count against the budget met; the looks at extras have caps of their own.
    bool over_budget_ = false;
    bool read_failed_ = false;
};

}  // namespace

std::expected<ClipContent, CopyUnread> read_copy(ClipboardReader& clipboard_reader,
                                                 std::vector<std::vector<std::string>> item_types,
                                                 std::uint64_t item_limit_mib, std::size_t most_bytes) {
    std::vector<ItemInProgress> items(item_types.size());
    // The order must stay as given, since the clipboard is read by item index.
    for (std::size_t index = 0; index < items.size(); ++index) items[index].types = std::move(item_types[index]);
    return CopyReader(clipboard_reader, item_limit_mib, most_bytes).read(std::move(items));
}

}  // namespace quill::capture
