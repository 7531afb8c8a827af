#pragma once

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {
struct SearchRequest;
}

namespace quill::cli {

// How long a command waits for a history that another connection keeps locked.
inline constexpr std::chrono::seconds kBusyWait{30};

// Error code that marks bad command-line input: the tool adds the command's usage line.
inline constexpr int kUsageError = -2;

inline Error usage_error(std::string message) { return Error::plain(std::move(message), kUsageError); }

class Context {
public:
    Context(std::filesystem::path data_folder, bool json, std::ostream& out, std::ostream& err)
        : data_folder_(std::move(data_folder)), json_(json), out_(out), err_(err) {}

    const std::filesystem::path& data_folder() const { return data_folder_; }
    bool json() const { return json_; }
    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }

    // The history connection, opened (and created or migrated) on first use.
    Result<store::Connection*> history();

private:
    std::filesystem::path data_folder_;
    bool json_;
    std::ostream& out_;
    std::ostream& err_;
    std::optional<store::Connection> history_;
};

struct Command {
    std::string_view name;
    // Arguments after the name, for the usage line.
    std::string_view usage;
    Result<> (*run)(Context& context, std::span<const std::string> arguments);
};

// Each group of commands lives in its own file.
std::span<const Command> store_commands();
std::span<const Command> clip_commands();
std::span<const Command> prefs_commands();
std::span<const Command> watch_commands();
std::span<const Command> find_commands();
std::span<const Command> import_commands();

// The filters of `list`; none of them gives the plain listing.
Result<store::SearchRequest> parse_list_filters(std::span<const std::string> arguments);

// Chooses the interface language from the user defaults and the locale, as the application does.
void choose_interface_language();

// A stored text for a terminal: control characters (C0, DEL, C1), the marks that reorder
// text (bidirectional overrides and isolates) and bytes that are not UTF-8 become escapes
// such as \n, \x1b or \u202e, so that a clip can neither drive the terminal nor break a line
// of the listing. JSON output carries texts unchanged.
std::string printable(std::string_view text);

// Parses a whole decimal number; a usage error names `what` otherwise.
Result<std::int64_t> parse_integer(std::string_view text, std::string_view what);

}  // namespace quill::cli
