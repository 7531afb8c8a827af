/*
 * Carries out the commands on sources, spaces, pins and the shortcut, and turns the filters of a
 * listing into a search request. A handler checks its argument count before it asks the context
 * for the history, so a wrong call neither opens the database nor waits for it. Errors from the
 * store are passed on as they come, while a missing space or clip gets a message of its own.
 * Results go out as JSON when the context asks for it; otherwise they are plain lines, and
 * renaming, deleting and pinning then print nothing.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>

#include "app/language.h"
#include "app/linux_texts.h"
#include "app/start.h"
#include "cli/command.h"
#include "cli/json_output.h"
#include "core/unicode.h"
#include "instance/data_folder.h"
#include "platform/desktop/desktop.h"
#include "shortcut/binding.h"
#include "shortcut/stored_binding.h"
#include "store/search.h"
#include "store/spaces.h"
#include "store/state.h"

namespace quill::cli {
namespace {

// The kinds a filter can name, as the panel's type menu offers them.
constexpr std::string_view kFilterKinds[] = {"text", "rich", "url", "color", "image", "video", "file"};

// Reads a space id and looks it up among the spaces the store lists. Text that is not a number
// gives a usage error, an id without a space a plain one, so only the first brings up the usage
// line.
Result<std::int64_t> existing_space(store::Connection& db, std::string_view text) {
    auto id = parse_integer(text, "space id");
    if (!id) return fail(id.error());
    auto spaces = store::list_spaces(db);
    if (!spaces) return fail(spaces.error());
    if (std::none_of(spaces->begin(), spaces->end(), [&](const store::Space& space) { return space.id == *id; }))
        return fail(Error::plain("no space " + std::to_string(*id)));
    return *id;
}

Result<> run_sources(Context& context, std::span<const std::string> arguments) {
    if (!arguments.empty()) return fail(usage_error("sources takes no arguments"));
    auto db = context.history();
    if (!db) return fail(db.error());
    auto sources = store::list_sources(**db);
    if (!sources) return fail(sources.error());
    if (context.json()) {
        json out = json::array();
        for (const auto& source : *sources) out.push_back({{"name", source.name}, {"bundle", source.bundle}});
        print_json(context, out);
        return {};
    }
    // A tab or line break inside a name becomes an escape, so each source stays on one line with
    // two columns.
    for (const auto& source : *sources)
        context.out() << printable(source.name) << '\t' << printable(source.bundle) << '\n';
    return {};
}

Result<> run_spaces(Context& context, std::span<const std::string> arguments) {
    if (!arguments.empty()) return fail(usage_error("spaces takes no arguments"));
    auto db = context.history();
    if (!db) return fail(db.error());
    auto spaces = store::list_spaces(**db);
    if (!spaces) return fail(spaces.error());
    if (context.json()) {
        json out = json::array();
        // JSON gives the stored name next to the display name; the plain listing shows only the
        // latter.
        for (const auto& space : *spaces)
            out.push_back({{"id", space.id},
                           {"name", space.name},
                           {"display_name", store::space_display_name(space)},
                           {"accent", space.accent}});
        print_json(context, out);
        return {};
    }
    for (const auto& space : *spaces)
        context.out() << space.id << '\t' << printable(store::space_display_name(space)) << '\n';
    return {};
}

Result<> run_space_add(Context& context, std::span<const std::string> arguments) {
    if (arguments.size() != 1) return fail(usage_error("space-add takes one name"));
    auto db = context.history();
    if (!db) return fail(db.error());
    auto id = store::create_space(**db, arguments[0]);
    if (!id) return fail(id.error());
    // The name in the JSON is the argument with its outer white space trimmed, not a value read
    // back from the store.
    if (context.json())
        print_json(context, json{{"id", *id}, {"name", unicode::trim(arguments[0])}});
    else
        context.out() << "created " << *id << '\n';
    return {};
}

Result<> run_space_rename(Context& context, std::span<const std::string> arguments) {
    if (arguments.size() != 2) return fail(usage_error("space-rename takes a space id and a name"));
    // Parsed before the history is opened, so that a malformed id fails at once instead of after a
    // wait for a locked history. existing_space parses the same text again.
    auto parsed = parse_integer(arguments[0], "space id");
    if (!parsed) return fail(parsed.error());
    auto db = context.history();
    if (!db) return fail(db.error());
    // Named as the other space commands name it, not in the store's words.
    auto id = existing_space(**db, arguments[0]);
    if (!id) return fail(id.error());
    if (auto renamed = store::rename_space(**db, *id, arguments[1]); !renamed) return fail(renamed.error());
    if (context.json()) print_json(context, json{{"id", *id}, {"name", unicode::trim(arguments[1])}});
    return {};
}

Result<> run_space_delete(Context& context, std::span<const std::string> arguments) {
    if (arguments.size() != 1) return fail(usage_error("space-delete takes one space id"));
    auto id = parse_integer(arguments[0], "space id");
    if (!id) return fail(id.error());
    auto db = context.history();
    if (!db) return fail(db.error());
    auto deleted = store::delete_space(**db, *id);
    if (!deleted) return fail(deleted.error());
    // The deletion itself reports whether the space was there, so no lookup comes before it as it
    // does for a rename.
    if (!*deleted) return fail(Error::plain("no space " + std::to_string(*id)));
    if (context.json()) print_json(context, json{{"deleted", *id}});
    return {};
}

// Serves both pin and unpin: a space text puts the clip in that space, and no text hands the store
// an empty space, which takes the pin away.
Result<> pin(Context& context, std::string_view clip_text, std::optional<std::string_view> space_text) {
    auto clip = parse_integer(clip_text, "clip id");
    if (!clip) return fail(clip.error());
    auto db = context.history();
    if (!db) return fail(db.error());
    std::optional<std::int64_t> space;
    if (space_text) {
        // Checked before anything is written, so an unknown space leaves the clip as it was.
        auto found = existing_space(**db, *space_text);
        if (!found) return fail(found.error());
        space = *found;
    }
    auto pinned = store::pin_clip(**db, *clip, space);
    if (!pinned) return fail(pinned.error());
    if (!*pinned) return fail(Error::plain("no clip " + std::to_string(*clip)));
    // Both branches are made json because the conditional needs one type. Unpinning clip 7 prints
    // a clip of 7 and a space of null.
    if (context.json()) print_json(context, json{{"clip", *clip}, {"space", space ? json(*space) : json(nullptr)}});
    return {};
}

Result<> run_pin(Context& context, std::span<const std::string> arguments) {
    if (arguments.size() != 2) return fail(usage_error("pin takes a clip id and a space id"));
    return pin(context, arguments[0], arguments[1]);
}

Result<> run_unpin(Context& context, std::span<const std::string> arguments) {
    if (arguments.size() != 1) return fail(usage_error("unpin takes one clip id"));
    return pin(context, arguments[0], std::nullopt);
}

Result<> run_shortcut(Context& context, std::span<const std::string> arguments) {
    if (!arguments.empty()) return fail(usage_error("shortcut takes no arguments"));
    auto db = context.history();
    if (!db) return fail(db.error());
    // This is the row as stored, possibly absent, while load_shortcut below gives the binding in
    // force. Only the JSON output shows both.
    auto stored = store::read_shortcut_binding(**db);
    if (!stored) return fail(stored.error());
    auto binding = shortcut::load_shortcut(**db);
    if (!binding) return fail(binding.error());
    std::string text = shortcut::write_binding(*binding);
    std::string shown = app::display_binding_linux(*binding);
    if (context.json()) {
        // The stored row too: an unusable one stays in the table while the default is in force.
        print_json(context,
                   json{{"binding", text}, {"display", shown}, {"stored", *stored ? json(**stored) : json(nullptr)}});
        return {};
    }
    context.out() << shown << '\t' << text << '\n';
    return {};
}

constexpr Command kCommands[] = {
    {"sources", "", run_sources},
    {"spaces", "", run_spaces},
    {"space-add", "NAME", run_space_add},
    {"space-rename", "ID NAME", run_space_rename},
    {"space-delete", "ID", run_space_delete},
    {"pin", "ID SPACE", run_pin},
    {"unpin", "ID", run_unpin},
    {"shortcut", "", run_shortcut},
};

}  // namespace

// The table is static, so the span stays valid for the whole run.
std::span<const Command> find_commands() { return kCommands; }

// Reads the arguments as pairs of option and value. A repeated option overwrites the earlier one,
// so "--kind url --kind text" filters by text, and options not given leave their fields at the
// defaults of the request.
Result<store::SearchRequest> parse_list_filters(std::span<const std::string> arguments) {
    store::SearchRequest request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        bool known = option == "--search" || option == "--kind" || option == "--space" || option == "--source" ||
                     option == "--period";
        // Tested before the missing value, so that a misspelt option at the end is called unknown
        // rather than said to need a value.
        if (!known) return fail(usage_error("unknown argument '" + option + "'"));
        if (i + 1 >= arguments.size()) return fail(usage_error(option + " needs a value"));
        // The next argument is the value whatever it looks like: "--search --kind" searches for
        // the text "--kind". The increment keeps the loop from reading it as an option.
        const std::string& value = arguments[++i];
        if (option == "--search") {
            request.text = value;
        } else if (option == "--kind") {
            if (std::find(std::begin(kFilterKinds), std::end(kFilterKinds), value) == std::end(kFilterKinds))
                return fail(usage_error("'" + value + "' is not one of text, rich, url, color, image, video, file"));
            request.kind = value;
        } else if (option == "--space") {
            auto space = parse_integer(value, "space id");
            if (!space) return fail(space.error());
            // Only the form of the number is checked; no history is at hand here to tell whether
            // the space exists.
            request.space = *space;
        } else if (option == "--source") {
            request.source = value;
        } else {
            // Only --period is left at this point. An option added to the list of known ones needs
            // its own branch above, or its value would be read as a period.
            auto period = parse_integer(value, "period (0 to 4)");
            if (!period) return fail(period.error());
            // Compared as 64 bits, before the cast to int: 4294967297 would otherwise typically
            // shrink to 1 and pass as a period.
            if (*period < store::kAllTime || *period > store::kLast30Days)
                return fail(usage_error("'" + value + "' is not a valid period (0 to 4)"));
            request.date_preset = static_cast<int>(*period);
        }
    }
    return request;
}

void choose_interface_language() {
    auto defaults = platform::desktop::open_user_defaults(process_environment());
    // User defaults that cannot be opened are no error here; the choice is then made with a null
    // pointer in their place.
    app::choose_desktop_language(defaults ? defaults->get() : nullptr);
}

}  // namespace quill::cli
