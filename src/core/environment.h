#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quill {

// Reads one environment variable as raw bytes; nothing when it is unset. Passed in, so tests
// can give a process the environment they need without touching their own.
using Environment = std::function<std::optional<std::string>(const char* name)>;

Environment process_environment();

}  // namespace quill
