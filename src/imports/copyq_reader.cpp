/*
 * Reads CopyQ's tab files and offers their items as clips, with tabs other than the clipboard tab
 * turned into spaces. open_copyq copies the configuration and the tab files into a staged folder,
 * maps the tabs, has copyq_tab_layout find where each item lies, and then settles order, spaces
 * and keys. The resulting CopyqSource owns the mappings, and each CopyqWalk borrows them and
 * decodes one item per call with parse_copyq_item. An item's key also feeds its made-up time, so
 * keys are fixed before the tabs are put in walking order. count_copyq_items works apart from
 * this, from the files' first bytes alone.
 */
#include "imports/copyq_reader.h"

#include <unistd.h>

#include <algorithm>

#include "core/unicode.h"
#include "imports/data_stream.h"
#include "imports/private_copy.h"
#include "imports/source_texts.h"
#include "imports/staged_folder.h"

namespace quill::imports {
namespace {

constexpr std::string_view kManager = "CopyQ";
constexpr std::string_view kTabPrefix = "copyq_tab_";
constexpr std::string_view kTabSuffix = ".dat";
constexpr const char* kConfigName = "copyq.conf";
constexpr std::string_view kNotesMime = "application/x-copyq-item-notes";
// Formats an item may have, and a MIME type's longest name.
constexpr std::int32_t kMaxFormats = 1024;
constexpr std::size_t kMaxMimeBytes = 2048;
constexpr std::size_t kMaxConfigBytes = 1 << 20;

// CopyQ's short forms of the common MIME type prefixes.
std::optional<std::string> expand_mime(std::string_view stored) {
    if (stored.empty()) return std::nullopt;
    // The first character is a code and the rest is kept as it stands: "8plain" becomes
    // "text/plain", and "0text/plain" becomes "text/plain" too.
    std::string_view rest = stored.substr(1);
    switch (stored.front()) {
        case '0': return std::string(rest);
        case '7': return "image/" + std::string(rest);
        case '8': return "text/" + std::string(rest);
        case '9': return "application/" + std::string(rest);
        case 'a': return "audio/" + std::string(rest);
        case 'b': return "video/" + std::string(rest);
        // An unknown code does not spoil the item: parse_copyq_item reads past the data and leaves
        // that format out.
        default: return std::nullopt;
    }
}

// Whether the import has a use for the format: the rest is not read at all.
bool wanted(std::string_view mime) {
    return mime.starts_with("text/") || mime.starts_with("image/") || mime == kNotesMime ||
           mime == "x-kde-passwordManagerHint" || mime == "x-special/gnome-copied-files" ||
           mime.starts_with("org.nspasteboard.") || mime == "UTF8_STRING";
}

// Gives a format's data in its plain form, or nothing when it would pass the limit or does not
// inflate. The caller then drops the format and keeps the item.
std::optional<Bytes> format_data(std::span<const std::uint8_t> stored, bool compressed, std::uint64_t limit) {
    if (!compressed) {
        if (stored.size() > limit) return std::nullopt;
        return Bytes(stored.begin(), stored.end());
    }
    // qCompress output starts with a four-byte length, so empty input has nothing to inflate and
    // counts as an empty value.
    if (stored.empty()) return Bytes{};
    return q_uncompress(stored, limit);
}

std::optional<std::uint8_t> base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0' + 52);
    // Takes the URL-safe alphabet as well as the standard one, whose slash cannot occur in a file
    // name.
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return std::nullopt;
}

std::optional<std::string> base64_decode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    std::string out;
    // Collects six bits per character and emits a byte once eight are there. For "Jm" the values 9
    // and 38 make 614 in twelve bits; shifted right by the four left over, that is 38, an
    // ampersand. Older bits run off the top harmlessly, as the mask takes just the wanted byte,
    // and bits left at the end are dropped.
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        auto value = base64_value(c);
        if (!value) return std::nullopt;
        buffer = (buffer << 6) | *value;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// The value of `key` in copyq.conf's [Options], as written there (no escapes undone but "\\").
std::optional<std::string> config_value(std::string_view config, std::string_view key) {
    // Follows the section headers, so a key of the same name in another section is passed over.
    // The first match in [Options] wins.
    bool options = false;
    while (!config.empty()) {
        std::size_t end = config.find('\n');
        std::string_view line = unicode::trim(config.substr(0, end));
        config = end == std::string_view::npos ? std::string_view{} : config.substr(end + 1);
        if (line.starts_with('[')) {
            options = line == "[Options]";
            continue;
        }
        // The equals sign has to follow the key directly, so "tabs" does not match a line that
        // starts with "tabs_extra=". The size test comes first to keep the index in range.
        if (!options || !line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
        std::string_view value = line.substr(key.size() + 1);
        // Needs two characters, so that a lone quote is not taken for both the opening and the
        // closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

// A QSettings string list: "a, b, c" with "\\," for a comma... CopyQ writes names plainly.
std::vector<std::string> config_list(std::string_view value) {
    std::vector<std::string> items;
    std::string current;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash makes the next character literal: "a\,b, c" gives "a,b" and "c". One at the
        // very end has nothing to escape and is kept.
        if (value[i] == '\\' && i + 1 < value.size()) {
            current += value[++i];
        } else if (value[i] == ',') {
            items.emplace_back(unicode::trim(current));
            current.clear();
        } else {
            current += value[i];
        }
    }
    // A blank last piece is dropped, while a blank one between two commas is kept as an empty
    // name: "a,,b," gives "a", "" and "b".
    if (!unicode::trim(current).empty()) items.emplace_back(unicode::trim(current));
    return items;
}

struct Tab {
    std::string name;
    MappedFile file;
    // Its spans point into the bytes of file, so the two must stay together for as long as the
    // items are read.
    CopyqTabLayout layout;
    // The space it becomes; nothing for the clipboard tab.
    std::optional<std::int64_t> space;
    // The key, and so the made-up time, of its first item: the clipboard tab's come first.
    std::uint64_t first_key = 0;
};

class CopyqSource;

// Goes through the tabs with two cursors, tab_ and row_. It holds the tabs by reference, so the
// source that made it must outlive it.
class CopyqWalk final : public ItemWalk {
public:
    CopyqWalk(const std::vector<Tab>& tabs, ConversionRules rules, std::int64_t now, const std::atomic<bool>* stop)
        : tabs_(tabs), rules_(std::move(rules)), now_(now), stop_(stop) {}

    Result<std::optional<Conversion>> next() override {
        while (tab_ < tabs_.size()) {
            const Tab& tab = tabs_[tab_];
            if (row_ < tab.layout.items.size()) {
                // Computed before row_ advances in the call below. Row 3 of a tab whose first key
                // is 10 has index 13, which becomes both the item's key and the input to its time.
                std::uint64_t index = tab.first_key + row_;
                return walked(convert(tab, tab.layout.items[row_++], index));
            }
            // A cut tab yields one rejection after its whole items. reported_ keeps it to one, and
            // is cleared when the next tab begins.
            bool broken = tab.layout.truncated && !reported_;
            if (broken) {
                // The item the file was cut in.
                reported_ = true;
                return walked(Rejection::Damaged);
            }
            ++tab_;
            row_ = 0;
            reported_ = false;
        }
        return std::nullopt;
    }

private:
    Conversion convert(const Tab& tab, std::span<const std::uint8_t> stored, std::uint64_t index) {
        auto formats = parse_copyq_item(stored, kLongestValue, text_budget(rules_));
        if (!formats) return Rejection::Damaged;
        MimeItem item;
        item.key = static_cast<std::int64_t>(index);
        item.time = made_up_time(now_, index);
        item.space = tab.space;
        for (MimeFormat& format : *formats) {
            // Notes become the title instead of a format; if there are several, the last one
            // stands.
            if (format.mime == kNotesMime) {
                item.title = std::string(as_text(format.data));
                continue;
            }
            item.formats.push_back(std::move(format));
        }
        return convert_mime_item(std::move(item), rules_, stop_);
    }

    const std::vector<Tab>& tabs_;
    ConversionRules rules_;
    std::int64_t now_;
    const std::atomic<bool>* stop_;
    std::size_t tab_ = 0;
    std::size_t row_ = 0;
    bool reported_ = false;
};

class CopyqSource final : public ImportSource {
public:
    CopyqSource(StagedFolder staged, std::vector<Tab> tabs, std::vector<SourceSpace> spaces)
        : staged_(std::move(staged)), tabs_(std::move(tabs)), spaces_(std::move(spaces)) {
        // Read from the member, because the parameter has already been moved from.
        scratch_ = staged_.stage.path();
        // Adds one for a cut tab, matching the extra rejection of the walk: five whole items and a
        // cut one count as six.
        for (const Tab& tab : tabs_) count_ += tab.layout.items.size() + (tab.layout.truncated ? 1 : 0);
    }

    std::uint64_t item_count() const override { return count_; }
    const std::vector<SourceSpace>& spaces() const override { return spaces_; }
    const std::filesystem::path& scratch_folder() const override { return scratch_; }
    bool times_made_up() const override { return true; }

    Result<std::unique_ptr<ItemWalk>> walk(const ConversionRules& rules, const std::atomic<bool>* stop) override {
        // Each walk gets the same tabs, keys and now, so the values that go into an item's made-up
        // time do not change between planning and the run.
        return std::unique_ptr<ItemWalk>(std::make_unique<CopyqWalk>(tabs_, rules, staged_.now, stop));
    }

private:
    StagedFolder staged_;
    std::vector<Tab> tabs_;
    std::vector<SourceSpace> spaces_;
    std::filesystem::path scratch_;
    std::uint64_t count_ = 0;
};

}  // namespace

std::optional<std::vector<MimeFormat>> parse_copyq_item(std::span<const std::uint8_t> stored, std::uint64_t limit,
                                                        std::uint64_t text_limit) {
    DataStream stream(stored);
    auto first = stream.i32();
    if (!first) return std::nullopt;
    // -2: short MIME names and a compression flag; -1: full names and the flag; else the
    // oldest layout, where the number is the count and all data is compressed.
    int version = *first == -2 ? 3 : *first == -1 ? 2 : 1;
    // In the oldest layout the first number is already the count; the other two store it after the
    // version mark.
    std::optional<std::int32_t> count = first;
    if (version != 1) count = stream.i32();
    if (!count || *count < 0 || *count > kMaxFormats) return std::nullopt;
    std::vector<MimeFormat> formats;
    for (std::int32_t i = 0; i < *count; ++i) {
        auto stored_mime = stream.string(kMaxMimeBytes);
        if (!stored_mime) return std::nullopt;
        std::optional<std::string> mime = version == 3 ? expand_mime(*stored_mime) : stored_mime;
        bool compressed = true;
        if (version != 1) {
            auto flag = stream.boolean();
            if (!flag) return std::nullopt;
            compressed = *flag;
        }
        // Read before deciding whether the format is wanted, since the stream has to move past the
        // data to reach the next format.
        auto data = stream.bytes();
        if (!data) return std::nullopt;
        if (!mime || !wanted(*mime)) continue;
        std::uint64_t allowed = mime->starts_with("image/") ? limit : std::min(limit, text_limit);
        auto bytes = format_data(*data, compressed, allowed);
        if (!bytes) continue;
        // The formats share one limit. With 100 bytes allowed, a picture of 60 leaves 40, so a
        // next one of 50 is left out and a later one of 30 still fits. The subtraction cannot wrap
        // as long as the data kept is within the limit it was given.
        limit -= bytes->size();
        formats.push_back({std::move(*mime), std::move(*bytes)});
    }
    // Bytes after the last format mean that the layout was misread, so the item is refused as a
    // whole.
    if (!stream.at_end()) return std::nullopt;
    return formats;
}

std::optional<CopyqTabLayout> copyq_tab_layout(std::span<const std::uint8_t> file) {
    DataStream stream(file);
    auto count = stream.i32();
    // Every item takes at least its four bytes of count.
    if (!count || *count < 0 || static_cast<std::uint64_t>(*count) > stream.remaining() / 4) return std::nullopt;
    // An empty tab is its count alone: zeros that go on (a sparse file, say) are something else.
    if (*count == 0 && !stream.at_end()) return std::nullopt;
    CopyqTabLayout layout;
    for (std::int32_t i = 0; i < *count; ++i) {
        std::size_t start = file.size() - stream.remaining();
        // Steps over one item without decoding it. It has to follow the same layouts as
        // parse_copyq_item: a format added to one must be added to the other, or the item bounds
        // go wrong.
        auto skip = [&]() -> bool {
            auto first = stream.i32();
            if (!first) return false;
            int version = *first == -2 ? 3 : *first == -1 ? 2 : 1;
            std::optional<std::int32_t> formats = first;
            if (version != 1) formats = stream.i32();
            if (!formats || *formats < 0 || *formats > kMaxFormats) return false;
            for (std::int32_t f = 0; f < *formats; ++f) {
                // QDataStream writes the length 0xFFFFFFFF for a null string, and no bytes follow
                // it. That is why this value passes without the size test and without skipping
                // ahead.
                auto length = stream.u32();
                if (!length || (*length != 0xFFFFFFFF && (*length > kMaxMimeBytes || !stream.raw(*length))))
                    return false;
                if (version != 1 && !stream.u8()) return false;
                if (!stream.bytes()) return false;
            }
            return true;
        };
        if (!skip()) {
            // Nothing of the file parses: it is not a tab file.
            if (i == 0) return std::nullopt;
            // The items found so far are kept, and the flag stands for the one that broke off.
            layout.truncated = true;
            return layout;
        }
        std::size_t end = file.size() - stream.remaining();
        // A view into the mapped file, not a copy, so it is valid just as long as the mapping.
        layout.items.push_back(file.subspan(start, end - start));
    }
    return layout;
}

std::optional<std::string> copyq_tab_name(std::string_view file_name) {
    // The prefix ends in an underscore and the suffix begins with a dot, so they cannot overlap in
    // a short name, and both can be cut off in turn. "copyq_tab_.dat" leaves an empty name, which
    // is refused below.
    if (!file_name.starts_with(kTabPrefix) || !file_name.ends_with(kTabSuffix)) return std::nullopt;
    file_name.remove_prefix(kTabPrefix.size());
    file_name.remove_suffix(kTabSuffix.size());
    auto name = base64_decode(file_name);
    if (!name || name->empty() || !unicode::valid_utf8(*name)) return std::nullopt;
    return name;
}

Result<std::optional<std::uint64_t>> count_copyq_items(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error)
        return fail(Error(fill(texts::kCannotOpenFolder, {kManager}), Error::os(error.value(), folder.string())));
    auto folder_fd = open_folder_without_links(canonical);
    if (!folder_fd) return fail(Error(fill(texts::kCannotOpenFolder, {kManager}), folder_fd.error()));
    auto names = folder_names(folder_fd->get());
    if (!names) return fail(Error(fill(texts::kCannotOpenFolder, {kManager}), names.error()));
    // Stays empty until a tab file has been counted, so a folder whose tabs hold no items gives 0
    // and one without usable tab files gives nothing.
    std::optional<std::uint64_t> total;
    for (const std::string& name : *names) {
        if (!copyq_tab_name(name)) continue;
        auto opened = open_regular_file(folder_fd->get(), name);
        if (!opened) return fail(opened.error());
        auto* file = std::get_if<OpenedFile>(&*opened);
        if (file == nullptr) continue;
        std::uint8_t head[4];
        // A file too short for a count, or one that cannot be read, is passed over without failing
        // the whole count.
        if (file->size < sizeof head || ::pread(file->fd.get(), head, sizeof head, 0) != sizeof head) continue;
        // A count of 1000 in a file of 404 bytes adds just (404 - 4) / 4 = 100 to the total.
        auto count = DataStream(head).i32();
        if (!count || *count < 0) continue;
        // Every item takes at least its four bytes of count.
        total = total.value_or(0) + std::min<std::uint64_t>(*count, (file->size - sizeof head) / 4);
    }
    return total;
}

Result<std::unique_ptr<ImportSource>> open_copyq(const std::filesystem::path& folder,
                                                 const std::filesystem::path& scratch, std::int64_t now,
                                                 const std::atomic<bool>* stop) {
    auto staged = StagedFolder::open(folder, scratch, kManager, now);
    if (!staged) return fail(staged.error());
    auto names = folder_names(staged->folder_fd.get());
    if (!names) return fail(Error(fill(texts::kCannotOpenFolder, {kManager}), names.error()));

    std::string clipboard_tab = kCopyqClipboardTab;
    std::vector<std::string> order;
    // The configuration is optional. Where it cannot be copied or mapped, or is too large, the
    // clipboard tab keeps its default name and order stays empty.
    if (auto has_config = staged->copy(kConfigName, kManager, stop); has_config && *has_config) {
        if (auto config = MappedFile::map(staged->staged(kConfigName));
            config && config->bytes().size() <= kMaxConfigBytes) {
            std::string_view text(reinterpret_cast<const char*>(config->bytes().data()), config->bytes().size());
            if (auto value = config_value(text, "clipboard_tab"); value && !value->empty()) clipboard_tab = *value;
            if (auto value = config_value(text, "tabs")) order = config_list(*value);
        }
    }

    std::vector<Tab> tabs;
    std::optional<std::string> left_alone;
    for (const std::string& name : *names) {
        auto tab_name = copyq_tab_name(name);
        if (!tab_name) continue;
        // One of several files: a link (or a folder) of that name is left alone.
        auto copied = staged->copy(name, kManager, stop, Links::Skipped);
        if (!copied) return fail(copied.error());
        if (!*copied) {
            if (!left_alone) left_alone = name;
            continue;
        }
        // Maps the staged copy, so a later write by CopyQ to its own file does not change the
        // bytes that the layout points into.
        auto mapped = MappedFile::map(staged->staged(name));
        if (!mapped) return fail(Error(fill(texts::kCannotCopy, {kManager}), mapped.error()));
        auto layout = copyq_tab_layout(mapped->bytes());
        // A single file that is named like a tab but does not parse fails the whole opening, with
        // its name in the error.
        if (!layout) return fail(Error(texts::kNotCopyqTab, Error::plain(name)));
        // The layout's spans were taken before this move, so they rely on the mapped bytes staying
        // at their address when a MappedFile is moved. The space and the first key are filled in
        // once the tabs are sorted.
        tabs.push_back({std::move(*tab_name), std::move(*mapped), std::move(*layout), std::nullopt});
    }
    if (tabs.empty() && left_alone) {
        // Not that there are none: the refusal says why the one there is not read.
        auto refused = staged->copy(*left_alone, kManager, stop, Links::Refused);
        if (!refused) return fail(refused.error());
    }
    if (tabs.empty()) return fail(texts::kNoCopyqTabs);

    // The clipboard tab first, then the tabs in CopyQ's order, then any others by name.
    auto rank = [&](const Tab& tab) -> std::size_t {
        // With the order "&clipboard", "work", "notes", the clipboard tab ranks 0, "work" 2,
        // "notes" 3 and an unlisted tab 4. The stable sort leaves unlisted tabs in the order
        // folder_names gave them.
        if (tab.name == clipboard_tab) return 0;
        auto found = std::find(order.begin(), order.end(), tab.name);
        return found == order.end() ? order.size() + 1 : static_cast<std::size_t>(found - order.begin()) + 1;
    };
    std::stable_sort(tabs.begin(), tabs.end(), [&](const Tab& a, const Tab& b) { return rank(a) < rank(b); });
    std::vector<SourceSpace> spaces;
    for (Tab& tab : tabs) {
        if (tab.name == clipboard_tab) continue;
        std::string shown(unicode::trim(without_mnemonics(tab.name)));
        // A name with nothing left to show gets no space, so that tab's items are walked like the
        // clipboard tab's.
        if (shown.empty()) continue;
        auto key = static_cast<std::int64_t>(spaces.size());
        spaces.push_back({key, shown});
        tab.space = key;
    }
    // Numbers the items across the tabs in display order, which must happen before the partition
    // below: the clipboard tab is walked late but keeps the lowest keys. If it has three whole
    // items and a cut one, it takes 0 to 3 and the next tab starts at 4.
    std::uint64_t key = 0;
    for (Tab& tab : tabs) {
        tab.first_key = key;
        key += tab.layout.items.size() + (tab.layout.truncated ? 1 : 0);
    }
    // The tabs' items are walked first: an item both in the history and in a tab is stored
    // once, and that once pinned in the tab's space.
    std::stable_partition(tabs.begin(), tabs.end(), [](const Tab& tab) { return tab.space.has_value(); });
    return std::unique_ptr<ImportSource>(
        std::make_unique<CopyqSource>(std::move(*staged), std::move(tabs), std::move(spaces)));
}

}  // namespace quill::imports
