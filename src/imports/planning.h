#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/clip_content.h"
#include "core/error.h"
#include "imports/conversion.h"
#include "imports/import_source.h"
#include "imports/private_copy.h"
#include "store/preferences.h"
#include "store/records.h"

// The first pass of an import: every item converted as the run will convert it, nothing
// stored, so that the limits can be checked against what would come in.
namespace quill::imports {

// What the worker of a pass shares with the thread that shows it: the items done so far
// (whatever became of them) and the request to stop after the item in progress.
struct Progress {
    std::atomic<std::uint64_t> processed{0};
    std::atomic<bool> stop{false};
    // The private copy's bytes, for a pass that makes it.
    CopyMeter copying;
};

// The clip thumbnail of the picture in the file (as the save worker makes it for a copy), or
// nothing when it does not decode. Called on the pass's thread.
using Thumbnailer = std::function<std::optional<Bytes>(const std::filesystem::path& picture)>;

// An item that converts and whose content no earlier item had.
struct Candidate {
    std::int64_t key = 0;
    store::ClipHash hash{};
    std::uint64_t cost = 0;
    // The per-clip measure: the sum of the data lengths.
    std::uint64_t size = 0;
    // An image clip; its pictures' bytes.
    bool photo = false;
    std::uint64_t picture_size = 0;
    std::int64_t time = 0;
    // In a real space: it will be pinned, so retention does not apply to it.
    bool pinned = false;
};

struct Plan {
    std::vector<Candidate> candidates;
    // The expected hash of every item that converted, repeats included.
    std::unordered_map<std::int64_t, store::ClipHash> hashes;
    std::uint64_t privacy = 0;
    std::uint64_t damaged = 0;
    // Items whose content an earlier item already had.
    std::uint64_t repeats = 0;
    bool stopped = false;
    // What the items were converted with: hashes hold only while the run converts the same way.
    ConversionRules rules;
};

// What planning and the run work out for a converted item before saving it.
struct PreparedClip {
    store::ClipHash hash{};
    Bytes thumbnail;
    std::uint64_t cost = 0;
    bool photo = false;
};

// Makes the thumbnail and takes the hash (streaming the pictures once) and cost. Nothing when
// a picture no longer has the length it had when the item was converted.
Result<std::optional<PreparedClip>> prepare_clip(ConvertedItem& item, const std::filesystem::path& scratch,
                                                 const Thumbnailer& thumbnailer, const std::atomic<bool>* stop);

// The thumbnail of an item's first picture; empty when it has none or it does not decode.
Result<Bytes> item_thumbnail(ConvertedItem& item, const std::filesystem::path& scratch, const Thumbnailer& thumbnailer,
                             const std::atomic<bool>* stop);

Result<Plan> plan_import(ImportSource& source, const store::Preferences& preferences, Progress& progress,
                         const Thumbnailer& thumbnailer);

}  // namespace quill::imports
