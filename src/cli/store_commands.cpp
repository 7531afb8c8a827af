/*
 * Supplies the init and check commands as a table of names and handlers. Both handlers refuse
 * arguments, then get the history from the context, and hand back the first error they meet.
 * Results go to the context's output as one JSON line or as plain text, whichever the context asks
 * for.
 */
#include <nlohmann/json.hpp>

#include <ostream>

#include "cli/command.h"
#include "store/database.h"
#include "store/integrity.h"

namespace quill::cli {
namespace {

Result<> run_init(Context& context, std::span<const std::string> arguments) {
    if (!arguments.empty()) return fail(usage_error("init takes no arguments"));
    auto history = context.history();
    if (!history) return fail(history.error());
    auto version = store::schema_version(**history);
    if (!version) return fail(version.error());
    if (context.json())
        context.out() << nlohmann::json{{"schema_version", *version}}.dump() << '\n';
    else
        context.out() << "schema version " << *version << '\n';
    return {};
}

// SQLite's thorough check of the whole file, every index against its table.
Result<> run_check(Context& context, std::span<const std::string> arguments) {
    if (!arguments.empty()) return fail(usage_error("check takes no arguments"));
    auto history = context.history();
    if (!history) return fail(history.error());
    auto found = store::check_integrity(**history, store::IntegrityCheck::Thorough);
    if (!found) return fail(found.error());
    if (context.json()) {
        // By default nlohmann's dump throws on a string that is not UTF-8; the replace handler
        // writes a substitute character, so a report quoting damaged text still comes out.
        context.out() << nlohmann::json{{"ok", found->empty()}, {"problems", *found}}.dump(
                             -1, ' ', false, nlohmann::json::error_handler_t::replace)
                      << '\n';
    } else if (found->empty()) {
        context.out() << "ok: SQLite's integrity check found nothing wrong\n";
    } else {
        for (const std::string& problem : *found) context.out() << problem << '\n';
    }
    // Problems are printed first and the command fails afterwards, so a damaged history gives both
    // the list and an error.
    if (found->empty()) return {};
    return fail(Error::plain("the history is damaged: SQLite's integrity check found " + std::to_string(found->size()) +
                             (found->size() == 1 ? " problem" : " problems") +
                             "; keep a copy of the file before anything else writes to it"));
}

constexpr Command kCommands[] = {
    {"init", "", run_init},
    {"check", "", run_check},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const Command> store_commands() { return kCommands; }

}  // namespace quill::cli
