#pragma once

#include "platform/applications.h"

namespace quill::platform::xdg {

// The applications of the XDG application folders ($XDG_DATA_HOME and $XDG_DATA_DIRS),
// named in the interface language's locale where the entry has it.
class XdgApplications final : public Applications {
public:
    std::vector<InstalledApp> installed() override;
    std::optional<InstalledApp> find(std::string_view id) override;
    std::optional<InstalledApp> read_entry(const std::filesystem::path& file) override;
};

}  // namespace quill::platform::xdg
