/*
 * Shows, changes or resets the stored preferences. One table ties each field name to a pointer to
 * the matching member, and both directions go through it: printing visits the pointer to build a
 * JSON value, and setting picks a parser by the pointer's type. A change loads the record, alters
 * it in memory and saves it whole, while a reset saves a default record without loading first.
 */
#include <charconv>
#include <string>
#include <variant>

#include "cli/command.h"
#include "cli/json_output.h"
#include "store/preferences.h"

namespace quill::cli {
namespace {

using Member =
    std::variant<std::uint64_t store::Preferences::*, bool store::Preferences::*, std::string store::Preferences::*>;

// member points into the record type and holds no value, so one table serves any Preferences
// object. A further preference of a type already in Member needs only a row; a new type also needs
// its own branch in assign.
struct Field {
    std::string_view name;
    Member member;
};

// In the order of the record.
const Field kFields[] = {
    {"clip_limit", &store::Preferences::clip_limit},
    {"history_limit_mib", &store::Preferences::history_limit_mib},
    {"retention_days", &store::Preferences::retention_days},
    {"copy_only", &store::Preferences::copy_only},
    {"recording_paused", &store::Preferences::recording_paused},
    {"panel_at_bottom", &store::Preferences::panel_at_bottom},
    {"recognize_new_images", &store::Preferences::recognize_new_images},
    {"ignored_apps", &store::Preferences::ignored_apps},
    {"item_limit_mib", &store::Preferences::item_limit_mib},
};

// The lambda is compiled for each type in Member, so the JSON value comes out as a number, a
// boolean or a string to match.
json field_value(const store::Preferences& preferences, const Field& field) {
    return std::visit([&](auto member) { return json(preferences.*member); }, field.member);
}

// Applies one assignment to the record in memory; nothing is stored here. The split is at the
// first equals sign, so ignored_apps=a=b gives the value a=b.
Result<> assign(store::Preferences& preferences, std::string_view assignment) {
    auto equals = assignment.find('=');
    if (equals == std::string_view::npos)
        return fail(usage_error("'" + std::string(assignment) + "' is not FIELD=VALUE"));
    std::string_view name = assignment.substr(0, equals);
    std::string_view value = assignment.substr(equals + 1);
    const Field* field = nullptr;
    for (const Field& candidate : kFields)
        if (candidate.name == name) field = &candidate;
    if (field == nullptr) return fail(usage_error("unknown field '" + std::string(name) + "'"));

    auto malformed = [&](std::string_view what) {
        return fail(
            usage_error("'" + std::string(value) + "' is not " + std::string(what) + " for " + std::string(name)));
    };
    if (auto number = std::get_if<std::uint64_t store::Preferences::*>(&field->member)) {
        std::uint64_t parsed = 0;
        // from_chars stops at the first character it cannot use, so end has to be checked too: 12x
        // parses as 12 with x left over. A sign or a leading space is refused, and
        // 18446744073709551616 is out of range.
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (value.empty() || error != std::errc() || end != value.data() + value.size())
            return malformed("a whole number from 0 to 18446744073709551615");
        preferences.** number = parsed;
    } else if (auto flag = std::get_if<bool store::Preferences::*>(&field->member)) {
        if (value == "true" || value == "1")
            preferences.** flag = true;
        else if (value == "false" || value == "0")
            preferences.** flag = false;
        else
            return malformed("true or false");
    } else {
        // Text is the one type left at this point. It is taken as it stands, so ignored_apps= sets
        // an empty text.
        preferences.*std::get<std::string store::Preferences::*>(field->member) = std::string(value);
    }
    return {};
}

Result<> save(store::Connection& db, const store::Preferences& preferences) {
    auto transaction = store::save_settings(db, preferences, std::nullopt);
    if (!transaction) return fail(transaction.error());
    // The result of the commit becomes the result of the command, so a commit that fails is
    // reported.
    return transaction->commit();
}

Result<> run_prefs(Context& context, std::span<const std::string> arguments) {
    bool setting = !arguments.empty() && arguments.front() == "set";
    bool resetting = !arguments.empty() && arguments.front() == "reset";
    if (!arguments.empty() && !setting && !resetting)
        return fail(usage_error("unknown argument '" + arguments.front() + "'"));
    if (setting && arguments.size() == 1) return fail(usage_error("prefs set needs at least one FIELD=VALUE"));
    if (resetting && arguments.size() > 1) return fail(usage_error("prefs reset takes no FIELD=VALUE"));

    auto db = context.history();
    if (!db) return fail(db.error());
    // What is stored is not read: it may be what keeps the settings from loading.
    if (resetting) return save(**db, store::Preferences{});
    auto preferences = store::load_preferences(**db);
    if (!preferences) return fail(preferences.error());

    if (setting) {
        // All assignments are applied before the single save: if the third is malformed, the first
        // two are not stored either. A field named twice keeps its last value.
        for (const std::string& assignment : arguments.subspan(1))
            if (auto assigned = assign(*preferences, assignment); !assigned) return fail(assigned.error());
        return save(**db, *preferences);
    }

    if (context.json()) {
        json out = json::object();
        // The keys come out in table order, because json is the ordered variant here.
        for (const Field& field : kFields) out[std::string(field.name)] = field_value(*preferences, field);
        print_json(context, out);
        return {};
    }
    // The list of ignored apps spans lines; it is shown as a quoted, escaped string.
    for (const Field& field : kFields)
        context.out() << field.name << '=' << json_text(field_value(*preferences, field)) << '\n';
    return {};
}

constexpr Command kCommands[] = {
    {"prefs", "[set FIELD=VALUE... | reset]", run_prefs},
};

}  // namespace

std::span<const Command> prefs_commands() { return kCommands; }

}  // namespace quill::cli
