#pragma once

#include <chrono>
#include <memory>

#include "core/error.h"
#include "platform/clipboard_reader.h"

namespace quill::platform::wayland {

// The seat's clipboard through the compositor's data-control protocol (ext, else wlr), on a
// connection of its own: no surface and no focus needed. Each `selection` event counts as a
// change; the data of a type comes through a pipe the source writes into. The primary
// selection is never looked at.
class WaylandClipboardReader final : public ClipboardReader {
public:
    // An error when WAYLAND_DISPLAY cannot be reached or offers no data control.
    static Result<std::unique_ptr<WaylandClipboardReader>> open(ClipboardTimeouts timeouts = {});
    ~WaylandClipboardReader() override;
    WaylandClipboardReader(const WaylandClipboardReader&) = delete;
    WaylandClipboardReader& operator=(const WaylandClipboardReader&) = delete;

    std::int64_t selection_serial() override;
    void refresh() override;
    std::vector<std::string> types() override;
    std::size_t item_count() override;
    std::vector<std::string> item_types(std::size_t item) override;
    // True while the selection the last look saw is still the clipboard, even one that gave
    // nothing readable yet; a `selection` event that replaced or cleared it ends it.
    bool owned() override;
    ClipboardRead read(std::size_t item, std::string_view type, std::optional<std::size_t> budget) override;
    std::optional<Error> connection_lost() override;
    // The data-control `selection` event tells of every change.
    bool reports_changes() const override { return true; }
    // Blocks on the Wayland connection: the next `selection` event ends the wait.
    void wait_for_change(std::int64_t seen, std::optional<std::chrono::milliseconds> timeout, Clock& clock,
                         const WakeSignal& wake) override;

private:
    struct Impl;
    explicit WaylandClipboardReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quill::platform::wayland
