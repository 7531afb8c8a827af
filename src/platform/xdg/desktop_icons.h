#pragma once

#include "platform/app_icons.h"
#include "platform/xdg/desktop_entries.h"

namespace quill::platform::xdg {

// The Icon of the application's desktop entry.
class DesktopIcons final : public AppIcons {
public:
    std::optional<std::string> icon(std::string_view bundle) override { return entries_.icon_of(bundle); }

private:
    DesktopEntries entries_;
};

}  // namespace quill::platform::xdg
