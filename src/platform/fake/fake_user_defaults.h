#pragma once

#include <map>
#include <string>

#include "platform/user_defaults.h"

namespace quill::platform::fake {

// Defaults in memory; counts writes so tests can see that nothing unchanged is written.
class FakeUserDefaults final : public UserDefaults {
public:
    std::optional<DefaultsValue> value(std::string_view key) const override;
    Result<> set(std::string_view key, DefaultsValue value) override;
    Result<> remove(std::string_view key) override;

    std::map<std::string, DefaultsValue, std::less<>> values;
    int writes = 0;
    // When set, every write fails with this message and changes nothing.
    std::optional<std::string> failure;
};

}  // namespace quill::platform::fake
