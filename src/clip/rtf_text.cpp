/*
 * Turns RTF bytes into UTF-8 text in one forward pass, without building a document tree. RtfReader
 * keeps a stack of groups, each starting as a copy of its parent, and sends every piece of visible
 * text through byte() or character(). 8-bit bytes gather in a pending run until the code page
 * changes, a whole character arrives or the input ends; Converters then decodes the run into
 * UTF-16. Whatever appends to the text directly must flush that run first, or the output gets out
 * of order. finish() joins surrogate pairs and writes the UTF-8.
 */
#include "clip/rtf_text.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <vector>

#include "core/unicode.h"

namespace quill::clip {
namespace {

using namespace std::string_view_literals;

// Real documents nest a few dozen groups at most; deeper ones are read for their
// braces only, so that hostile nesting costs no memory.
constexpr std::size_t kMaxDepth = 256;
// Once this many fonts are known, further ones are not stored and their text reads in the
// document's code page.
constexpr std::size_t kMaxFonts = 4096;
// Longer names are cut to this length but consumed whole. A cut name matches nothing, because the
// known words are all shorter.
constexpr std::size_t kMaxWordLength = 32;
constexpr int kDefaultCodePage = 1252;
// Limits the memory of a pending run. The cut waits for a byte below 0x80, so a run can grow
// somewhat past this size.
constexpr std::size_t kMaxRun = 1 << 16;

// Groups whose text is not part of the document's text; sorted for the look-up.
constexpr std::array kSkippedDestinations{"aftncn"sv,       "aftnsep"sv,
                                          "aftnsepc"sv,     "annotation"sv,
                                          "atnauthor"sv,    "atndate"sv,
                                          "atnid"sv,        "atnref"sv,
                                          "atntime"sv,      "author"sv,
                                          "background"sv,   "bkmkend"sv,
                                          "bkmkstart"sv,    "buptim"sv,
                                          "category"sv,     "colorschememapping"sv,
                                          "colortbl"sv,     "comment"sv,
                                          "company"sv,      "creatim"sv,
                                          "datastore"sv,    "do"sv,
                                          "doccomm"sv,      "docvar"sv,
                                          "falt"sv,         "filetbl"sv,
                                          "fldinst"sv,      "fname"sv,
                                          "footer"sv,       "footerf"sv,
                                          "footerl"sv,      "footerr"sv,
                                          "footnote"sv,     "ftncn"sv,
                                          "ftnsep"sv,       "ftnsepc"sv,
                                          "generator"sv,    "header"sv,
                                          "headerf"sv,      "headerl"sv,
                                          "headerr"sv,      "hlinkbase"sv,
                                          "info"sv,         "keywords"sv,
                                          "latentstyles"sv, "listoverridetable"sv,
                                          "listtable"sv,    "manager"sv,
                                          "mmathPr"sv,      "nonshppict"sv,
                                          "objclass"sv,     "objdata"sv,
                                          "object"sv,       "operator"sv,
                                          "panose"sv,       "password"sv,
                                          "pgdsctbl"sv,     "pict"sv,
                                          "pntxta"sv,       "pntxtb"sv,
                                          "printim"sv,      "protusertbl"sv,
                                          "revtbl"sv,       "revtim"sv,
                                          "rsidtbl"sv,      "rxe"sv,
                                          "shpinst"sv,      "shppict"sv,
                                          "sn"sv,           "sp"sv,
                                          "stylesheet"sv,   "subject"sv,
                                          "sv"sv,           "tc"sv,
                                          "template"sv,     "themedata"sv,
                                          "title"sv,        "txe"sv,
                                          "userprops"sv,    "wgrffmtfilter"sv,
                                          "xe"sv,           "xmlnstbl"sv};
// The binary search in word() needs byte order, where capitals sort before small letters; a
// misplaced entry stops the build.
static_assert(std::ranges::is_sorted(kSkippedDestinations));

struct Symbol {
    std::string_view word;
    // One UTF-16 unit, so a character beyond U+FFFF cannot be listed here.
    char16_t text;
};
// Control words that stand for one character; sorted by word.
constexpr std::array kSymbols{
    Symbol{"bullet", u'\u2022'},    Symbol{"cell", u'\t'},        Symbol{"emdash", u'\u2014'},
    Symbol{"emspace", u'\u2003'},   Symbol{"endash", u'\u2013'},  Symbol{"enspace", u'\u2002'},
    Symbol{"ldblquote", u'\u201C'}, Symbol{"line", u'\n'},        Symbol{"lquote", u'\u2018'},
    Symbol{"ltrmark", u'\u200E'},   Symbol{"nestcell", u'\t'},    Symbol{"page", u'\n'},
    Symbol{"par", u'\n'},           Symbol{"qmspace", u'\u2005'}, Symbol{"rdblquote", u'\u201D'},
    Symbol{"rquote", u'\u2019'},    Symbol{"rtlmark", u'\u200F'}, Symbol{"sect", u'\n'},
    Symbol{"softline", u'\n'},      Symbol{"tab", u'\t'},         Symbol{"zwbo", u'\u200B'},
    Symbol{"zwj", u'\u200D'},       Symbol{"zwnj", u'\u200C'}};
static_assert(std::ranges::is_sorted(kSymbols, {}, &Symbol::word));

// Font character sets (\fcharset) with their Windows code pages; ANSI and "default"
// mean the document's own.
int charset_code_page(int charset) {
    // 0 means that the character set decides nothing and the caller falls back to the document's
    // code page. That covers 0, 1, unknown numbers and the -1 of a font without \fcharset.
    switch (charset) {
        case 77: return 10000;
        case 128: return 932;
        case 129: return 949;
        case 134: return 936;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 163: return 1258;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        case 254: return 437;
        case 255: return 850;
        default: return 0;
    }
}

// No control word leads back to Text: a group leaves FontTable or Skipped only by closing, which
// uncovers its parent's state.
enum class Destination { Text, FontTable, Skipped };

// The state that braces scope. Opening a group copies it and closing drops the copy, so a change
// inside a group never reaches the text after it.
struct Group {
    Destination destination = Destination::Text;
    int skip_after_unicode = 1;  // \uc
    int font = -1;               // -1: the document's default font
    bool hidden = false;         // \v
};

// What the font table says about one font. A positive code_page wins over charset; the initial
// values mean that nothing was stated.
struct Font {
    int charset = -1;
    int code_page = 0;
};

// ICU converters for the code pages met in one document.
class Converters {
public:
    Converters() = default;
    ~Converters() {
        // A null entry records a code page that ICU could not open, so there is nothing to close
        // for it.
        for (auto& [code_page, converter] : open_) {
            if (converter != nullptr) ucnv_close(converter);
        }
    }
    // A copy would close the same converters a second time.
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;

