#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quill::platform {

// Where the icon of a source application is found, by the identifier its clips carry.
class AppIcons {
public:
    virtual ~AppIcons() = default;
    // An icon theme name, or an absolute path to a picture; nothing when the application
    // names no icon.
    virtual std::optional<std::string> icon(std::string_view bundle) = 0;
};

}  // namespace quill::platform
