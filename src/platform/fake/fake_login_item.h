#pragma once

#include <optional>
#include <vector>

#include "platform/login_item.h"

namespace quill::platform::fake {

// A login item whose status the test sets; enable() and disable() change it unless told not to.
class FakeLoginItem final : public LoginItem {
public:
    int status() override { return status_value; }
    Result<> enable() override { return change(true); }
    Result<> disable() override { return change(false); }
    std::optional<std::filesystem::path> settings_location() override { return location; }

    int status_value = login_status::kNotRegistered;
    // What a successful enable() leaves: enabled, or waiting for approval.
    int enabled_status = login_status::kEnabled;
    // Calls fail with this error; `takes_effect` says whether the status changes anyway.
    std::optional<Error> error;
    bool takes_effect = true;
    // The calls made, true for enable().
    std::vector<bool> calls;
    std::optional<std::filesystem::path> location;

private:
    Result<> change(bool on) {
        calls.push_back(on);
        if (takes_effect) status_value = on ? enabled_status : login_status::kNotRegistered;
        if (error) return fail(*error);
        return {};
    }
};

}  // namespace quill::platform::fake