    // An unknown code page reads as the default one.
    UConverter* get(int code_page) {
        auto found = open_.find(code_page);
        // Failures are stored too, so an unknown code page is looked up in ICU only once per
        // document.
        if (found == open_.end()) found = open_.emplace(code_page, open(code_page)).first;
        // The recursion is one level deep, since the second call asks for the default page itself.
        // Null comes back only when even that page cannot be opened.
        if (found->second == nullptr && code_page != kDefaultCodePage) return get(kDefaultCodePage);
        return found->second;
    }

private:
    static UConverter* open(int code_page) {
        // The names are tried in order and the first that ICU knows wins: 1251 is tried as
        // windows-1251, cp1251, then ibm-1251.
        std::vector<std::string> names;
        if (code_page == 65001) names.emplace_back("UTF-8");
        std::string number = std::to_string(code_page);
        names.push_back("windows-" + number);
        names.push_back("cp" + number);
        names.push_back("ibm-" + number);
        for (const std::string& name : names) {
            // Reset for each name, because ICU calls do nothing when they are given a status that
            // already holds an error.
            UErrorCode status = U_ZERO_ERROR;
            UConverter* converter = ucnv_open(name.c_str(), &status);
            if (U_SUCCESS(status) && converter != nullptr) return converter;
            if (converter != nullptr) ucnv_close(converter);
        }
        return nullptr;
    }

