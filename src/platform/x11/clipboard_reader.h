#pragma once

#include <memory>
#include <string_view>

#include "core/error.h"
#include "platform/clipboard_reader.h"
#include "platform/x11/selection_transfer.h"

namespace quill::platform::x11 {

// The CLIPBOARD selection through a connection and a hidden window of its own.
// The change count counts selection-owner changes reported by XFixes.
class X11ClipboardReader final : public ClipboardReader {
public:
    // Connects to `display` (empty: $DISPLAY).
    static Result<std::unique_ptr<X11ClipboardReader>> open(std::string_view display = {},
                                                         ClipboardTimeouts timeouts = {});
    ~X11ClipboardReader() override;
    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;

    std::int64_t selection_serial() override;
    void refresh() override;
    std::vector<std::string> types() override;
    std::size_t item_count() override;
    std::vector<std::string> item_types(std::size_t item) override;
    bool owned() override;
    ClipboardRead read(std::size_t item, std::string_view type, std::optional<std::size_t> budget) override;
    std::optional<Error> connection_lost() override;
    // True with XFixes, which reports every change of the clipboard's owner.
    bool reports_changes() const override;
    // Waits on the X connection: the owner change that XFixes reports ends the wait.
    void wait_for_change(std::int64_t seen, std::optional<std::chrono::milliseconds> timeout, Clock& clock,
                         const WakeSignal& wake) override;

private:
    struct Impl;
    explicit X11ClipboardReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quill::platform::x11
