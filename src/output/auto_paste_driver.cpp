#include "output/auto_paste_driver.h"

namespace quill::output {

void AutoPasteDriver::advance() {
    std::vector<std::string> extra;
    if (defaults_ != nullptr) extra = defaults_->string_list(kTerminalClassesKey).value_or(std::vector<std::string>{});
    services_.extra_terminal_classes = extra;
    std::optional<Text> status = run_auto_paste(pending_, services_);
    services_.extra_terminal_classes = {};
    if (status) show_status_(status->get());
}

}  // namespace quill::output
