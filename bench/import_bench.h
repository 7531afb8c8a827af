#pragma once

// What the import benchmarks share: ending on a failed step, the peak memory, and a history
// that no limit stands in.
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "capture/save_worker.h"
#include "core/error.h"
#include "imports/planning.h"
#include "platform/desktop/desktop.h"
#include "store/database.h"
#include "store/preferences.h"

namespace quill::bench {

// Prints why and ends the program; each import benchmark defines it, naming itself.
[[noreturn]] void die(const std::string& why);

template <class T>
T must(Result<T> result, const char* what) {
    if (!result) die(std::string(what) + ": " + result.error().chain());
    return std::move(*result);
}

inline void must(Result<> result, const char* what) {
    if (!result) die(std::string(what) + ": " + result.error().chain());
}

inline double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

struct UnlimitedHistory {
    store::Connection history;
    store::Preferences preferences;
};

// The history in `data_folder`, its limits off: every item is stored.
inline UnlimitedHistory open_unlimited_history(const std::filesystem::path& data_folder) {
    auto history = must(store::open_history(data_folder), "history");
    auto preferences = must(store::load_preferences(history), "preferences");
    preferences.clip_limit = preferences.history_limit_mib = preferences.retention_days = 0;
    preferences.item_limit_mib = 0;
    auto transaction = must(store::save_settings(history, preferences, std::nullopt), "settings");
    must(transaction.commit(), "settings");
    return {std::move(history), std::move(preferences)};
}

// PNG thumbnails through the desktop's image codec, as the application makes them.
inline imports::Thumbnailer png_thumbnailer() {
    std::shared_ptr<platform::ImageCodec> images = platform::desktop::open_image_codec();
    return [images](const std::filesystem::path& picture) {
        return images->file_thumbnail(picture.string(), capture::kClipThumbnailPixels, platform::ImageEncoding::Png);
    };
}

}  // namespace quill::bench
