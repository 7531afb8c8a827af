#pragma once

#include <algorithm>
#include <map>
#include <vector>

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
    std::optional<InstalledApp> find(std::string_view id) override {
        for (const InstalledApp& app : apps)
            if (std::ranges::equal(app.id, id, [](char a, char b) { return lower(a) == lower(b); })) return app;
        return std::nullopt;
    }
    std::optional<InstalledApp> read_entry(const std::filesystem::path& file) override {
        auto found = files.find(file);
        if (found == files.end()) return std::nullopt;
        return found->second;
    }

    std::vector<InstalledApp> apps;
    std::map<std::filesystem::path, InstalledApp> files;

private:
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
};

}  // namespace quill::platform::fake
