#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "platform/clipboard_writer.h"
#include "platform/user_defaults.h"
#include "store/sqlite.h"

// On X11 a copy lives only as long as the application that made it. When that application
// exits and leaves the clipboard empty, the newest clip is put back (marked restored, so it
// is not recorded again).
namespace quill::output {

// On unless the user turned it off (also without a defaults file).
inline constexpr std::string_view kKeepClipboardKey = "QuillstackKeepClipboard";
bool keeps_clipboard(const platform::UserDefaults* defaults);

// How much earlier than the owner's copy the newest clip may have been recorded and still
// be taken for that copy (the capture stamps a copy when it sees it, a little later).
inline constexpr std::int64_t kRestoreSlackMs = 2000;

enum class RestoreOutcome {
    Restored,
    Off,          // the user turned it off
    NoClip,       // an empty history
    NotRecorded,  // the copy that vanished never became a clip (a password, an ignored app)
};

// The owner of the clipboard left it empty; `owner_since_ms` is when it took the clipboard.
Result<RestoreOutcome> restore_abandoned_clipboard(store::Connection& history, platform::ClipboardWriter& clipboard,
                                                   const platform::UserDefaults* defaults, std::int64_t owner_since_ms);

}  // namespace quill::output
