/*
 * Turns a folder of GPaste XML histories into an import source that yields one conversion per
 * stored item. open_gpaste copies the history files into a staging folder, maps each copy and has
 * parse_gpaste_history run expat over it, whose callbacks build the entries through one shared
 * Parse. It then fixes the spaces, the item keys and the walking order, and hands all of it to
 * GpasteSource. That source owns the histories and the images descriptor, while a GpasteWalk only
 * borrows them, so the source must outlive its walks.
 */
#include "imports/gpaste_reader.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

#include "core/unicode.h"
#include "imports/conversion.h"
#include "imports/mime_item.h"
#include "imports/private_copy.h"
#include "imports/source_texts.h"
#include "imports/staged_folder.h"

namespace quill::imports {
namespace {

constexpr std::string_view kManager = "GPaste";
constexpr std::string_view kDefaultHistory = "history";
constexpr std::string_view kSuffix = ".xml";
constexpr const char* kImagesFolder = "images";
// The layout read here is three deep (history, item, value). With eight elements open, a ninth
// nested one fails the file.
constexpr std::size_t kMaxDepth = 8;
// Going past this refuses the whole file, while going past kMaxSpecials only drops the extra
// targets and keeps the item.
constexpr std::size_t kMaxEntries = 1'000'000;
constexpr std::size_t kMaxSpecials = 64;

// State the expat callbacks share through the user data pointer. `path` holds the names of the
// open elements, so its size is the depth of the one being opened or closed.
struct Parse {
    std::vector<GpasteEntry> entries;
    std::vector<std::string> path;
    bool root_seen = false;
    bool in_value = false;
    bool failed = false;
    // The MIME type of the value being read when it is an extra target; unset for the item's main
    // value. on_end chooses by it where the text goes.
    std::optional<std::string> special;
    std::string text;
    XML_Parser parser = nullptr;

    // XML_FALSE makes the stop final, so XML_Parse returns an error. Expat may still deliver a
    // callback or two afterwards, such as the end of an empty element, so the handlers must cope
    // with being called once `failed` is set.
    void stop() {
        failed = true;
        XML_StopParser(parser, XML_FALSE);
    }
};

// Expat passes names and values alternately, ended by a null pointer, hence the step of two.
const char* attribute(const XML_Char** attributes, std::string_view name) {
    for (std::size_t i = 0; attributes[i] != nullptr; i += 2)
        if (name == attributes[i]) return attributes[i + 1];
    return nullptr;
}

// The match is case-sensitive. An unknown kind becomes Other, which the walk later rejects as
// damaged instead of failing the file.
GpasteKind kind_of(std::string_view kind) {
    if (kind == "Text") return GpasteKind::Text;
    if (kind == "Uris") return GpasteKind::Uris;
    if (kind == "Image") return GpasteKind::Image;
    if (kind == "Password") return GpasteKind::Password;
    return GpasteKind::Other;
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& parse = *static_cast<Parse*>(data);
    std::string_view element = name;
    if (parse.path.size() >= kMaxDepth) return parse.stop();
    if (parse.path.empty()) {
        // The root decides whether this is a GPaste history at all: another element name, no
        // version or a version other than "2.0" refuses the file.
        const char* version = attribute(attributes, "version");
        if (element != "history" || version == nullptr || std::string_view(version) != "2.0") return parse.stop();
        parse.root_seen = true;
    } else if (parse.path.size() == 1 && element == "item") {
        if (parse.entries.size() >= kMaxEntries) return parse.stop();
        GpasteEntry entry;
        if (const char* kind = attribute(attributes, "kind")) entry.kind = kind_of(kind);
        // Stored when the item opens, not when it closes, so that entries.back() is the current
        // item whenever on_text or on_end handles one of its values.
        parse.entries.push_back(std::move(entry));
    } else if (parse.path.size() == 2 && parse.path.back() == "item" && element == "value") {
        parse.in_value = true;
        parse.text.clear();
        parse.special.reset();
        if (const char* mime = attribute(attributes, "mime")) parse.special = mime;
    }
    // Unknown elements are pushed too, as on_end pops one name per closing tag and the depth tests
    // rely on the two staying in step.
    parse.path.emplace_back(element);
}

void XMLCALL on_end(void* data, const XML_Char*) {
    auto& parse = *static_cast<Parse*>(data);
    // Depth three is the value element itself. An element nested inside a value closes at depth
    // four or more and leaves the value open.
    if (parse.in_value && parse.path.size() == 3) {
        parse.in_value = false;
        GpasteEntry& entry = parse.entries.back();
        if (parse.special) {
            if (entry.specials.size() < kMaxSpecials)
                entry.specials.emplace_back(*parse.special, gpaste_decode(parse.text));
        } else {
            // A second value without a MIME type in the same item replaces the first.
            entry.value = gpaste_decode(parse.text);
        }
        if (!unicode::valid_utf8(entry.value)) entry.damaged = true;
        parse.text.clear();
    }
    // The path can be empty here when on_start refused an empty root element: nothing was pushed,
    // yet expat may still report its end.
    if (!parse.path.empty()) parse.path.pop_back();
}

// Expat may hand over the text of one value in several pieces, so they are gathered here and
// decoded only in on_end, where an "&amp;" split between two pieces is whole again.
void XMLCALL on_text(void* data, const XML_Char* text, int length) {
    auto& parse = *static_cast<Parse*>(data);
    if (!parse.in_value) return;
    // Tested before appending, so the buffer never grows past the limit. It is the undecoded
    // length that counts, and an overlong extra target marks the whole item damaged too.
    if (parse.text.size() + static_cast<std::size_t>(length) > kLongestValue) {
        parse.entries.back().damaged = true;
        return;
    }
    parse.text.append(text, static_cast<std::size_t>(length));
}

// GPaste never writes a document type: one there is someone else's file, or a trap.
void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Parse*>(data)->stop();
}

// XML allows entity declarations only within a document type, which on_doctype already refuses.
// This handler holds to the same rule should a declaration be reported.
void XMLCALL on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                       const XML_Char*, const XML_Char*) {
    static_cast<Parse*>(data)->stop();
}

