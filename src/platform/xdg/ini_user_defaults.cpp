#include "platform/xdg/ini_user_defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/file_read.h"

namespace quill::platform::xdg {
namespace {

constexpr TextPair kNoHome{"Missing home directory", "Немає домашньої теки"};
constexpr TextPair kTooLarge{"{}: larger than a settings file can be", "{}: більший, ніж може бути файл налаштувань"};
constexpr TextPair kNoSettingsFile{"{}: not a settings file, so it is left as it is",
                                   "{}: це не файл налаштувань, тому його залишено як є"};

// A few settings take a few hundred bytes; anything near this is not a settings file.
constexpr std::size_t kMaxFileBytes = 1 << 20;
// The first line of a file Quillstack starts.
constexpr std::string_view kNewFileComment = "# Quillstack's settings. Strings are quoted; lists are in parentheses.\n";

// '\r' counts as blank, so files with CRLF line ends read the same. '\n' is not in the set because
// parse() has already split on it.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The value 0 to 15 of a hex digit in either case, or -1, which read_quoted() takes as a malformed
// escape.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one quoted string at `pos` (on the opening quote) and leaves `pos` after the closing one.
std::optional<std::string> read_quoted(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || text[pos] != '"') return std::nullopt;
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the string counts as
        // unterminated.
        if (++pos >= text.size()) return std::nullopt;
        switch (text[pos]) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'x': {
                // `pos` is on the 'x' and exactly two digits must follow. "\x41" gives 4 * 16 + 1
                // = 65, the letter A, and a third digit would be ordinary text.
                if (pos + 2 >= text.size()) return std::nullopt;
                int high = hex_digit(text[pos + 1]);
                int low = hex_digit(text[pos + 2]);
                if (high < 0 || low < 0) return std::nullopt;
                out += static_cast<char>(high * 16 + low);
                pos += 2;
                break;
            }
            // An unknown escape rejects the whole string instead of guessing at its meaning.
            default: return std::nullopt;
        }
    }
    // The text ran out before a closing quote.
    return std::nullopt;
}

void skip_blanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
}

// Expects text that starts with '(', which parse_ini_value() has checked, so reading begins at
// position 1. The ')' must be the last character; anything after it makes the list invalid.
std::optional<std::vector<std::string>> read_list(std::string_view text) {
    std::size_t pos = 1;
    std::vector<std::string> items;
    skip_blanks(text, pos);
    // An empty list is accepted only here. After a comma the loop demands another string, so
    // `("a",)` is refused.
    if (pos < text.size() && text[pos] == ')') return pos + 1 == text.size() ? std::optional(items) : std::nullopt;
    for (;;) {
        skip_blanks(text, pos);
        auto item = read_quoted(text, pos);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
        skip_blanks(text, pos);
        if (pos >= text.size()) return std::nullopt;
        if (text[pos] == ')') return pos + 1 == text.size() ? std::optional(items) : std::nullopt;
        if (text[pos] != ',') return std::nullopt;
        ++pos;
    }
}

// Writes what read_quoted() reads back to the same bytes. Line feeds must be escaped because
// parse() ends a value at the end of its line.
void append_quoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the `< 0x20` test.
        // As unsigned values they are copied unchanged, which keeps UTF-8 text readable in the
        // file.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\x";
                    // High half first: byte 0x1b has halves 1 and 11 and becomes "\x1b".
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// The pointer leads into the `sections` vector, so adding a section can invalidate it. Callers
// that add one take the address of the new element instead.
IniDocument::Section* find_section(IniDocument& document, std::string_view name) {
    for (auto& section : document.sections)
        if (section.name == name) return &section;
    return nullptr;
}

const IniDocument::Section* find_section(const IniDocument& document, std::string_view name) {
    for (const auto& section : document.sections)
        if (section.name == name) return &section;
    return nullptr;
}

