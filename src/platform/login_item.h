#pragma once

#include <filesystem>
#include <optional>

#include "core/error.h"

namespace quill::platform {

// The values a login item's status takes; the desktop may report others.
namespace login_status {
inline constexpr int kNotRegistered = 0;
inline constexpr int kEnabled = 1;
// Registered, waiting for the user to approve it in the desktop's settings.
inline constexpr int kRequiresApproval = 2;
// There is no installed application to start at login.
inline constexpr int kNotFound = 3;
}  // namespace login_status

// Whether the application starts when the user logs in. The desktop's record is the only one.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual int status() = 0;
    // An error says the desktop reported one; whether the change took effect is what
    // status() says afterwards.
    virtual Result<> enable() = 0;
    virtual Result<> disable() = 0;
    // Where the user manages login items, when the desktop has such a place.
    virtual std::optional<std::filesystem::path> settings_location() = 0;
};

}  // namespace quill::platform
