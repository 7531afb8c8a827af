// Another application holding Shift+Super+V: grabs it, says "held", and writes "pressed" for
// every press until it is terminated.
#include <poll.h>

#include <cstdio>

#include "platform/x11/hot_keys.h"

int main() {
    auto keys = quill::platform::x11::X11HotKeys::open();
    if (!keys) return 2;
    if (!(*keys)->register_combo({false, false, true, true, 'v'})) return 3;
    (*keys)->set_press_handler([](const quill::platform::HotKeyPress& press) {
        if (press.pressed) std::puts("pressed");
        std::fflush(stdout);
    });
    std::puts("held");
    std::fflush(stdout);
    pollfd descriptor{*(*keys)->event_descriptor(), POLLIN, 0};
    for (;;) {
        (*keys)->dispatch_events();
        if (poll(&descriptor, 1, -1) < 0) return 4;
    }
}