// The later of two equal keys wins, as when reading top to bottom.
const std::string* find_entry(const IniDocument& document, std::string_view key) {
    const auto* section = find_section(document, IniUserDefaults::kSection);
    if (section == nullptr) return nullptr;
    for (auto entry = section->entries.rbegin(); entry != section->entries.rend(); ++entry)
        if (entry->first == key) return &entry->second;
    return nullptr;
}

// Creates each missing level from the top down, as mkdir makes only one at a time. Levels that
// exist are left with the mode they have; new ones are open to the owner only.
Result<> create_folders(const std::filesystem::path& folder) {
    std::filesystem::path current;
    for (const auto& part : folder) {
        current /= part;
        if (part.empty() || current == current.root_path()) continue;
        if (::mkdir(current.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return fail(Error::os(errno, current.string()));
    }
    return {};
}

Result<> write_all(int fd, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        // write() may take only part of the text, so the loop drops what was written and goes on
        // with the rest. A call interrupted by a signal is simply repeated.
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(Error::os(errno, path));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// A reader never sees half a file: the new text goes to a private temporary file first.
Result<> replace_file(const std::filesystem::path& file, std::string_view text) {
    if (auto made = create_folders(file.parent_path()); !made) return made;
    // The temporary file lies in the target's own folder because rename() cannot move a file
    // across file systems. mkstemp() replaces the X's in place, so from here on `temporary` holds
    // the real name.
    std::string temporary = file.string() + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return fail(Error::os(errno, temporary));
    // The caller builds the Error, and so reads errno, before close() and unlink() run and can
    // change it.
    auto abandon = [&](Error error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(std::move(error));
    };
    if (::fchmod(fd, 0600) != 0) return abandon(Error::os(errno, temporary));
    if (auto written = write_all(fd, text, temporary); !written) return abandon(written.error());
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on a file whose contents were never stored.
    if (::fsync(fd) != 0) return abandon(Error::os(errno, temporary));
    // abandon() is not used here because it would close the descriptor a second time. errno is
    // saved first, since unlink() may overwrite it.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return fail(Error::os(error, temporary));
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return fail(Error::os(error, file.string()));
    }
    return {};
}

}  // namespace

Result<std::filesystem::path> defaults_file(const Environment& environment) {
    std::filesystem::path folder;
    if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
        folder = *xdg;
    } else {
        auto home = environment("HOME");
        if (!home || home->empty()) return fail(kNoHome);
        folder = std::filesystem::path(*home) / ".config";
    }
    return folder / "Quillstack" / "defaults.ini";
}

IniDocument IniDocument::parse(std::string_view text) {
    IniDocument document;
    Section* current = nullptr;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // The last line may lack a line feed. `end` is then npos, and npos + 1 would wrap to 0,
        // remove nothing and loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') continue;
            std::string name(trim(line.substr(1, line.size() - 2)));
            // A header seen before continues its earlier section, so a section name occurs once in
            // the document however often the file repeats it.
            current = find_section(document, name);
            if (current == nullptr) current = &document.sections.emplace_back(Section{std::move(name), {}});
            continue;
        }
        // Only the first '=' separates, so a value may contain more of them: `a = "x=y"` gives the
        // key a and the text "x=y" with its quotes. Repeated keys are all kept in order, and
        // find_entry() picks among them.
        std::size_t equals = line.find('=');
        // Lines before any section, and lines that are no assignment, carry nothing.
        if (current == nullptr || equals == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, equals));
        if (key.empty()) continue;
        current->entries.emplace_back(std::string(key), std::string(trim(line.substr(equals + 1))));
    }
    return document;
}

