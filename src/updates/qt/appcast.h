#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace quill::updates::qt {

// One release of an appcast (an RSS feed in Sparkle's format).
struct AppcastItem {
    std::string version;          // sparkle:version, compared with the running version
    std::string display_version;  // sparkle:shortVersionString, else the version
    QUrl page;                    // the release's page: <link>, release notes, else the download
};

// The items that name a version; an error for a document that is not an RSS feed.
Result<std::vector<AppcastItem>> parse_appcast(const QByteArray& document);

// Negative, zero or positive as `a` is older than, the same as or newer than `b`. Numbers
// compare as numbers ("1.10" > "1.9"); a part with letters ("1.2b1") comes before the
// release it leads to ("1.2").
int compare_versions(std::string_view a, std::string_view b);

// The newest item newer than `running`, if any.
std::optional<AppcastItem> newest_update(const std::vector<AppcastItem>& items, std::string_view running);

// Where the feed may be read from: HTTPS only. Tests serve plain HTTP on the loopback
// address and say so with `allow_loopback_http`; nothing else may.
struct TransportPolicy {
    bool allow_loopback_http = false;

    bool allows(const QUrl& url) const;
};

}  // namespace quill::updates::qt