// A line that is already a file URL is kept as written; anything else is taken as a path. Nothing
// comes back when that path makes no URL.
std::optional<std::string> file_url_of(std::string_view line) {
    if (line.starts_with("file://")) return std::string(line);
    return file_url_of_path(line);
}

struct History {
    std::string name;
    std::vector<GpasteEntry> entries;
    // Unset for the default history and for one whose name is blank once trimmed; their items go
    // to no space.
    std::optional<std::int64_t> space;
    // The key, and so the made-up time, of its first item: the default history's come first.
    std::uint64_t first_key = 0;
};

// Goes through the histories in the order of the vector and through the rows of each in file
// order. It holds a reference to the source's histories and a descriptor it does not own.
class GpasteWalk final : public ItemWalk {
public:
    GpasteWalk(const std::vector<History>& histories, int images, ConversionRules rules, std::int64_t now,
               const std::atomic<bool>* stop)
        : histories_(histories), images_(images), rules_(std::move(rules)), now_(now), stop_(stop) {}

    Result<std::optional<Conversion>> next() override {
        // A loop and not a single test, since several histories in a row may be empty.
        while (history_ < histories_.size() && row_ >= histories_[history_].entries.size()) {
            ++history_;
            row_ = 0;
        }
        if (history_ >= histories_.size()) return std::nullopt;
        const History& history = histories_[history_];
        // The key follows first_key and not the walking order, so named histories can be walked
        // first without making their items look newer than the default one's.
        std::uint64_t index = history.first_key + row_;
        // The row moves on before the outcome is known, so a further call goes to the next item.
        auto converted = convert(history, history.entries[row_++], index);
        if (!converted) return fail(converted.error());
        return walked(std::move(*converted));
    }

private:
    // A Rejection is a normal result that is counted and passed over, while a failure ends the
    // whole import. Passwords are tested before damage, so a damaged password still counts as left
    // out for privacy.
    Result<Conversion> convert(const History& history, const GpasteEntry& entry, std::uint64_t index) {
        if (entry.kind == GpasteKind::Password) return Rejection::Privacy;
        if (entry.damaged) return Rejection::Damaged;
        MimeItem item;
        item.key = static_cast<std::int64_t>(index);
        item.time = made_up_time(now_, index);
        item.space = history.space;
        switch (entry.kind) {
            case GpasteKind::Text: item.formats.push_back({"text/plain", to_bytes(entry.value)}); break;
            case GpasteKind::Uris: {
                std::string list;
                std::string_view rest = entry.value;
                while (!rest.empty()) {
                    std::size_t end = rest.find('\n');
                    std::string_view line = unicode::trim(rest.substr(0, end));
                    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
                    if (line.empty()) continue;
                    auto url = file_url_of(line);
                    // One line that makes no URL rejects the whole item, so a list of files is
                    // never brought over in part.
                    if (!url) return Rejection::Damaged;
                    list += *url + "\r\n";
                }
                item.formats.push_back({"text/uri-list", to_bytes(list)});
                break;
            }
            case GpasteKind::Image: {
                auto picture = image_file(entry.value);
                if (!picture) return fail(picture.error());
                // A null picture means there is no images folder, no usable name or no regular
                // file. Only this item is lost, whereas an error from opening the file is passed
                // up.
                if (!*picture) return Rejection::Damaged;
                item.picture_file = std::move(*picture);
                item.picture_mime = "image/png";
                break;
            }
            // Only Other arrives here, as Password has returned above.
            default: return Rejection::Damaged;
        }
        // Other extra targets are dropped. These two come after the main format and go through
        // convert_mime_item with it.
        for (const auto& [mime, value] : entry.specials)
            if (mime == "text/html" || mime == "x-kde-passwordManagerHint")
                item.formats.push_back({mime, to_bytes(value)});
        return convert_mime_item(std::move(item), rules_, stop_);
    }

