// Puts one clip of a history on the clipboard of $DISPLAY through the application's own path, the
// one a pick with Ctrl+C in the panel takes: the clip's items as output writes them, served by the
// X11 clipboard writer. Prints "written" and serves the clipboard until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "core/clock.h"
#include "output/clip_output.h"
#include "platform/desktop/desktop.h"
#include "store/sqlite.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: quillstack_test_write_clip HISTORY_FILE CLIP_ID\n";
        return 2;
    }
    // Blocked before the writer starts its thread, so only sigwait below sees them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    namespace desktop = quill::platform::desktop;
    auto history = quill::store::Connection::open(argv[1], {.read_only = true, .create = false, .no_follow = true});
    if (!history) {
        std::cerr << "Error: " << history.error().chain() << '\n';
        return 1;
    }
    auto writer = desktop::open_clipboard_writer(quill::system_clock());
    if (!writer) {
        std::cerr << "Error: " << writer.error().chain() << '\n';
        return 1;
    }
    auto windows = desktop::open_window_system();
    auto paste_access = desktop::open_paste_access();
    quill::output::OutputServices services{**writer, *windows, *paste_access, quill::system_clock(), ::getpid()};
    quill::output::WriteRequest request{.clip = std::stoll(argv[2]), .mode = quill::output::OutputMode::Copy};
    auto written = quill::output::write_selected_clip(*history, request, services);
    if (!written) {
        std::cerr << "Error: " << written.error().chain() << '\n';
        return 1;
    }
    std::cout << "written" << std::endl;
    int received = 0;
    sigwait(&ending, &received);
    return 0;
}
