// Another application holding Shift+Super+V (or the binding text given as its argument, such
// as control+alt+F5): grabs it, says "held", and writes "pressed" for every press until it is
// terminated.
#include <poll.h>

#include <cstdio>

#include "platform/x11/hot_keys.h"
#include "shortcut/binding.h"
#include "shortcut/key_table.h"

int main(int argc, char** argv) {
    quill::platform::HotKeyCombo combo{false, false, true, true, 'v'};
    if (argc > 1) {
        auto binding = quill::shortcut::parse_binding(argv[1]);
        if (!binding) return 5;
        const auto& m = binding->modifiers;
        combo = {m.control, m.option, m.shift, m.command, quill::shortcut::key_by_code(binding->key_code)->keysym};
    }
    auto keys = quill::platform::x11::X11HotKeys::open();
    if (!keys) return 2;
    if (!(*keys)->register_combo(combo)) return 3;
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