namespace {

// One line of an INI file as parse() sees it.
struct IniLine {
    enum class Kind { Other, Section, Entry } kind = Kind::Other;
    std::string_view name;     // the section's or the key's
    bool significant = false;  // neither blank nor a comment
};

IniLine classify(std::string_view raw) {
    if (raw.ends_with('\n')) raw.remove_suffix(1);
    std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') return {};
    if (line.front() == '[') {
        if (line.back() != ']') return {IniLine::Kind::Other, {}, true};
        return {IniLine::Kind::Section, trim(line.substr(1, line.size() - 2)), true};
    }
    std::size_t equals = line.find('=');
    if (equals != std::string_view::npos && !trim(line.substr(0, equals)).empty())
        return {IniLine::Kind::Entry, trim(line.substr(0, equals)), true};
    return {IniLine::Kind::Other, {}, true};
}

// The lines of `text`, each with its '\n' (the last one may have none).
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

// A line break in the style of `raw` (CRLF stays CRLF).
std::string_view line_break_like(std::string_view raw) {
    if (raw.ends_with('\n')) raw.remove_suffix(1);
    return raw.ends_with('\r') ? "\r\n" : "\n";
}

// `raw` (an entry) with its value replaced: everything up to the blanks after '=' is kept.
std::string with_value(std::string_view raw, std::string_view value) {
    std::string_view body = raw;
    std::string_view ending;
    if (body.ends_with('\n')) {
        ending = line_break_like(raw);
        body.remove_suffix(ending.size());
    } else if (body.ends_with('\r')) {
        ending = "\r";
        body.remove_suffix(1);
    }
    std::size_t kept = body.find('=') + 1;
    while (kept < body.size() && (body[kept] == ' ' || body[kept] == '\t')) ++kept;
    std::string out(body.substr(0, kept));
    out += value;
    out += ending;
    return out;
}

}  // namespace

std::string rewrite_ini_entry(std::string_view text, std::string_view section, std::string_view key,
                              const std::optional<std::string>& value) {
    std::vector<std::string_view> lines = split_lines(text);
    std::vector<IniLine> kinds;
    kinds.reserve(lines.size());
    for (std::string_view raw : lines) kinds.push_back(classify(raw));

    // Where a new key goes: after the last significant line of the section's last block.
    std::optional<std::size_t> end_of_section;
    bool present = false;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (kinds[i].kind == IniLine::Kind::Section) inside = kinds[i].name == section;
        if (!inside) continue;
        if (kinds[i].significant) end_of_section = i;
        if (kinds[i].kind == IniLine::Kind::Entry && kinds[i].name == key) present = true;
    }
    std::string entry = value ? std::string(key) + " = " + *value : std::string();

    std::string out;
    out.reserve(text.size() + entry.size() + section.size() + 8);
    bool written = false;
    inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view raw = lines[i];
        if (kinds[i].kind == IniLine::Kind::Section) inside = kinds[i].name == section;
        if (inside && kinds[i].kind == IniLine::Kind::Entry && kinds[i].name == key) {
            // The first line of the key takes the value; the rest would only shadow it.
            if (value && !written) out += with_value(raw, *value);
            written = true;
            continue;
        }
        out += raw;
        if (value && !present && end_of_section == i) {
            if (!raw.ends_with('\n')) out += line_break_like(raw);
            out += entry;
            out += line_break_like(raw);
            written = true;
        }
    }
    if (value && !written) {
        if (!out.empty() && !out.ends_with('\n')) out += '\n';
        // A blank line before the new section, unless the text ends with one.
        std::string_view text_so_far(out);
        if (text_so_far.ends_with('\n')) text_so_far.remove_suffix(1);
        std::size_t last_line = text_so_far.rfind('\n');
        if (!out.empty() && !trim(text_so_far.substr(last_line == std::string_view::npos ? 0 : last_line + 1)).empty())
            out += '\n';
        out += '[' + std::string(section) + "]\n" + entry + '\n';
    }
    return out;
}

bool IniDocument::is_settings_text(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']') continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || trim(line.substr(0, equals)).empty()) return false;
    }
    return true;
}

