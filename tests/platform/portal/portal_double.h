#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The portal double of tests/support/with-portal.sh, steered through its control object,
// and what it recorded.
namespace quill::test {

class PortalDouble {
public:
    // Back to granting, with the start versions and an empty record.
    static void reset();
    static void set_answer(const std::string& answer);  // "grant", "refuse", "silent"
    static void set_version(const std::string& interface, std::uint32_t version);
    static void activate(const std::string& shortcut_id);
    static void close_sessions();

    // Every line of the record so far; `method` keeps only the calls of that name.
    static std::vector<nlohmann::json> record(const std::string& method = {});
};

}  // namespace quill::test
