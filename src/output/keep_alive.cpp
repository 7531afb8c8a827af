#include "output/keep_alive.h"

#include "core/allocator.h"
#include "output/clip_output.h"
#include "store/listing.h"
#include "store/records.h"

namespace quill::output {

bool keeps_clipboard(const platform::UserDefaults* defaults) {
    return defaults == nullptr || defaults->boolean(kKeepClipboardKey).value_or(true);
}

Result<RestoreOutcome> restore_abandoned_clipboard(store::Connection& history, platform::ClipboardWriter& clipboard,
                                                   const platform::UserDefaults* defaults,
                                                   std::int64_t owner_since_ms) {
    if (!keeps_clipboard(defaults)) return RestoreOutcome::Off;
    auto newest = store::newest_clip(history);
    if (!newest) return fail(newest.error());
    if (!*newest) return RestoreOutcome::NoClip;
    // Older than the copy that vanished: putting it back would paste something else.
    if ((*newest)->time < owner_since_ms - kRestoreSlackMs) return RestoreOutcome::NotRecorded;
    auto record = store::read_clip(history, (*newest)->id);
    if (!record) return fail(record.error());
    if (!*record) return RestoreOutcome::NoClip;
    auto content = store::read_payload(history, (*newest)->id);
    if (!content) return fail(content.error());
    std::size_t bytes = 0;
    for (const ClipItem& item : *content)
        for (const Representation& rep : item.representations) bytes += rep.data.size();
    {
        auto items = output_items(std::move(*content), (*record)->web_host, {}, OutputMode::Copy);
        if (!items) return fail(items.error());
        if (auto written = clipboard.write(*items); !written) return fail(written.error());
    }
    // What was read back and decoded is freed; the clipboard holds its own copy. A large
    // clip's pages go back to the system.
    if (bytes >= kLargeCopyBytes) release_free_memory();
    return RestoreOutcome::Restored;
}

}  // namespace quill::output
