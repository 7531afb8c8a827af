#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/controller.h"
#include "output/auto_paste.h"
#include "platform/user_defaults.h"

namespace quill::panel {

// The user's own additions to the terminals that paste with Ctrl+Shift+V.
inline constexpr std::string_view kTerminalClassesKey = "QuillstackTerminalClasses";

// The automatic paste the controller's tick drives: waits for the target to be in front,
// then posts the paste, or gives up with a status text.
class AutoPasteDriver final : public output::PasteDriver {
public:
    AutoPasteDriver(app::Controller& controller, output::AutoPasteServices services,
                    const platform::UserDefaults* defaults)
        : controller_(controller), services_(services), defaults_(defaults) {}

    void start(output::PendingPaste paste) { pending_ = paste; }
    bool pending() const override { return pending_.has_value(); }
    void advance() override;
    void cancel() override { pending_.reset(); }

private:
    app::Controller& controller_;
    output::AutoPasteServices services_;
    const platform::UserDefaults* defaults_;
    std::optional<output::PendingPaste> pending_;
};

}  // namespace quill::panel
