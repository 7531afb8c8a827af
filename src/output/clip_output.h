#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/clip_content.h"
#include "core/clock.h"
#include "core/error.h"
#include "platform/clipboard_writer.h"
#include "platform/paste_access.h"
#include "platform/windows.h"
#include "store/sqlite.h"

// Putting a clip back on the clipboard, marked so the capture does not record it again.
namespace quill::output {

enum class OutputMode {
    Paste,           // as stored, then pasted where the user was
    Copy,            // as stored, never pasted
    PastePlainText,  // one plain-text item, then pasted
};

// The type every item written back carries, with empty data.
inline constexpr std::string_view kRestoredType = "org.nspasteboard.RestoredType";

// The items to write for a clip: links become their text followed by the link and its
// title, plain text falls back on the recognised text, and every item gets the restored
// marker. `web_host` and `recognized_text` are the clip's columns.
Result<ClipContent> output_items(ClipContent content, std::string_view web_host, std::string_view recognized_text,
                                 OutputMode mode);

// An automatic paste waiting for its window to come back to the front. A target with window 0
// is one the session cannot see (a Wayland window seen through Xwayland): the paste then goes
// to whatever the desktop hands the focus back to once the panel has gone.
struct PendingPaste {
    platform::AppWindow target;
    std::int64_t selection_serial = 0;
    std::chrono::steady_clock::time_point since;
};

struct OutputServices {
    platform::ClipboardWriter& clipboard;
    platform::WindowSystem& windows;
    platform::PasteAccess& paste_access;
    Clock& clock;
    std::int64_t own_pid = 0;
};

// What the pick asks of the caller once the clip is on the clipboard: a paste to wait
// for, or a status text to show.
struct WriteOutcome {
    std::optional<PendingPaste> pending;
    std::optional<TextPair> status;
};

struct WriteRequest {
    std::optional<std::int64_t> clip;  // the selected card's clip
    OutputMode mode = OutputMode::Paste;
    bool copy_only = false;                     // the preference
    std::optional<platform::AppWindow> target;  // the window in front when the panel opened
    std::function<void()> hide_panel;
};

// Writes the selected clip and hides the panel. On an error before the write the panel
// stays as it is and the clipboard keeps what it had.
Result<WriteOutcome> write_selected_clip(store::Connection& history, const WriteRequest& request,
                                         OutputServices& services);

}  // namespace quill::output
