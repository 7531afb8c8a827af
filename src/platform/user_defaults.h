#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"

namespace quill::platform {

// A stored default: a flag, a string or a list of strings.
using DefaultsValue = std::variant<bool, std::string, std::vector<std::string>>;

// The application's own persistent defaults domain (not merged with any other).
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<DefaultsValue> value(std::string_view key) const = 0;
    virtual Result<> set(std::string_view key, DefaultsValue value) = 0;
    // Removing a missing key succeeds.
    virtual Result<> remove(std::string_view key) = 0;

    // Nothing when the key is missing or holds another kind of value.
    std::optional<std::string> string(std::string_view key) const {
        auto stored = value(key);
        if (!stored || !std::holds_alternative<std::string>(*stored)) return std::nullopt;
        return std::get<std::string>(std::move(*stored));
    }
    std::optional<std::vector<std::string>> string_list(std::string_view key) const {
        auto stored = value(key);
        if (!stored || !std::holds_alternative<std::vector<std::string>>(*stored)) return std::nullopt;
        return std::get<std::vector<std::string>>(std::move(*stored));
    }
    std::optional<bool> boolean(std::string_view key) const {
        auto stored = value(key);
        if (!stored || !std::holds_alternative<bool>(*stored)) return std::nullopt;
        return std::get<bool>(*stored);
    }
    bool contains(std::string_view key) const { return value(key).has_value(); }
};

}  // namespace quill::platform
