/*
 * Turns each steering call into one D-Bus method call on a session bus connection of its own, and
 * reads the record from a file named by an environment variable. Steering throws when the bus or
 * the call fails, while reading treats an unset variable or a missing file as an empty record.
 */
#include "platform/portal/portal_double.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quill::test {
namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/app/quillstack/PortalDouble";
constexpr const char* kInterface = "app.quillstack.PortalDouble";

// The arguments go through C varargs, so types must describe them exactly: "su" takes a C string
// and then a 32-bit unsigned number.
template <class... Arguments>
void control(const char* member, const char* types, Arguments... arguments) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) throw std::runtime_error("no session bus");
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_call_method(bus, kService, kPath, kInterface, member, &error, nullptr, types, arguments...);
    // The text is copied before the error is freed, since the error owns it.
    std::string message = error.message != nullptr ? error.message : "";
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    if (r < 0) throw std::runtime_error(std::string(member) + ": " + message);
}

}  // namespace

void PortalDouble::reset() { control("Reset", ""); }
void PortalDouble::set_answer(const std::string& answer) { control("SetAnswer", "s", answer.c_str()); }
void PortalDouble::set_version(const std::string& interface, std::uint32_t version) {
    control("SetVersion", "su", interface.c_str(), version);
}
void PortalDouble::activate(const std::string& shortcut_id) { control("Activate", "s", shortcut_id.c_str()); }
void PortalDouble::close_sessions() { control("CloseSessions", ""); }

std::vector<nlohmann::json> PortalDouble::record(const std::string& method) {
    const char* path = std::getenv("QUILLSTACK_PORTAL_RECORD");
    std::vector<nlohmann::json> lines;
    if (path == nullptr) return lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Parsing without exceptions lets a line that is not complete JSON be skipped.
        auto entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_discarded()) continue;
        if (!method.empty() && entry.value("method", "") != method) continue;
        // Entries marked as events are left out when a method is asked for, but stay in the
        // unfiltered record.
        if (!method.empty() && entry.contains("event")) continue;
        lines.push_back(std::move(entry));
    }
    return lines;
}

}  // namespace quill::test