std::optional<DefaultsValue> parse_ini_value(std::string_view text) {
    text = trim(text);
    // Only the bare words are booleans. A string "true" is stored with its quotes and comes back
    // as a string.
    if (text == "true") return DefaultsValue(true);
    if (text == "false") return DefaultsValue(false);
    if (!text.empty() && text.front() == '"') {
        std::size_t pos = 0;
        auto quoted = read_quoted(text, pos);
        // The closing quote must end the text: for `"a" b` reading stops at position 3 of 5, and
        // the value is refused.
        if (!quoted || pos != text.size()) return std::nullopt;
        return DefaultsValue(std::move(*quoted));
    }
    if (!text.empty() && text.front() == '(') {
        auto list = read_list(text);
        if (!list) return std::nullopt;
        return DefaultsValue(std::move(*list));
    }
    return DefaultsValue(std::string(text));
}

// Strings are quoted even when they need no escaping, so parse_ini_value() gives back the same
// type and contents.
std::string format_ini_value(const DefaultsValue& value) {
    std::string out;
    if (const bool* flag = std::get_if<bool>(&value)) {
        out = *flag ? "true" : "false";
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        append_quoted(out, *text);
    } else {
        out += '(';
        bool first = true;
        for (const auto& item : std::get<std::vector<std::string>>(value)) {
            if (!first) out += ", ";
            first = false;
            append_quoted(out, item);
        }
        out += ')';
    }
    return out;
}

IniUserDefaults::IniUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    if (auto loaded = load()) document_ = IniDocument::parse(*loaded);
}

Result<std::string> IniUserDefaults::load(bool for_writing) const {
    auto read = read_regular_file(file_, kMaxFileBytes);
    if (!read) {
        if (read.error().code() == ENOENT) return std::string();
        return fail(read.error());
    }
    if (read->over_limit) return fail(Error(fill(kTooLarge, {file_.string()})));
    if (for_writing && !IniDocument::is_settings_text(as_text(read->data)))
        return fail(Error(fill(kNoSettingsFile, {file_.string()})));
    return std::string(as_text(read->data));
}

Result<std::filesystem::path> IniUserDefaults::written_file() const {
    // As many links as the kernel itself follows.
    constexpr int kMostLinks = 40;
    std::filesystem::path at = file_;
    for (int followed = 0; followed < kMostLinks; ++followed) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, error))) return at;
        std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error) return fail(Error::os(error.value(), at.string()));
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return fail(Error::os(ELOOP, file_.string()));
}

// Text that does not parse gives nothing, just like an absent key.
std::optional<DefaultsValue> IniUserDefaults::value(std::string_view key) const {
    const std::string* text = find_entry(document_, key);
    if (text == nullptr) return std::nullopt;
    return parse_ini_value(*text);
}

Result<> IniUserDefaults::set(std::string_view key, DefaultsValue value) {
    return change(key, format_ini_value(value));
}

Result<> IniUserDefaults::remove(std::string_view key) { return change(key, std::nullopt); }

Result<> IniUserDefaults::change(std::string_view key, std::optional<std::string> text) {
    // Start from what is on disk now, so that nothing another writer stored is lost;
    // a file that cannot be read is never overwritten.
    auto current = load(true);
    if (!current) return fail(current.error());
    IniDocument document = IniDocument::parse(*current);

    const std::string* stored = find_entry(document, key);
    if ((!text && stored == nullptr) || (text && stored && *stored == *text)) {
        document_ = std::move(document);
        return {};
    }

    std::string before =
        current->empty() ? std::string(kNewFileComment) + '[' + std::string(kSection) + "]\n" : std::move(*current);
    std::string after = rewrite_ini_entry(before, kSection, key, text);
    auto target = written_file();
    if (!target) return fail(target.error());
    if (auto written = replace_file(*target, after); !written) return written;
    document_ = IniDocument::parse(after);
    return {};
}

}  // namespace quill::platform::xdg
