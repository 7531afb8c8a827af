/*
 * Takes a process from its arguments to an exit status: it answers the paste probe, or checks the
 * thread, prepares the data folder, takes the instance lock and hands over to the controller. The
 * order matters, since the lock file lives in the prepared folder and the controller must start
 * only under the lock. After the probe, a failure ends in a message on the error stream and status
 * 1.
 */
#include "instance/startup.h"

#include <ostream>

#include "instance/instance_lock.h"

namespace quill::main {
namespace {

int failed(const StartupServices& services, const Error& error) {
    *services.errors << "Error: " << error.chain() << '\n';
    return 1;
}

}  // namespace

StartOption parse_start_option(std::span<const std::string> arguments) {
    // front() on an empty span is undefined, so this test has to come first.
    if (arguments.empty()) return StartOption::None;
    const std::string& first = arguments.front();
    if (first == "--check-paste-access") return StartOption::CheckPasteAccess;
    if (first == "--resume-after-paste-grant") return StartOption::ResumeAfterPasteGrant;
    if (first == "--resume-after-language-change") return StartOption::ResumeAfterLanguageChange;
    if (first == kLoginItemOption) return StartOption::LoginItem;
    return StartOption::None;
}

int run(std::span<const std::string> arguments, const StartupServices& services) {
    StartOption option = parse_start_option(arguments);
    // The probe runs in a fresh process and must answer before anything else can fail.
    if (option == StartOption::CheckPasteAccess) return services.paste_access->may_post_events() ? 0 : 1;

    if (!services.on_main_thread()) return failed(services, Error::plain("Quillstack requires the main thread"));

    auto named = data_folder(services.environment);
    if (!named) return failed(services, named.error());
    auto prepared = prepare_data_folder(*named);
    if (!prepared) return failed(services, prepared.error());
    for (const std::string& warning : prepared->warnings) *services.errors << "Warning: " << warning << '\n';
    const std::filesystem::path& folder = prepared->path;

    // Both resume options mean a restart, where the old process may still hold the lock. These
    // starts wait for it up to kTakeOverWait; the others try once.
    bool resuming = option == StartOption::ResumeAfterPasteGrant || option == StartOption::ResumeAfterLanguageChange;
    auto lock = InstanceLock::acquire(folder, resuming ? InstanceLock::Mode::TakeOver : InstanceLock::Mode::Once,
                                      *services.clock);
    if (!lock) {
        // The user started the application again while it runs: the running one opens its
        // history. A login launch shows nothing, so it does not ask.
        if (!resuming && option != StartOption::LoginItem && services.ask_running_instance &&
            services.ask_running_instance(folder))
            return 0;
        // Reached by a resuming start, a login launch, or a plain start whose request was not
        // answered or had nobody to go to.
        return failed(services, lock.error());
    }

    app::StartRequest request{folder, std::nullopt, option == StartOption::ResumeAfterPasteGrant,
                              option == StartOption::ResumeAfterLanguageChange, option == StartOption::LoginItem};
    // The lock is a local of this function and is released when it returns, so it protects the
    // folder only for as long as this call lasts.
    auto started = services.start_controller(request);
    if (!started) {
        services.show_start_failure(started.error());
        return failed(services, started.error());
    }
    return 0;
}

}  // namespace quill::main
