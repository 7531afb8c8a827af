/*
 * Runs one tick of the waiting paste with the user's terminal lists, read anew each time, and
 * shows the status text that comes back, if any.
 */
#include "output/auto_paste_driver.h"

namespace quill::output {

void AutoPasteDriver::advance() {
    std::vector<std::string> extra;
    std::vector<std::string> primary;
    if (defaults_ != nullptr) {
        extra = defaults_->string_list(kTerminalClassesKey).value_or(std::vector<std::string>{});
        primary = defaults_->string_list(kPrimaryPasteClassesKey).value_or(std::vector<std::string>{});
    }
    services_.extra_terminal_classes = extra;
    services_.extra_primary_classes = primary;
    std::optional<Text> status = run_auto_paste(pending_, services_);
    // The spans point into the two local vectors, so they are emptied before those go away.
    services_.extra_terminal_classes = {};
    services_.extra_primary_classes = {};
    if (status) show_status_(status->get());
}

}  // namespace quill::output
