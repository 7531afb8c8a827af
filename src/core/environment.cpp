/*
 * Reads variables with getenv, copying each value; one set to nothing stays distinct from unset.
 */
#include "core/environment.h"

#include <cstdlib>

namespace quill {

Environment process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

}  // namespace quill
