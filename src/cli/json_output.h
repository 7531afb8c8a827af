#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "cli/command.h"

namespace quill::cli {

using json = nlohmann::ordered_json;

// Texts stored from other programs need not be UTF-8; a JSON document never throws on them.
inline std::string json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

inline void print_json(Context& context, const json& value) { context.out() << json_text(value) << '\n'; }

}  // namespace quill::cli
