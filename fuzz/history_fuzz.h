#pragma once

// One manager's history file, mutated: opening it fails with a message, or planning accounts
// for every item; nothing crashes, hangs or grows past its bounds.
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imports/history_sources.h"
#include "imports/planning.h"
#include "store/preferences.h"

namespace quill::fuzz {

// Klipper's file opens with a CRC-32 of the rest, which a mutation almost never keeps right: on
// half of the inputs it is written afresh, so that the mutations reach the items behind it.
inline std::vector<std::uint8_t> with_klipper_checksum(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file(data, data + size);
    if (size < 8 || data[size - 1] % 2 != 0) return file;
    std::uint32_t length = (std::uint32_t{data[4]} << 24) | (std::uint32_t{data[5]} << 16) |
                           (std::uint32_t{data[6]} << 8) | std::uint32_t{data[7]};
    if (length > size - 8) return file;
    std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, data + 8, static_cast<uInt>(length)));
    for (int i = 0; i < 4; ++i) file[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return file;
}

inline int fuzz_history(imports::Manager manager, const char* file_name, const std::uint8_t* data, std::size_t size) {
    // One folder for the whole run, removed at its end.
    static const struct Base {
        std::filesystem::path path;
        Base() {
            char pattern[] = "/tmp/history-fuzz-XXXXXX";
            if (::mkdtemp(pattern) == nullptr) std::abort();
            path = pattern;
            std::filesystem::create_directories(path / "history" / "images");
            std::filesystem::create_directories(path / "scratch");
            std::ofstream(path / "history" / "images" / "a.png") << "\x89PNG\r\n\x1a\n";
        }
        ~Base() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } holder;
    const std::filesystem::path& base = holder.path;
    std::vector<std::uint8_t> file = manager == imports::Manager::Klipper ? with_klipper_checksum(data, size)
                                                                          : std::vector<std::uint8_t>(data, data + size);
    std::ofstream(base / "history" / file_name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    auto source = imports::open_history(manager, base / "history", base / "scratch", 1'700'000'000'000);
    if (!source) {
        if (source.error().message().empty()) std::abort();
        return 0;
    }
    store::Preferences preferences;
    imports::Progress progress;
    imports::Thumbnailer thumbnailer = [](const std::filesystem::path&) { return std::optional<Bytes>(); };
    auto plan = imports::plan_import(**source, preferences, progress, thumbnailer);
    if (plan && !plan->stopped &&
        plan->candidates.size() + plan->privacy + plan->damaged + plan->repeats != (*source)->item_count())
        std::abort();
    return 0;
}

}  // namespace quill::fuzz
