// The compositor's window list as Quillstack reads it, for the tests to look at and steer.
//   quillstack_test_window_list front           the app_id of the window in front ("" for none)
//   quillstack_test_window_list activate APP_ID brings that window to the front
// Exit status 1 when the compositor lists no windows to this program, 3 when no window has APP_ID.
#include <cstdio>
#include <string>

#include "platform/wayland/toplevels.h"

int main(int argc, char** argv) {
    using quill::platform::wayland::ToplevelTracker;
    std::string command = argc > 1 ? argv[1] : "";
    if (!(argc == 2 && command == "front") && !(argc == 3 && command == "activate")) {
        std::fprintf(stderr, "usage: quillstack_test_window_list front | activate APP_ID\n");
        return 2;
    }
    auto tracker = ToplevelTracker::open();
    if (!tracker || !(*tracker)->knows_activation()) {
        std::fprintf(stderr, "no window list that tells the window in front\n");
        return 1;
    }
    if (command == "front") {
        auto front = (*tracker)->activated();
        std::printf("%s\n", front ? front->app_id.c_str() : "");
        return 0;
    }
    for (const auto& window : (*tracker)->windows())
        if (window.app_id == argv[2]) {
            auto activated = (*tracker)->activate(window.id);
            if (!activated) {
                std::fprintf(stderr, "%s\n", activated.error().chain().c_str());
                return 1;
            }
            (*tracker)->windows();  // the request reaches the compositor before the connection ends
            return 0;
        }
    return 3;
}
