/*
 * Answers application lookups from two public containers that a test fills directly, without
 * reading the disk.
 */
#pragma once

#include <map>
#include <vector>

#include "core/ascii.h"
#include "platform/applications.h"

namespace quill::platform::fake {

// Installed applications and readable .desktop files as the test lists them.
class FakeApplications final : public Applications {
public:
    std::vector<InstalledApp> installed() override {
        std::vector<InstalledApp> shown;
        for (const InstalledApp& app : apps)
            if (!app.no_display) shown.push_back(app);
        return shown;
    }
    // Ids match without regard to ASCII case and the first match wins; an app marked `no_display`
    // is found here although installed() leaves it out.
    std::optional<InstalledApp> find(std::string_view id) override {
        for (const InstalledApp& app : apps)
            if (ascii::equal_nocase(app.id, id)) return app;
        return std::nullopt;
    }
    std::optional<InstalledApp> read_entry(const std::filesystem::path& file) override {
        // An entry in `files` wins over an app in `apps` that has the same location.
        if (auto found = files.find(file); found != files.end()) return found->second;
        for (const InstalledApp& app : apps)
            if (app.location == file) return app;
        return std::nullopt;
    }

    std::vector<InstalledApp> apps;
    std::map<std::filesystem::path, InstalledApp> files;
};

}  // namespace quill::platform::fake