    // The picture GPaste saved: only a file of its own images folder, never through a link.
    Result<std::unique_ptr<PictureData>> image_file(std::string_view path) {
        if (images_ < 0) return std::unique_ptr<PictureData>();
        // Only the last part of the stored path counts: "/old/images/ab.png" is looked up as
        // "ab.png" under the images descriptor, so neither a moved folder nor a path pointing
        // elsewhere matters. A path ending in a slash gives an empty name.
        std::string name = std::filesystem::path(path).filename().string();
        if (name.empty() || name == "." || name == "..") return std::unique_ptr<PictureData>();
        auto opened = open_regular_file(images_, name);
        if (!opened) return fail(opened.error());
        auto* file = std::get_if<OpenedFile>(&*opened);
        if (file == nullptr) return std::unique_ptr<PictureData>();
        return std::unique_ptr<PictureData>(std::make_unique<FilePicture>(std::move(*file)));
    }

    const std::vector<History>& histories_;
    // Borrowed from the source; -1 when there is no images folder.
    int images_;
    ConversionRules rules_;
    std::int64_t now_;
    const std::atomic<bool>* stop_;
    std::size_t history_ = 0;
    std::size_t row_ = 0;
};

// Owns what its walks point into: the staging folder, the histories and the images descriptor.
class GpasteSource final : public ImportSource {
public:
    GpasteSource(StagedFolder staged, std::vector<History> histories, std::vector<SourceSpace> spaces,
                 std::optional<UniqueFd> images)
        : staged_(std::move(staged)),
          histories_(std::move(histories)),
          spaces_(std::move(spaces)),
          images_(std::move(images)) {
        // Read from the member, because the parameter has already been moved from.
        scratch_ = staged_.stage.path();
        // Passwords and damaged entries are counted too, as the walk returns a rejection for them;
        // the total thus matches the number of conversions it yields.
        for (const History& history : histories_) count_ += history.entries.size();
    }

    std::uint64_t item_count() const override { return count_; }
    const std::vector<SourceSpace>& spaces() const override { return spaces_; }
    const std::filesystem::path& scratch_folder() const override { return scratch_; }
    bool times_made_up() const override { return true; }

    // Each call starts again at the first item with its own copy of the rules.
    Result<std::unique_ptr<ItemWalk>> walk(const ConversionRules& rules, const std::atomic<bool>* stop) override {
        return std::unique_ptr<ItemWalk>(
            std::make_unique<GpasteWalk>(histories_, images_ ? images_->get() : -1, rules, staged_.now, stop));
    }

private:
    StagedFolder staged_;
    std::vector<History> histories_;
    std::vector<SourceSpace> spaces_;
    std::optional<UniqueFd> images_;
    std::filesystem::path scratch_;
    std::uint64_t count_ = 0;
};

}  // namespace

