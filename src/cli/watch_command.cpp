#include <ostream>
#include <string>

#include "app/recorder.h"
#include "cli/command.h"
#include "instance/instance_lock.h"
#include "platform/desktop/desktop.h"

namespace quill::cli {
namespace {

Result<> run_watch(Context& context, std::span<const std::string> arguments) {
    if (!arguments.empty()) return fail(usage_error("watch takes no arguments"));
    // Before the lock: a watch that cannot record must not keep the history from others.
    if (!platform::desktop::display_reachable()) return fail(Error(platform::desktop::kNoDesktop));

    // Before any thread starts, so that every thread inherits the blocked stop signals.
    app::StopSignals stop_signals;

    const auto& folder = context.data_folder();
    // The application and this command never record into the same history at once.
    auto lock = main::InstanceLock::acquire(folder, main::InstanceLock::Mode::Once, system_clock());
    if (!lock) return fail(lock.error());

    auto history = context.history();
    if (!history) return fail(history.error());
    auto services = platform::desktop::open_capture_services();
    if (!services) return fail(services.error());
    std::string started = "Recording the clipboard into " + folder.string() + "; stop with Ctrl+C.";
    return app::record_clipboard(folder, **history, std::move(*services), context.err(), stop_signals.set(), started);
}

constexpr Command kCommands[] = {
    {"watch", "", run_watch},
};

}  // namespace

std::span<const Command> watch_commands() { return kCommands; }

}  // namespace quill::cli
