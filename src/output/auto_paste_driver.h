#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output/auto_paste.h"
#include "platform/user_defaults.h"

namespace quill::output {

// The user's own additions to the terminals that paste with Ctrl+Shift+V, and to those that
// paste the PRIMARY selection with Shift+Insert (as xterm does).
inline constexpr std::string_view kTerminalClassesKey = "QuillstackTerminalClasses";
inline constexpr std::string_view kPrimaryPasteClassesKey = "QuillstackPrimaryPasteClasses";

// The automatic paste waiting for its target to come to the front, as the controller's tick
// drives it.
class PasteDriver {
public:
    virtual ~PasteDriver() = default;
    virtual bool pending() const = 0;
    // Posts the paste, or gives up with a status text, or waits for the next tick.
    virtual void advance() = 0;
    // A newer paste or an opening panel drops the waiting one.
    virtual void cancel() = 0;
};

// Waits for the target to be in front, then posts the paste, or gives up with a status text.
class AutoPasteDriver final : public PasteDriver {
public:
    AutoPasteDriver(std::function<void(std::string)> show_status, AutoPasteServices services,
                    const platform::UserDefaults* defaults)
        : show_status_(std::move(show_status)), services_(services), defaults_(defaults) {}

    void start(PendingPaste paste) { pending_ = paste; }
    bool pending() const override { return pending_.has_value(); }
    void advance() override;
    void cancel() override { pending_.reset(); }

private:
    std::function<void(std::string)> show_status_;
    AutoPasteServices services_;
    const platform::UserDefaults* defaults_;
    std::optional<PendingPaste> pending_;
};

}  // namespace quill::output
