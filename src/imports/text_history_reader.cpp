/*
 * Reads three clipboard managers' histories and presents them as an ImportSource. An opener stages
 * a copy of the history file, maps the copy and passes its bytes to a parser, which returns owned
 * texts and a count of damaged items, or nothing when the format is not recognized.
 * TextHistorySource then owns the staged folder, the texts and the image names, and its TextWalk
 * refers to them while it turns one entry per call into a Conversion. Entries come in a fixed
 * order: texts, then images, then one rejection for each damaged item.
 */
#include "imports/text_history_reader.h"

#include <unistd.h>
#include <algorithm>

#include <cerrno>
#include <cstring>

#include "core/unicode.h"
#include "imports/mime_item.h"
#include "imports/private_copy.h"
#include "imports/source_texts.h"
#include "imports/staged_folder.h"

namespace quill::imports {
namespace {

constexpr std::size_t kClipitHeader = 68;
constexpr std::size_t kParcelliteHeader = 32;
// Size, text length and type take 4 bytes each and the reserved part 16, which makes 28.
constexpr std::size_t kParcelliteRecordHeader = 28;
constexpr std::string_view kParcelliteMagic = "1.0ParcelliteHistoryFile";
constexpr const char* kHistoryName = "history";
constexpr const char* kClipmanTexts = "textsrc";
// Bounds the search for numbered image files, which otherwise ends at the first missing number.
constexpr std::size_t kMaxImages = 10'000;

// A bounds-checked cursor over borrowed bytes. The offset never passes the end, so remaining()
// can't wrap below zero, and a read that doesn't fit returns nothing and leaves the cursor where
// it was.
class LittleEndian {
public:
    explicit LittleEndian(std::span<const std::uint8_t> data) : data_(data) {}
    std::size_t remaining() const { return data_.size() - offset_; }
    std::size_t offset() const { return offset_; }
    std::optional<std::uint32_t> u32() {
        if (remaining() < 4) return std::nullopt;
        const std::uint8_t* p = data_.data() + offset_;
        offset_ += 4;
        // Joined byte by byte, so neither the host's byte order nor the alignment of the data
        // matters: 05 01 00 00 gives 261.
        return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
               (std::uint32_t{p[3]} << 24);
    }
    // Returns a view, not a copy, so the result is valid only as long as the bytes given to the
    // constructor.
    std::optional<std::span<const std::uint8_t>> take(std::size_t count) {
        if (count > remaining()) return std::nullopt;
        auto taken = data_.subspan(offset_, count);
        offset_ += count;
        return taken;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t offset_ = 0;
};

// Files one item either as a text or as damaged. Trailing zero bytes go first, so "abc" followed
// by a zero is kept as "abc", and an item of zeros alone counts as damaged. The text is copied,
// which lets the history outlive the mapped file.
void keep(TextHistory& history, std::span<const std::uint8_t> bytes) {
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (text.empty() || !unicode::valid_utf8(text))
        ++history.damaged;
    else
        history.texts.push_back(std::move(text));
}

// The layout of ClipIt before 1.4 and of Parcellite before 1.0.
std::optional<TextHistory> parse_sized_texts(std::span<const std::uint8_t> file) {
    LittleEndian in(file);
    TextHistory history;
    // This layout has no signature, so a file cut short before its first complete item is taken
    // for something else, while a later cut keeps the earlier items and adds one damaged. A size
    // of 0 at the very start is a valid, empty history.
    for (;;) {
        auto size = in.u32();
        if (!size) {
            // Cut short before its end marker.
            if (history.texts.empty() && history.damaged == 0) return std::nullopt;
            ++history.damaged;
            return history;
        }
        if (*size == 0) return history;
        auto text = in.take(*size);
        if (!text) {
            if (history.texts.empty() && history.damaged == 0) return std::nullopt;
            ++history.damaged;
            return history;
        }
        keep(history, *text);
    }
}

// Splits a list at its unescaped semicolons. Finished items go to `items`, and whatever follows
// the last semicolon is returned for the caller to add: for a\;b;c the vector gets "a;b" and the
// result is "c".
std::string unescape_key_file(std::string_view value, std::vector<std::string>& items) {
    std::string current;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // A backslash that ends the value has nothing to escape and is kept as an ordinary
        // character.
        if (c == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            switch (next) {
                case 's': current += ' '; break;
                case 'n': current += '\n'; break;
                case 't': current += '\t'; break;
                case 'r': current += '\r'; break;
                default: current += next; break;
            }
        } else if (c == ';') {
            items.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    return current;
}

// Holds references to the source's texts and image names and borrows its folder descriptor, so the
// source must outlive the walk. The rules are its own copy.
class TextWalk final : public ItemWalk {
public:
    TextWalk(const TextHistory& history, const std::vector<std::string>& images, int folder, ConversionRules rules,
             std::int64_t now, const std::atomic<bool>* stop)
        : history_(history), images_(images), folder_(folder), rules_(std::move(rules)), now_(now), stop_(stop) {}

    Result<std::optional<Conversion>> next() override {
        // One running key covers all three groups. With 3 texts, 2 images and 1 damaged item, keys
        // 0 to 2 are texts, 3 and 4 images, 5 is a rejection, and key 6 ends the walk.
        std::uint64_t index = key_++;
        if (index < history_.texts.size()) {
            MimeItem item;
            item.key = static_cast<std::int64_t>(index);
            item.time = made_up_time(now_, index);
            item.formats.push_back({"text/plain", to_bytes(history_.texts[index])});
            return walked(convert_mime_item(std::move(item), rules_, stop_));
        }
        index -= history_.texts.size();
        std::size_t images = images_.size();
        if (index < images) {
            // Opened one at a time, never through a link: a folder of thousands holds no descriptors.
            auto opened = open_regular_file(folder_, images_[index]);
            if (!opened) return fail(opened.error());
            auto* file = std::get_if<OpenedFile>(&*opened);
            // The open succeeded as a call but gave no file, for instance because the image has
            // gone since it was listed. That costs this one item, while an error above ends the
            // walk.
            if (file == nullptr) return walked(Rejection::Damaged);
            MimeItem item;
            // `index` now counts within the images, so the key and the time come from key_, which
            // was already advanced. This keeps them unique and in sequence after the texts.
            item.key = static_cast<std::int64_t>(key_ - 1);
            item.time = made_up_time(now_, key_ - 1);
            item.picture_file = std::make_unique<FilePicture>(std::move(*file));
            item.picture_mime = "image/png";
            return walked(convert_mime_item(std::move(item), rules_, stop_));
        }
        index -= images;
        if (index < history_.damaged) return walked(Rejection::Damaged);
        return std::nullopt;
    }

private:
    const TextHistory& history_;
    const std::vector<std::string>& images_;
    int folder_;
    ConversionRules rules_;
    std::int64_t now_;
    const std::atomic<bool>* stop_;
    std::uint64_t key_ = 0;
};

class TextHistorySource final : public ImportSource {
public:
    TextHistorySource(StagedFolder staged, TextHistory history, std::vector<std::string> images)
        : staged_(std::move(staged)), history_(std::move(history)), images_(std::move(images)) {
        // Taken from the member, because the parameter has already been moved from.
        scratch_ = staged_.stage.path();
    }

    // Must equal the number of entries TextWalk hands out, so damaged items count too.
    std::uint64_t item_count() const override { return history_.texts.size() + images_.size() + history_.damaged; }
    const std::vector<SourceSpace>& spaces() const override { return spaces_; }
    const std::filesystem::path& scratch_folder() const override { return scratch_; }
    bool times_made_up() const override { return true; }

    Result<std::unique_ptr<ItemWalk>> walk(const ConversionRules& rules, const std::atomic<bool>* stop) override {
        return std::unique_ptr<ItemWalk>(
            std::make_unique<TextWalk>(history_, images_, staged_.folder_fd.get(), rules, staged_.now, stop));
    }

private:
    StagedFolder staged_;
    TextHistory history_;
    // File names in the manager's folder, newest first.
    std::vector<std::string> images_;
    std::vector<SourceSpace> spaces_;
    std::filesystem::path scratch_;
};

using Parser = std::optional<TextHistory> (*)(std::span<const std::uint8_t>);

// The shared opening for managers that keep everything in one history file. `missing` is reported
// when there is no such file and `not_this` when the parser doesn't recognize it.
Result<std::unique_ptr<ImportSource>> open_text_history(const std::filesystem::path& folder,
                                                        const std::filesystem::path& scratch, std::int64_t now,
                                                        const std::atomic<bool>* stop, std::string_view manager,
                                                        Parser parse, TextPair missing, TextPair not_this) {
    auto staged = StagedFolder::open(folder, scratch, manager, now);
    if (!staged) return fail(staged.error());
    auto copied = staged->copy(kHistoryName, manager, stop);
    if (!copied) return fail(copied.error());
    if (!*copied) return fail(missing);
    // The staged copy is parsed, not the manager's own file. The mapping may end with this
    // function because the parser copies each text it keeps.
    auto mapped = MappedFile::map(staged->staged(kHistoryName));
    if (!mapped) return fail(Error(fill(texts::kCannotCopy, {manager}), mapped.error()));
    auto history = parse(mapped->bytes());
    if (!history) return fail(not_this);
    return std::unique_ptr<ImportSource>(
        std::make_unique<TextHistorySource>(std::move(*staged), std::move(*history), std::vector<std::string>{}));
}

}  // namespace

// Each field is a size, a type and that many bytes. A missing end marker or an incomplete field
// adds one damaged item and ends the parse with the earlier texts kept.
std::optional<TextHistory> parse_clipit_history(std::span<const std::uint8_t> file) {
    // The length is tested first, as the scan reads all 68 header bytes.
    if (file.size() < kClipitHeader ||
        !std::all_of(file.begin(), file.begin() + kClipitHeader, [](std::uint8_t b) { return b == 0xFF; }))
        return std::nullopt;
    LittleEndian in(file.subspan(kClipitHeader));
    TextHistory history;
    // Set by the first text field and never cleared, so a type 2 field is accepted anywhere after
    // it and skipped.
    bool open_item = false;
    for (;;) {
        auto size = in.u32();
        // The end marker is a lone size of 0 with no type after it, so it has to be recognized
        // before the type is read.
        if (!size || *size == 0) {
            if (!size) ++history.damaged;
            return history;
        }
        auto type = in.u32();
        auto data = type ? in.take(*size) : std::nullopt;
        if (!data) {
            ++history.damaged;
            return history;
        }
        if (*type == 1) {
            keep(history, *data);
            open_item = true;
        } else if (*type != 2 || !open_item) {
            // A field this layout does not have.
            if (history.texts.empty() && history.damaged == 0) return std::nullopt;
        }
    }
}

std::optional<TextHistory> parse_parcellite_history(std::span<const std::uint8_t> file) {
    // The length test comes first so that the comparison stays within the file. Without the
    // signature, the file may still be in the older layout.
    if (file.size() < kParcelliteHeader ||
        std::memcmp(file.data(), kParcelliteMagic.data(), kParcelliteMagic.size()) != 0) {
        if (file.size() >= kClipitHeader && file[0] == 0xFF) return std::nullopt;
        return parse_sized_texts(file);
    }
    LittleEndian in(file.subspan(kParcelliteHeader));
    TextHistory history;
    for (;;) {
        std::size_t start = in.offset();
        auto size = in.u32();
        if (!size) {
            ++history.damaged;
            return history;
        }
        if (*size == 0) return history;
        auto length = in.u32();
        auto type = in.u32();
        // The order matters: these are unsigned values, and a size below 28 must be refused before
        // 28 or 12 is subtracted from it, or the result would wrap to a huge number. After a bad
        // record the start of the next one is unknown, so parsing ends there.
        if (!length || !type || *size < kParcelliteRecordHeader || *length > *size - kParcelliteRecordHeader ||
            in.remaining() < *size - 12) {
            ++history.damaged;
            return history;
        }
        // The size counts the whole record, and 12 bytes of it are already read. With size 33 and
        // length 5, this takes 21 bytes: 16 reserved, then the 5 of text.
        auto rest = in.take(*size - 12);
        (void)start;
        // Text records: the text is the record's last `length` bytes.
        if ((*type & 0xFF) == 1)
            keep(history, rest->subspan(rest->size() - *length));
        else
            ++history.damaged;
    }
}

// Returns nothing only when there is no [texts] section; a section without entries gives an empty
// history.
std::optional<TextHistory> parse_clipman_texts(std::string_view file) {
    bool in_texts = false;
    bool found = false;
    TextHistory history;
    while (!file.empty()) {
        std::size_t end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file = end == std::string_view::npos ? std::string_view{} : file.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with('[')) {
            // Every section header passes here, so a texts= line in another section is ignored.
            in_texts = line == "[texts]";
            found = found || in_texts;
            continue;
        }
        if (!in_texts || !line.starts_with("texts=")) continue;
        std::vector<std::string> items;
        // The last item has no semicolon after it, or is empty when the list ends with one.
        std::string last = unescape_key_file(line.substr(6), items);
        if (!last.empty()) items.push_back(std::move(last));
        // Oldest first in the file: newest first here.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            // Empty list entries are dropped without being counted, unlike the empty items that
            // keep() counts as damaged.
            if (it->empty()) continue;
            if (!unicode::valid_utf8(*it))
                ++history.damaged;
            else
                history.texts.push_back(std::move(*it));
        }
    }
    if (!found) return std::nullopt;
    return history;
}

Result<std::unique_ptr<ImportSource>> open_clipit(const std::filesystem::path& folder,
                                                  const std::filesystem::path& scratch, std::int64_t now,
                                                  const std::atomic<bool>* stop) {
    return open_text_history(folder, scratch, now, stop, "ClipIt", parse_clipit_history, texts::kNoClipitHistory,
                             texts::kNotClipitHistory);
}

Result<std::unique_ptr<ImportSource>> open_parcellite(const std::filesystem::path& folder,
                                                      const std::filesystem::path& scratch, std::int64_t now,
                                                      const std::atomic<bool>* stop) {
    return open_text_history(folder, scratch, now, stop, "Parcellite", parse_parcellite_history,
                             texts::kNoParcelliteHistory, texts::kNotParcelliteHistory);
}

// Texts and images are stored apart, so a missing text file is an error only when there are no
// images either. A text file that is present but not recognized fails the whole opening.
Result<std::unique_ptr<ImportSource>> open_clipman(const std::filesystem::path& folder,
                                                   const std::filesystem::path& scratch, std::int64_t now,
                                                   const std::atomic<bool>* stop) {
    constexpr std::string_view kManager = "Clipman";
    auto staged = StagedFolder::open(folder, scratch, kManager, now);
    if (!staged) return fail(staged.error());
    auto copied = staged->copy(kClipmanTexts, kManager, stop);
    if (!copied) return fail(copied.error());
    TextHistory history;
    if (*copied) {
        auto mapped = MappedFile::map(staged->staged(kClipmanTexts));
        if (!mapped) return fail(Error(fill(texts::kCannotCopy, {kManager}), mapped.error()));
        auto parsed = parse_clipman_texts(
            std::string_view(reinterpret_cast<const char*>(mapped->bytes().data()), mapped->bytes().size()));
        if (!parsed) return fail(texts::kNotClipmanHistory);
        history = std::move(*parsed);
    }
    // image0.png is the oldest: newest first here.
    std::vector<std::string> images;
    // Only the names are collected; each file opened here is closed again at the end of its round,
    // and the walk reopens it later.
    for (std::size_t i = 0; i < kMaxImages; ++i) {
        std::string name = "image" + std::to_string(i) + ".png";
        auto opened = open_regular_file(staged->folder_fd.get(), name);
        if (!opened) return fail(Error(fill(texts::kCannotCopy, {kManager}), opened.error()));
        // Only a missing file ends the numbering. A name refused for another reason stays in the
        // list, so the walk reports it as damaged instead of losing the images after it.
        if (auto* refusal = std::get_if<Refusal>(&*opened); refusal && *refusal == Refusal::Missing) break;
        images.push_back(std::move(name));
    }
    // With three files the order becomes image2.png, image1.png, image0.png.
    std::reverse(images.begin(), images.end());
    if (!*copied && images.empty()) return fail(texts::kNoClipmanHistory);
    return std::unique_ptr<ImportSource>(
        std::make_unique<TextHistorySource>(std::move(*staged), std::move(history), std::move(images)));
}

}  // namespace quill::imports