    std::map<int, UConverter*> open_;
};

bool is_letter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
// Gives -1 for a byte that is no hexadecimal digit, which is how control() notices a broken
// escape.
int hex_value(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one input once. It keeps only a view of the bytes, so they must outlive the reader.
class RtfReader {
public:
    explicit RtfReader(std::span<const std::uint8_t> input) : input_(input) {}

    std::string read() {
        groups_.reserve(32);
        // Bytes after the brace that closes the document are not read; input that ends early
        // simply ends the loop.
        while (pos_ < input_.size() && !finished_) {
            std::uint8_t c = input_[pos_++];
            switch (c) {
                case '{': open_group(); break;
                case '}': close_group(); break;
                case '\\': control(); break;
                case '\r':
                case '\n': break;
                case '\t':
                    if (!skipped()) character(u'\t');
                    break;
                default:
                    // The range test comes first, so that a stray control byte does not use up a
                    // fallback character.
                    if (c >= 0x20 && !skipped()) byte(c);
                    break;
            }
        }
        return finish();
    }

private:
    // Needs an open group; word() checks for one before its calls.
    Group& group() { return groups_.back(); }

    bool writing() const {
        if (groups_.empty() || too_deep_ > 0) return false;
        const Group& current = groups_.back();
        return current.destination == Destination::Text && !current.hidden;
    }

    void open_group() {
        skip_ = 0;
        ignorable_ = false;
        if (groups_.size() >= kMaxDepth || too_deep_ > 0) {
            // Counted so that closing braces still match: with 256 groups open, "{{" makes this 2
            // and "}}" brings it back to 0, leaving the stack untouched.
            ++too_deep_;
            return;
        }
        groups_.push_back(groups_.empty() ? Group{} : groups_.back());
    }

    void close_group() {
        skip_ = 0;
        ignorable_ = false;
        if (too_deep_ > 0) {
            --too_deep_;
            return;
        }
        if (!groups_.empty()) groups_.pop_back();
        if (groups_.empty()) finished_ = true;  // the document's own closing brace
    }

    void control() {
        if (pos_ >= input_.size()) return;
        std::uint8_t c = input_[pos_];
        if (is_letter(c)) {
            std::size_t start = pos_;
            while (pos_ < input_.size() && is_letter(input_[pos_])) ++pos_;
            // The name is a view into the input, not a copy.
            std::string_view name(reinterpret_cast<const char*>(input_.data()) + start,
                                  std::min(pos_ - start, kMaxWordLength));
            std::optional<int> parameter = read_parameter();
            // One space after a control word belongs to the word, and a second one is text: "\tab
            // x" gives a tab, one space and "x".
            if (pos_ < input_.size() && input_[pos_] == ' ') ++pos_;
            word(name, parameter);
            return;
        }
        ++pos_;
        if (c == '\'') {
            int high = pos_ < input_.size() ? hex_value(input_[pos_]) : -1;
            // The offending byte is not consumed and is read next as ordinary input: "\'4g" loses
            // the 4 and keeps the "g".
            if (high < 0) return;
            ++pos_;
            int low = pos_ < input_.size() ? hex_value(input_[pos_]) : -1;
            if (low < 0) return;  // a broken escape stands for nothing
            ++pos_;
            // The two digits make one byte, \'e9 being 14 * 16 + 9 = 233, and the whole escape
            // counts as one fallback character.
            if (!skipped()) byte(static_cast<std::uint8_t>(high * 16 + low), true);
            return;
        }
        symbol(c);
    }

    std::optional<int> read_parameter() {
        bool negative = false;
        // The minus is taken only when a digit follows, so the hyphen in "\par-x" stays text.
        if (pos_ + 1 < input_.size() && input_[pos_] == '-' && is_digit(input_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        if (pos_ >= input_.size() || !is_digit(input_[pos_])) return std::nullopt;
        std::int64_t value = 0;
        while (pos_ < input_.size() && is_digit(input_[pos_])) {
            // Capped at every digit, so no length of number can overflow. The cap is 2^31 rather
            // than INT32_MAX so that -2147483648 stays reachable; the clamp below trims the
            // positive case.
            value = std::min<std::int64_t>(value * 10 + (input_[pos_] - '0'), 1LL << 31);
            ++pos_;
        }
        if (negative) value = -value;
        return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
    }

    // One character of the fallback text after \u, which the reader skips.
    bool skipped() {
        // Asking uses up one character of the count, so a caller must ask exactly once for each
        // piece of input.
        if (skip_ <= 0) return false;
        --skip_;
        return true;
    }

    void symbol(std::uint8_t c) {
        // Handled before the fallback test, so \* itself never counts as a fallback character.
        if (c == '*') {
            ignorable_ = true;
            return;
        }
        if (skipped()) return;
        switch (c) {
            case '\\':
            case '{':
            case '}': byte(c); break;
            case '~': character(u'\u00A0'); break;
            case '_': character(u'\u2011'); break;
            case '\r':
            case '\n': character(u'\n'); break;  // a paragraph mark
            default: break;                      // \- optional hyphen, \: and \| index marks
        }
    }

    // The order of the tests matters: raw data first, then fallback text, then \* destinations,
    // and only then the words with a meaning of their own.
    void word(std::string_view name, std::optional<int> parameter) {
        if (name == "bin") {
            // Binary data, whatever its bytes; it counts as one fallback character.
            std::size_t length = parameter && *parameter > 0 ? static_cast<std::size_t>(*parameter) : 0;
            // The data is jumped over even in skipped groups and fallback text, because a brace
            // byte inside it would otherwise open or close a group. A length beyond the input
            // stops at its end.
            pos_ += std::min(length, input_.size() - pos_);
            skipped();
            return;
        }
        // A control word inside fallback text counts as one character and has no other effect.
        if (skipped()) {
            ignorable_ = false;
            return;
        }
        if (ignorable_) {
            // {\*\word …}: a destination this reader does not need to understand.
            ignorable_ = false;
            if (!groups_.empty()) group().destination = Destination::Skipped;
            return;
        }
        if (groups_.empty()) return;
        // A missing parameter reads as 0 here, so the branches where "missing" and "0" differ test
        // the parameter itself.
        int value = parameter.value_or(0);

        if (name == "fonttbl") {
            group().destination = Destination::FontTable;
            return;
        }
        // Tested before the font table branch, so that groups such as \falt and \panose inside the
        // table are skipped; the table goes on when they close.
        if (std::ranges::binary_search(kSkippedDestinations, name)) {
            group().destination = Destination::Skipped;
            return;
        }
        if (group().destination == Destination::FontTable) {
            // Inside the table \f names the font being defined, while in text it selects one.
            font_table_word(name, parameter);
            return;
        }

        if (name == "u" && parameter) {
            if (value < 0) value += 65536;
            if (value >= 0 && value <= 0xFFFF) character(static_cast<char16_t>(value));
            skip_ = group().skip_after_unicode;
        } else if (name == "uc" && parameter) {
            group().skip_after_unicode = std::clamp(value, 0, 255);
        } else if (name == "f" && parameter) {
            group().font = value;
        } else if (name == "v") {
            // \v alone or with a nonzero number hides the text, and \v0 shows it again.
            group().hidden = !parameter || value != 0;
        } else if (name == "plain") {
            group().font = -1;
            group().hidden = false;
        } else if (name == "ansicpg" && parameter) {
            document_code_page_ = value > 0 ? value : kDefaultCodePage;
        } else if (name == "ansi") {
            document_code_page_ = kDefaultCodePage;
        } else if (name == "mac") {
            document_code_page_ = 10000;
        } else if (name == "pc") {
            document_code_page_ = 437;
        } else if (name == "pca") {
            document_code_page_ = 850;
        } else if (name == "deff" && parameter) {
            default_font_ = value;
        } else if (name == "row" || name == "nestrow") {
            end_row();
        } else if (auto found = std::ranges::lower_bound(kSymbols, name, {}, &Symbol::word);
                   found != kSymbols.end() && found->word == name) {
            character(found->text);
        }
    }

    void font_table_word(std::string_view name, std::optional<int> parameter) {
        if (!parameter) return;
        if (name == "f") {
            // Stays in force for the \fcharset and \cpg that follow, until the next \f.
            defining_font_ = *parameter;
            return;
        }
        if (name != "fcharset" && name != "cpg") return;
        auto found = fonts_.find(defining_font_);
        if (found == fonts_.end()) {
            // At the limit only new fonts are refused; those already stored can still be updated.
            if (fonts_.size() >= kMaxFonts) return;
            found = fonts_.emplace(defining_font_, Font{}).first;
        }
        if (name == "fcharset")
            found->second.charset = *parameter;
        else
            found->second.code_page = *parameter;
    }

    int code_page() const {
        const Group& current = groups_.back();
        // A group without a font uses the \deff font, looked up at each call. The order is then
        // \cpg, the font's character set, the document's code page: a font with \fcharset204 reads
        // as 1251.
        auto found = fonts_.find(current.font >= 0 ? current.font : default_font_);
        if (found != fonts_.end()) {
            if (found->second.code_page > 0) return found->second.code_page;
            if (int from_charset = charset_code_page(found->second.charset); from_charset != 0) return from_charset;
        }
        return document_code_page_;
    }

    // Literal text and \'hh escapes, decoded in runs so that double-byte code pages work.
    void byte(std::uint8_t c, bool escaped = false) {
        // Must come first, since code_page() reads the innermost group and needs one to be open.
        if (!writing()) return;
        int page = code_page();
        // A run has a single code page, so the bytes gathered so far are decoded before one of
        // another page joins.
        if (!pending_.empty() && page != pending_page_) flush();
        // Plain ASCII skips the converter only when no run is pending. Otherwise it may be the
        // second half of a character: in page 932, \'83\'5c is one katakana letter, not a byte and
        // a backslash.
        if (pending_.empty() && c < 0x80 && !escaped) {
            text_.push_back(static_cast<char16_t>(c));
            return;
        }
        pending_page_ = page;
        pending_.push_back(static_cast<char>(c));
        // After an ASCII byte a run can be cut without splitting a double-byte character.
        if (pending_.size() >= kMaxRun && c < 0x80) flush();
    }

    void character(char16_t c) {
        if (!writing()) return;
        // The pending bytes came earlier in the document, so they are decoded before this
        // character is added.
        flush();
        text_.push_back(c);
    }

    void end_row() {
        if (!writing()) return;
        flush();
        // Each \cell leaves a tab, and the last one of a row becomes its line feed: "a\cell
        // b\cell\row" gives a, tab, b, line feed. Without the flush above, back() could miss the
        // latest text.
        if (!text_.empty() && text_.back() == u'\t')
            text_.back() = u'\n';
        else
            text_.push_back(u'\n');
    }

    void flush() {
        if (pending_.empty()) return;
        UConverter* converter = converters_.get(pending_page_);
        // Without a converter, or when decoding fails, the run is dropped and reading goes on.
        if (converter != nullptr) {
            // Two units per byte is an ample first guess; a longer result is handled by the retry.
            std::u16string decoded(pending_.size() * 2 + 2, u'\0');
            UErrorCode status = U_ZERO_ERROR;
            int32_t length = ucnv_toUChars(converter, decoded.data(), static_cast<int32_t>(decoded.size()),
                                           pending_.data(), static_cast<int32_t>(pending_.size()), &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                // On overflow ICU reports the length it needs, and the extra unit holds the
                // terminating NUL. The second call decodes the run again from its start.
                decoded.assign(static_cast<std::size_t>(length) + 1, u'\0');
                status = U_ZERO_ERROR;
                length = ucnv_toUChars(converter, decoded.data(), static_cast<int32_t>(decoded.size()), pending_.data(),
                                       static_cast<int32_t>(pending_.size()), &status);
            }
            if (U_SUCCESS(status)) text_.append(decoded.data(), static_cast<std::size_t>(length));
        }
        pending_.clear();
    }

    std::string finish() {
        flush();
        std::string out;
        out.reserve(text_.size());
        for (std::size_t i = 0; i < text_.size(); ++i) {
            char32_t c = text_[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text_.size() && text_[i + 1] >= 0xDC00 &&
                text_[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text_[i + 1] - 0xDC00);
                ++i;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                // Half a pair has no UTF-8 form, so it becomes the replacement character.
                c = 0xFFFD;
            }
            if (c < 0x20 && c != '\t' && c != '\n') continue;
            unicode::append_utf8(out, c);
        }
        // Only one line feed goes, so an empty last paragraph still leaves its own.
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    std::span<const std::uint8_t> input_;
    std::size_t pos_ = 0;
    bool finished_ = false;

    std::vector<Group> groups_;
    std::size_t too_deep_ = 0;
    int skip_ = 0;
    // Set by \* and used up by the next control word; any brace clears it.
    bool ignorable_ = false;

    int document_code_page_ = kDefaultCodePage;
    int default_font_ = -1;
    int defining_font_ = -1;
    std::map<int, Font> fonts_;

    std::u16string text_;
    std::string pending_;
    // Has a meaning only while pending_ is not empty.
    int pending_page_ = kDefaultCodePage;
    Converters converters_;
};

}  // namespace

std::optional<std::string> rtf_to_text(std::span<const std::uint8_t> rtf) {
    constexpr std::string_view kMagic = "{\\rtf";
    // The size is tested first because std::equal reads as many bytes of the input as the magic
    // has.
    if (rtf.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), rtf.begin())) return std::nullopt;
    // The reader starts at the first brace again, which opens the outermost group; \rtf itself is
    // a word without effect.
    return RtfReader(rtf).read();
}

}  // namespace quill::clip
