/*
 * Turns an update feed into release items, orders version strings and picks the newest item above
 * the running version. parse_appcast keeps the items that name a version; newest_update ranks them
 * with compare_versions, which cuts both strings into runs with version_parts and compares the
 * runs in pairs. TransportPolicy::allows stands apart and judges an address by itself. No state is
 * kept between calls.
 */
#include "updates/qt/appcast.h"

#include <QHostAddress>
#include <QXmlStreamReader>

#include <cctype>

namespace quill::updates::qt {
namespace {

constexpr TextPair kNotAnAppcast{"The update feed is not a valid appcast.", "Стрічка оновлень пошкоджена."};
constexpr const char* kSparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

// readElementText moves the reader on to the element's end tag. A child element inside raises a
// reader error, which fails the whole parse.
std::string text_of(QXmlStreamReader& reader) { return reader.readElementText().trimmed().toStdString(); }

// Splits "1.10b2" into "1", "10", "b", "2": runs of digits and runs of anything else but dots.
std::vector<std::string> version_parts(std::string_view version) {
    std::vector<std::string> parts;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) parts.push_back(std::move(current));
        current.clear();
    };
    for (char c : version) {
        if (c == '.' || c == '-' || c == '_' || c == '+' || c == ' ') {
            flush();
            continue;
        }
        bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        // A run holds one kind of character, so its last one tells the kind of all of it.
        // numeric() relies on this when it looks at the first character only.
        if (!current.empty() && (std::isdigit(static_cast<unsigned char>(current.back())) != 0) != digit) flush();
        current.push_back(c);
    }
    flush();
    return parts;
}

bool numeric(const std::string& part) { return !part.empty() && std::isdigit(static_cast<unsigned char>(part[0])); }

// Compares digit strings without converting them, so a long build number cannot overflow. Once
// leading zeros are gone the longer string is the larger, and equal lengths compare as text: "010"
// becomes "10", which beats "9" by length.
int compare_numbers(const std::string& a, const std::string& b) {
    std::string_view x(a), y(b);
    while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
    while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
    auto left = version_parts(a);
    auto right = version_parts(b);
    // Ends at the first difference or when both lists run out. For "1.2b1" against "1.2" the first
    // two parts are equal, then the right side is done and "b" is not a number, so the result is
    // -1.
    for (std::size_t index = 0;; ++index) {
        bool left_done = index >= left.size();
        bool right_done = index >= right.size();
        if (left_done && right_done) return 0;
        // "1.2" against "1.2.1": more numbers are newer; letters after the end are a pre-release.
        if (left_done) return numeric(right[index]) ? -1 : 1;
        if (right_done) return numeric(left[index]) ? 1 : -1;
        const std::string& x = left[index];
        const std::string& y = right[index];
        if (numeric(x) && numeric(y)) {
            if (int order = compare_numbers(x, y); order != 0) return order;
        } else if (numeric(x) != numeric(y)) {
            // A number where the other has letters: the letters are the pre-release.
            return numeric(x) ? 1 : -1;
        } else if (x != y) {
            return x < y ? -1 : 1;
        }
    }
}

Result<std::vector<AppcastItem>> parse_appcast(const QByteArray& document) {
    QXmlStreamReader reader(document);
    std::vector<AppcastItem> items;
    bool rss = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        if (reader.name() == u"rss") {
            rss = true;
            continue;
        }
        if (reader.name() != u"item") continue;
        AppcastItem item;
        std::string link, notes, download, enclosure_version, enclosure_display;
        while (!(reader.isEndElement() && reader.name() == u"item") && !reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement) continue;
            bool sparkle = reader.namespaceUri() == QLatin1String(kSparkleNamespace);
            auto name = reader.name();
            if (sparkle && name == u"version") {
                item.version = text_of(reader);
            } else if (sparkle && name == u"shortVersionString") {
                item.display_version = text_of(reader);
            } else if (sparkle && (name == u"fullReleaseNotesLink" || name == u"releaseNotesLink")) {
                if (notes.empty()) notes = text_of(reader);
            } else if (!sparkle && name == u"link") {
                link = text_of(reader);
            } else if (!sparkle && name == u"enclosure") {
                auto attributes = reader.attributes();
                download = attributes.value("url").toString().toStdString();
                enclosure_version = attributes.value(kSparkleNamespace, "version").toString().toStdString();
                enclosure_display = attributes.value(kSparkleNamespace, "shortVersionString").toString().toStdString();
            }
        }
        // Child elements win over the enclosure's attributes whatever their order in the item,
        // because the attributes wait in variables of their own until here.
        if (item.version.empty()) item.version = enclosure_version;
        if (item.display_version.empty()) item.display_version = enclosure_display;
        if (item.display_version.empty()) item.display_version = item.version;
        const std::string& page = !link.empty() ? link : (!notes.empty() ? notes : download);
        // Only a web page is opened in the browser; a feed cannot point at a local file or a script.
        QUrl url(QString::fromStdString(page));
        if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http")) item.page = url;
        // Without a version an item cannot be compared, so it is left out. One without a usable
        // page stays, with an empty page.
        if (!item.version.empty()) items.push_back(std::move(item));
    }
    // Broken XML rejects the feed even when items were read before the break. An RSS document
    // without usable items is no error and gives an empty list.
    if (reader.hasError() || !rss) return fail(kNotAnAppcast);
    return items;
}

std::optional<AppcastItem> newest_update(const std::vector<AppcastItem>& items, std::string_view running) {
    std::optional<AppcastItem> newest;
    for (const auto& item : items) {
        if (compare_versions(item.version, running) <= 0) continue;
        // The strict comparison keeps the first of several items with equal versions.
        if (!newest || compare_versions(item.version, newest->version) > 0) newest = item;
    }
    return newest;
}

bool TransportPolicy::allows(const QUrl& url) const {
    if (!url.isValid()) return false;
    if (url.scheme() == u"https") return true;
    // The host must be a loopback IP address in literal form; a name such as localhost is not
    // looked up and is refused.
    return allow_loopback_http && url.scheme() == u"http" && QHostAddress(url.host()).isLoopback();
}

}  // namespace quill::updates::qt
