#include "app/controller.h"

#include <csignal>

#include "store/database.h"

namespace quill::app {

Result<> start(const StartRequest& request) {
    // Block the stop signals before anything else runs, so that sigwait receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto history = store::open_history(request.data_folder);
    if (!history) return fail(history.error());

    int received = 0;
    sigwait(&stop_signals, &received);
    return {};
}

}  // namespace quill::app
