#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "imports/import_source.h"
#include "imports/mime_item.h"

// Klipper's history2.lst: a QDataStream of the CRC-32 of a byte array and the byte array,
// which holds Klipper's version (a C string) and then its items, newest first: "string" (a text), "url"
// (a list of URLs, their metadata and whether they were cut) and "image" (a PNG as QImage
// writes one). Klipper keeps no times.
namespace quill::imports {

struct KlipperHistory {
    std::vector<std::vector<MimeFormat>> items;
    // An item the file was cut or damaged in: the rest cannot be found.
    bool truncated = false;
};

// Nothing when the file is not a Klipper history (its checksum included).
std::optional<KlipperHistory> parse_klipper_history(std::span<const std::uint8_t> file);

Result<std::unique_ptr<ImportSource>> open_klipper(const std::filesystem::path& folder,
                                                   const std::filesystem::path& scratch, std::int64_t now,
                                                   const std::atomic<bool>* stop);

}  // namespace quill::imports
