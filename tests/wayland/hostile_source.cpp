// A Wayland client that takes the clipboard through wlr data control and misbehaves as asked:
//   many     2,000 MIME types besides the text it serves
//   flood    20,000 types: more than sway 1.7 can send a client before its socket fills, so it
//            disconnects every data-control client; for trying by hand, not for the tests
//   silent   offers text and never writes it (keeps every pipe open)
//   endless  offers text and writes without end
//   closes   offers text and closes the pipe half-way through
//   late     offers only a file list, empty the first time it is asked for (not ready yet), then
//            a link to https://example.org/late
// Prints "offered" once the compositor has the selection, then serves until SIGTERM.
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

std::string mode;
wl_seat* seat = nullptr;
zwlr_data_control_manager_v1* manager = nullptr;
std::vector<int> kept_open;

void global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}
void global_remove(void*, wl_registry*, std::uint32_t) {}

void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

void send(void*, zwlr_data_control_source_v1*, const char* mime_type, std::int32_t fd) {
    if (mode == "silent") {
        kept_open.push_back(fd);
        return;
    }
    if (mode == "endless") {
        std::thread([fd] {
            std::string piece(64 * 1024, 'x');
            while (::write(fd, piece.data(), piece.size()) > 0) {
            }
            ::close(fd);
        }).detach();
        return;
    }
    if (mode == "closes") {
        write_all(fd, "closed half-");
        ::close(fd);
        return;
    }
    if (mode == "late") {
        static bool asked = false;
        if (asked) write_all(fd, "https://example.org/late\r\n");
        asked = true;
        ::close(fd);
        return;
    }
    if (std::string_view(mime_type).starts_with("text/plain")) write_all(fd, "served among thousands of types");
    ::close(fd);
}

void cancelled(void*, zwlr_data_control_source_v1*) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillstack_test_hostile_source many|flood|silent|endless|closes|late\n");
        return 2;
    }
    mode = argv[1];
    ::signal(SIGPIPE, SIG_IGN);
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener registry_listener{global, global_remove};
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    wl_display_roundtrip(display);
    if (seat == nullptr || manager == nullptr) {
        std::fprintf(stderr, "no seat or no wlr data control\n");
        return 1;
    }
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager);
    static const zwlr_data_control_source_v1_listener source_listener{send, cancelled};
    zwlr_data_control_source_v1_add_listener(source, &source_listener, nullptr);
    // 2,000 names (about 80 KiB of events) fit the socket between sway 1.7 and a busy client; many
    // more, and libwayland-server 1.21 stops writing to a client that does not drain them at once.
    int extra = mode == "many" ? 2000 : mode == "flood" ? 20000 : 0;
    for (int i = 0; i < extra; ++i) {
        zwlr_data_control_source_v1_offer(source, ("application/x-hostile-" + std::to_string(i)).c_str());
        // The library's buffer holds only so many requests.
        if (i % 100 == 99) wl_display_roundtrip(display);
    }
    if (mode == "late") {
        zwlr_data_control_source_v1_offer(source, "text/uri-list");
    } else {
        zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
        zwlr_data_control_source_v1_offer(source, "UTF8_STRING");
    }
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_roundtrip(display);
    std::printf("offered\n");
    std::fflush(stdout);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
