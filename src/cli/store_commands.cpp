#include <nlohmann/json.hpp>

#include <ostream>

#include "cli/command.h"
#include "store/database.h"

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

constexpr Command kCommands[] = {
    {"init", "", run_init},
};

}  // namespace

std::span<const Command> store_commands() { return kCommands; }

}  // namespace quill::cli
