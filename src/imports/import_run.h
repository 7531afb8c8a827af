#pragma once

#include <cstdint>

#include "core/clock.h"
#include "core/error.h"
#include "imports/planning.h"
#include "imports/import_source.h"
#include "store/sqlite.h"

// The second pass: the history's spaces and items stored as Quillstack spaces and clips.
namespace quill::imports {

struct RunCounters {
    std::uint64_t added = 0;
    std::uint64_t duplicates = 0;
    std::uint64_t over_limits = 0;
    std::uint64_t privacy = 0;
    std::uint64_t damaged = 0;
    // Spaces of the history that had no Quillstack space of their name.
    std::uint64_t spaces_added = 0;

    bool operator==(const RunCounters&) const = default;
};

struct RunResult {
    RunCounters counters;
    // Stopped on request before the last item.
    bool stopped = false;
};

// Stores every item the reader walks, each clip in its own transaction, so that a clip is
// either stored whole or not at all; an item whose content is stored already counts as a
// duplicate, so running again resumes where a stopped or failed run ended. Any failure ends
// the run with the interrupted message.
Result<RunResult> run_import(ImportSource& source, store::Connection& history, const Plan& plan, Progress& progress,
                             const Thumbnailer& thumbnailer, Clock& clock);

}  // namespace quill::imports