// Works in a single pass and never looks at its output again, so "&amp;gt;" gives "&gt;" and not
// ">". Any other "&", as in "&lt;", stays as it is. The jumps are one short of the length matched
// because the loop adds the last step.
std::string gpaste_decode(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '&') {
            if (value.substr(i, 5) == "&amp;") {
                out += '&';
                i += 4;
                continue;
            }
            if (value.substr(i, 4) == "&gt;") {
                out += '>';
                i += 3;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

std::optional<std::vector<GpasteEntry>> parse_gpaste_history(std::span<const std::uint8_t> file) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr) return std::nullopt;
    // Frees the parser on every way out of the function.
    struct Free {
        XML_Parser parser;
        ~Free() { XML_ParserFree(parser); }
    } owner{parser};
    Parse parse;
    parse.parser = parser;
    XML_SetUserData(parser, &parse);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    XML_SetStartDoctypeDeclHandler(parser, on_doctype);
    XML_SetEntityDeclHandler(parser, on_entity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // Fed in pieces: an int holds no more.
    constexpr std::size_t kPiece = 1 << 24;
    for (std::size_t offset = 0;; offset += kPiece) {
        // The inner min keeps the subtraction from wrapping below zero. A file of 20971520 bytes
        // goes in as 16777216 and then 4194304, the second marked last. An empty file is fed once
        // with size zero and marked last, which expat refuses for want of a root element.
        std::size_t size = std::min(kPiece, file.size() - std::min(offset, file.size()));
        bool last = offset + size >= file.size();
        if (XML_Parse(parser, reinterpret_cast<const char*>(file.data()) + offset, static_cast<int>(size),
                      last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            return std::nullopt;
        if (parse.failed) return std::nullopt;
        if (last) break;
    }
    if (!parse.root_seen || parse.failed) return std::nullopt;
    return std::move(parse.entries);
}

// A file that fails to copy, map or parse fails the whole opening, so an import never silently
// lacks a history. Files passed over by name, and named links or folders, do not count as
// failures.
Result<std::unique_ptr<ImportSource>> open_gpaste(const std::filesystem::path& folder,
                                                  const std::filesystem::path& scratch, std::int64_t now,
                                                  const std::atomic<bool>* stop) {
    auto staged = StagedFolder::open(folder, scratch, kManager, now);
    if (!staged) return fail(staged.error());
    auto names = folder_names(staged->folder_fd.get());
    if (!names) return fail(Error(fill(texts::kCannotOpenFolder, {kManager}), names.error()));

    std::vector<History> histories;
    bool has_default = false;
    for (const std::string& name : *names) {
        // A file called just ".xml" would give a history without a name.
        if (!name.ends_with(kSuffix) || name.size() == kSuffix.size()) continue;
        std::string history = name.substr(0, name.size() - kSuffix.size());
        if (!unicode::valid_utf8(history)) continue;
        // A named history that is a link (or a folder) is left alone; the default one must be a file.
        auto copied =
            staged->copy(name, kManager, stop, history == kDefaultHistory ? Links::Refused : Links::Skipped);
        if (!copied) return fail(copied.error());
        if (!*copied) continue;
        // The staged copy is mapped, not the original, so GPaste can go on writing its file during
        // the parse. The entries hold their own strings and outlive the mapping.
        auto mapped = MappedFile::map(staged->staged(name));
        if (!mapped) return fail(Error(fill(texts::kCannotCopy, {kManager}), mapped.error()));
        auto entries = parse_gpaste_history(mapped->bytes());
        if (!entries) return fail(Error(texts::kNotGpasteHistory, Error::plain(name)));
        // Must come before the next line, which moves the name away.
        if (history == kDefaultHistory) has_default = true;
        histories.push_back({std::move(history), std::move(*entries), std::nullopt});
    }
    if (!has_default) return fail(texts::kNoGpasteHistory);

    // The default history first, then the named ones by name.
    std::stable_sort(histories.begin(), histories.end(), [](const History& a, const History& b) {
        // Comparing the booleans with > puts the default history first, and the stable sort leaves
        // the others in the order they were read.
        return (a.name == kDefaultHistory) > (b.name == kDefaultHistory);
    });
    std::vector<SourceSpace> spaces;
    for (History& history : histories) {
        if (history.name == kDefaultHistory) continue;
        std::string shown(unicode::trim(history.name));
        if (shown.empty()) continue;
        // The key is the position in `spaces`, which ties an item's space to the name listed
        // there.
        auto key = static_cast<std::int64_t>(spaces.size());
        spaces.push_back({key, shown});
        history.space = key;
    }
    // Keys run on across the histories with the default first: with three default items and two in
    // "work", the default has 0 to 2 and "work" starts at 3. This has to be done before the
    // partition below changes the order.
    std::uint64_t key = 0;
    for (History& history : histories) {
        history.first_key = key;
        key += history.entries.size();
    }
    // The named histories are walked first: an item in the default one too is stored once,
    // and that once pinned in its space.
    std::stable_partition(histories.begin(), histories.end(),
                          [](const History& history) { return history.space.has_value(); });
    // Pictures are not staged: the walk opens them from this folder when it reaches them. When
    // open_subfolder yields no descriptor the opening still succeeds, and image items are then
    // rejected one by one.
    auto images = open_subfolder(staged->folder_fd.get(), kImagesFolder);
    if (!images) return fail(Error(fill(texts::kCannotOpenFolder, {kManager}), images.error()));
    std::optional<UniqueFd> images_fd;
    if (auto* fd = std::get_if<UniqueFd>(&*images)) images_fd = std::move(*fd);
    return std::unique_ptr<ImportSource>(std::make_unique<GpasteSource>(std::move(*staged), std::move(histories),
                                                                        std::move(spaces), std::move(images_fd)));
}

}  // namespace quill::imports
