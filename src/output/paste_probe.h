#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>

#include "core/clock.h"
#include "core/error.h"

// Whether synthetic key presses may be posted is asked of a fresh process: this one's own
// answer may be out of date once the user has changed the desktop's settings.
namespace quill::output {

inline constexpr const char* kCheckPasteAccess = "--check-paste-access";
inline constexpr std::chrono::seconds kProbeDeadline{3};

struct PasteProbe {
    pid_t child = -1;
    std::chrono::steady_clock::time_point deadline;
};

enum class ProbeState { Running, Granted, Denied };

// Runs `executable` with the one option, its standard streams on /dev/null.
Result<PasteProbe> start_paste_probe(const std::filesystem::path& executable, Clock& clock);

// Never waits. A probe still running at its deadline counts as denied and is stopped.
ProbeState poll_paste_probe(PasteProbe& probe, Clock& clock);

// The running program's own file.
Result<std::filesystem::path> own_executable();

}  // namespace quill::output
