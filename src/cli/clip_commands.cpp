/*
 * Implements the command-line commands that add, list, show, rename and delete clips, plus the
 * history statistics. Each command checks its arguments first, then opens the history through the
 * context, calls the store and prints either JSON or plain text; failures travel back to the
 * caller as a Result. Adding a clip takes the longest path: the arguments become a request, the
 * request becomes content bounded by the size budget, the recorder's privacy rules are applied,
 * and the content is saved with a thumbnail. A table at the end ties each command name to its
 * usage text and function.
 */
#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <ostream>
#include <variant>

#include "capture/capture_poll.h"
#include "capture/save_worker.h"
#include "capture/status_texts.h"
#include "cli/command.h"
#include "cli/json_output.h"
#include "clip/clip_text.h"
#include "clip/privacy.h"
#include "clip/vocabulary.h"
#include "core/clock.h"
#include "core/file_read.h"
#include "core/unicode.h"
#include "platform/desktop/desktop.h"
#include "store/limits.h"
#include "store/listing.h"
#include "store/preferences.h"
#include "store/records.h"
#include "store/save.h"
#include "store/search.h"
#include "store/size_limit.h"

namespace quill::cli {
namespace {

Result<std::int64_t> clip_id(std::string_view text) { return parse_integer(text, "clip id"); }

// The clip's identifier, or an error naming it when no such clip exists.
Result<std::int64_t> existing_clip(store::Connection& db, std::string_view text) {
    // run_payload and run_text call this before store::read_payload, because they use the payload
    // directly and have no test of their own for a missing clip.
    auto id = clip_id(text);
    if (!id) return fail(id.error());
    auto found = store::clip_exists(db, *id);
    if (!found) return fail(found.error());
    if (!*found) return fail(Error::plain("no clip " + std::to_string(*id)));
    return *id;
}

// One --rep as given: its text, or the file that holds its data.
struct GivenRepresentation {
    std::string type;
    std::string text;
    // Set when the value starts with '@'. For "image/png=@shot.png" the text stays "@shot.png" and
    // this becomes "shot.png", and read_content then ignores the text. A literal text that begins
    // with '@' therefore has to be passed through a file.
    std::optional<std::string> file;
};

// What parse_add returns on success: at least one item, and at least one representation in each
// item.
struct AddRequest {
    // The usage text in kCommands spells this default out by hand, so the two have to be changed
    // together.
    std::string source{capture::kNoAppName};
    std::string bundle;
    std::vector<std::vector<GivenRepresentation>> items;
};

// Reads the arguments once from left to right. Order matters for --rep, which joins the latest
// --item; --source and --bundle may stand anywhere, and the last of each wins.
Result<AddRequest> parse_add(std::span<const std::string> arguments) {
    AddRequest request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Guards the arguments[++i] reads below. The following argument is taken as the value
        // whatever it looks like, so "--source --item" names the source "--item".
        bool has_value = i + 1 < arguments.size();
        if (option == "--item") {
            request.items.emplace_back();
        } else if ((option == "--source" || option == "--bundle" || option == "--rep") && !has_value) {
            return fail(usage_error(option + " needs a value"));
        } else if (option == "--source") {
            request.source = arguments[++i];
        } else if (option == "--bundle") {
            request.bundle = arguments[++i];
        } else if (option == "--rep") {
            const std::string& given = arguments[++i];
            // Without an open item, the items.back() below would be called on an empty vector,
            // which is undefined behaviour.
            if (request.items.empty()) return fail(usage_error("--rep must follow --item"));
            auto equals = given.find('=');
            // The first '=' divides type from text, so "text/plain=a=b" gives the type
            // "text/plain" and the text "a=b". An empty text is accepted, an empty type is not.
            if (equals == std::string::npos || equals == 0)
                return fail(usage_error("'" + given + "' is not TYPE=TEXT or TYPE=@FILE"));
            GivenRepresentation representation{given.substr(0, equals), given.substr(equals + 1), std::nullopt};
            if (representation.text.starts_with('@')) representation.file = representation.text.substr(1);
            request.items.back().push_back(std::move(representation));
        } else {
            return fail(usage_error("unknown argument '" + option + "'"));
        }
    }
    if (request.items.empty()) return fail(usage_error("add needs at least one --item"));
    // Catches an item left empty by the next one, as in "--item --item --rep text/plain=x".
    for (const auto& item : request.items)
        if (item.empty()) return fail(usage_error("each --item needs at least one --rep"));
    return request;
}

// The copy's content, files read only as far as the per-clip limit allows, as the recorder
// reads the clipboard: nothing when the copy would carry more.
Result<std::optional<ClipContent>> read_content(const AddRequest& request, std::optional<std::uint64_t> limit) {
    ClipContent content;
    // Counts the bytes of the whole copy, across all items and representations, since the limit
    // applies to their sum.
    std::uint64_t used = 0;
    for (const auto& given_item : request.items) {
        // The reference holds for the inner loop because content grows nowhere else; the next
        // round takes a new one.
        ClipItem& item = content.emplace_back();
        for (const GivenRepresentation& given : given_item) {
            Bytes data;
            if (given.file) {
                std::optional<std::size_t> left;
                // The subtraction can't wrap: the check below returns as soon as used exceeds the
                // limit. With a limit of 10 MiB and 4 MiB used, this file may bring 6 MiB. The cap
                // keeps the cast lossless where size_t is narrower than 64 bits.
                if (limit) left = static_cast<std::size_t>(std::min<std::uint64_t>(*limit - used, SIZE_MAX - 1));
                auto read = read_regular_file(*given.file, left);
                if (!read) return fail(read.error());
                // Too large is an answer, not an error: the empty optional makes run_add print
                // "limit", while a file that can't be read makes the command fail.
                if (read->over_limit) return std::optional<ClipContent>{};
                data = std::move(read->data);
            } else {
                data = to_bytes(given.text);
            }
            used += data.size();
            // Inline texts meet the limit here, after they are converted. A copy of exactly the
            // limit still passes.
            if (limit && used > *limit) return std::optional<ClipContent>{};
            item.representations.push_back({given.type, std::move(data)});
        }
    }
    return std::optional<ClipContent>(std::move(content));
}

// The recorder's privacy rules for what the copy itself carries: a marker type refuses it, and
// a source marker refuses it or names the application it came from. Nothing when refused.
std::optional<std::string> recorded_bundle(const ClipContent& content, const std::string& bundle,
                                           std::string_view ignored_apps) {
    // A marker type refuses the whole copy, so this comes before any source marker is looked at.
    if (clip::has_marker_type(content)) return std::nullopt;
    std::string named = bundle;
    for (const ClipItem& item : content)
        for (const Representation& representation : item.representations) {
            if (representation.type != clip::kSourceType) continue;
            auto marker = clip::source_marker_bundle(as_text(representation.data), ignored_apps);
            // No value means that the marker refuses the copy. An empty name means that it is
            // accepted but names no application, so the bundle found so far stays. With several
            // naming markers the last one wins.
            if (!marker) return std::nullopt;
            if (!marker->empty()) named = std::string(*marker);
        }
    return named;
}

// These names are printed as they stand in both output forms, so scripts may depend on them.
std::string_view outcome_name(store::SaveStatus status) {
    switch (status) {
        case store::SaveStatus::Saved: return "saved";
        case store::SaveStatus::Duplicate: return "duplicate";
        case store::SaveStatus::Limit: return "limit";
        case store::SaveStatus::Ignored: return "ignored";
        case store::SaveStatus::Changed: return "changed";
    }
    // Reached for a value outside the enumerators. The switch has no default label, which lets
    // compilers warn when SaveStatus gains a value without a name here.
    return "unknown";
}

void print_outcome(Context& context, const store::SaveOutcome& outcome) {
    std::string_view name = outcome_name(outcome.status);
    bool saved = outcome.status == store::SaveStatus::Saved;
    if (context.json()) {
        json out{{"outcome", name}};
        // The id is given for a saved clip alone: {"outcome":"saved","id":12} in JSON, "saved 12"
        // as text. Other outcomes print just their name.
        if (saved) out["id"] = outcome.id;
        print_json(context, out);
    } else if (saved) {
        context.out() << "saved " << outcome.id << '\n';
    } else {
        context.out() << name << '\n';
    }
}

// A copy refused by the limit or the privacy rules is still a successful run: the outcome is
// printed and no error is returned. Errors are kept for bad arguments, unreadable files and a
// history that fails.
Result<> run_add(Context& context, std::span<const std::string> arguments) {
    auto request = parse_add(arguments);
    if (!request) return fail(request.error());
    auto db = context.history();
    if (!db) return fail(db.error());
    auto preferences = store::load_preferences(**db);
    if (!preferences) return fail(preferences.error());

    // Without a per-clip limit, a file the history cannot store is refused without reading it all.
    auto content = read_content(*request, store::copy_budget_bytes(preferences->item_limit_mib, **db));
    if (!content) return fail(content.error());
    // Two layers are unwrapped here: the Result was checked above for a read error, and the
    // optional inside it is empty when the copy is over the limit.
    if (!*content) {
        print_outcome(context, store::SaveOutcome::not_saved(store::SaveStatus::Limit));
        return {};
    }
    auto bundle = recorded_bundle(**content, request->bundle, preferences->ignored_apps);
    if (!bundle) {
        print_outcome(context, store::SaveOutcome::not_saved(store::SaveStatus::Ignored));
        return {};
    }
    // Named by the application the marker names, as the recorder names it.
    std::string source = *bundle != request->bundle ? *bundle : request->source;

    auto codec = platform::desktop::open_image_codec();
    // Has to come before the save, which may let go of the content that the thumbnail is made
    // from. Content without an image gives empty bytes, and the clip is saved without a thumbnail.
    capture::CopyThumbnail thumbnail = capture::copy_thumbnail(*codec, **content);
    // The copy is not needed afterwards: the save lets go of a large one as soon as it is stored.
    auto outcome =
        store::save_clip_releasing(**db, **content, {source, *bundle}, thumbnail.bytes, system_clock().now_ms());
    if (!outcome) return fail(outcome.error());
    print_outcome(context, *outcome);
    // Goes to the error stream so that the standard output holds nothing but the outcome and stays
    // parseable as JSON.
    if (outcome->status == store::SaveStatus::Saved && thumbnail.too_large)
        context.err() << capture::kImageTooLarge.get() << '\n';
    return {};
}

void print_ids(Context& context, const std::vector<std::int64_t>& ids) {
    if (context.json()) {
        print_json(context, ids);
        return;
    }
    // A long list (a letter in every clip) is formatted in one buffer and written at once.
    std::string lines;
    // An estimate of seven digits and a line break for each id; longer ids just make the string
    // grow.
    lines.reserve(ids.size() * 8);
    // A 64-bit integer needs at most 20 characters, 19 digits and a sign, so to_chars can't run
    // out of room and its error code isn't looked at.
    std::array<char, 24> digits{};
    for (auto id : ids) {
        auto end = std::to_chars(digits.data(), digits.data() + digits.size(), id).ptr;
        // Appends up to the end that to_chars returned. The array isn't cleared between ids, so
        // digits of an earlier, longer id may still stand behind it.
        lines.append(digits.data(), end);
        lines += '\n';
    }
    context.out().write(lines.data(), static_cast<std::streamsize>(lines.size()));
}

Result<> run_list(Context& context, std::span<const std::string> arguments) {
    auto request = parse_list_filters(arguments);
    if (!request) return fail(request.error());
    auto db = context.history();
    if (!db) return fail(db.error());
    auto ids = store::list_clips(**db, *request);
    if (!ids) return fail(ids.error());
    print_ids(context, *ids);
    return {};
}

// Writes two lowercase digits for each byte, high half first: 0x3f becomes "3f" and 0x05 becomes
// "05".
std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (auto byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

Result<> run_show(Context& context, std::span<const std::string> arguments) {
    if (arguments.size() != 1) return fail(usage_error("show takes one clip id"));
    auto id = clip_id(arguments[0]);
    if (!id) return fail(id.error());
    auto db = context.history();
    if (!db) return fail(db.error());
    auto record = store::read_clip(**db, *id);
    if (!record) return fail(record.error());
    auto details = store::read_clip_details(**db, *id);
    if (!details) return fail(details.error());
    // The record and the details come from two separate reads, and both must be present before
    // either is dereferenced below.
    if (!*record || !*details) return fail(Error::plain("no clip " + std::to_string(*id)));
    auto ocr = store::read_recognized_text(**db, *id);
    if (!ocr) return fail(ocr.error());

    const auto& clip = **record;
    json out{
        {"id", clip.id},
        {"kind", clip.kind},
        {"preview", clip.preview},
        {"title", clip.title},
        {"source", clip.source},
        {"time", clip.time},
        {"space", clip.space ? json(*clip.space) : json(nullptr)},
        {"bytes", clip.bytes},
        {"preview_kind", clip.preview_kind},
        {"web_host", clip.web_host},
        {"bundle", clip.bundle},
        {"search", (*details)->search},
        {"cost", (*details)->cost},
        {"ocr", *ocr},
        {"hash", hex((*details)->hash)},
    };
    if (context.json()) {
        print_json(context, out);
        return {};
    }
    // In the order of the record; texts escaped for the terminal.
    for (const char* key : {"id", "kind", "preview", "title", "source", "bundle", "time", "space", "bytes",
                            "preview_kind", "web_host", "search", "cost", "ocr", "hash"}) {
        // On a non-const object, operator[] inserts null for a missing key, so a misspelled name
        // in the list above would print "none" and not fail. A field added to the object has to be
        // added to that list too, or the text form leaves it out.
        const json& value = out[key];
        context.out() << key << ": ";
        // Strings are taken out of the JSON value so that they appear without its quotes and
        // escapes; numbers can go through dump() unchanged.
        if (value.is_string())
            context.out() << printable(value.get_ref<const std::string&>());
        else if (value.is_null())
            context.out() << "none";
        else
            context.out() << value.dump();
        context.out() << '\n';
    }
    return {};
}

struct RepIndex {
    std::size_t item = 0;
    std::size_t representation = 0;
};

// Splits at the first dot: "2.0" means item 2, representation 0. Whether the clip has such a
// representation is checked later, in run_payload.
Result<RepIndex> parse_rep_index(std::string_view text) {
    auto bad = [&] { return fail(usage_error("'" + std::string(text) + "' is not ITEM.REP (0-based numbers)")); };
    auto dot = text.find('.');
    if (dot == std::string_view::npos) return bad();
    RepIndex index;
    auto parse = [](std::string_view part, std::size_t& value) {
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The whole part must be consumed, which refuses "1x" and also "1.2.3", whose second part
        // "2.3" stops at the dot. As the target is unsigned, from_chars takes no minus sign, and a
        // number too large for it comes back as an error.
        return !part.empty() && error == std::errc() && end == part.data() + part.size();
    };
    if (!parse(text.substr(0, dot), index.item) || !parse(text.substr(dot + 1), index.representation)) return bad();
    return index;
}

Result<> run_payload(Context& context, std::span<const std::string> arguments) {
    std::optional<std::string> rep;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--rep") {
            if (i + 1 >= arguments.size()) return fail(usage_error("--rep needs ITEM.REP"));
            rep = arguments[++i];
        } else {
            // Anything but --rep lands here, so a mistyped option is refused by the count below
            // or, when it stands alone, as an invalid clip id.
            positional.push_back(arguments[i]);
        }
    }
    if (positional.size() != 1) return fail(usage_error("payload takes one clip id"));
    // Checked before the history is opened, like the other argument errors.
    if (rep && context.json()) return fail(usage_error("--rep writes raw bytes and takes no --json"));
    std::optional<RepIndex> index;
    if (rep) {
        auto parsed = parse_rep_index(*rep);
        if (!parsed) return fail(parsed.error());
        index = *parsed;
    }

    auto db = context.history();
    if (!db) return fail(db.error());
    auto id = existing_clip(**db, positional[0]);
    if (!id) return fail(id.error());
    auto content = store::read_payload(**db, *id);
    if (!content) return fail(content.error());

    if (index) {
        // The item is tested first; the short circuit keeps the second test from indexing past the
        // last item.
        if (index->item >= content->size() || index->representation >= (*content)[index->item].representations.size())
            return fail(Error::plain("clip " + std::to_string(*id) + " has no representation " + *rep));
        const Bytes& data = (*content)[index->item].representations[index->representation].data;
        // Written with an explicit length and no line break after it, so zero bytes survive and
        // redirected output equals the stored data.
        context.out().write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return {};
    }
    if (context.json()) {
        // An array of arrays: the positions in it are the ITEM and REP numbers that --rep takes.
        json items = json::array();
        for (const auto& item : *content) {
            json representations = json::array();
            for (const auto& representation : item.representations) {
                json entry{{"type", representation.type}, {"size", representation.data.size()}};
                std::string_view text = as_text(representation.data);
                // JSON text must be valid UTF-8, and the library's dump() throws by default on
                // anything else. Other data, such as a picture, is therefore described by type and
                // size alone.
                if (unicode::valid_utf8(text)) entry["text"] = text;
                representations.push_back(std::move(entry));
            }
            items.push_back(std::move(representations));
        }
        print_json(context, items);
        return {};
    }
    // Prints lines such as "0.1 image/png 2048 bytes", whose first field can be passed to --rep as
    // it is.
    for (std::size_t i = 0; i < content->size(); ++i) {
        const auto& representations = (*content)[i].representations;
        for (std::size_t r = 0; r < representations.size(); ++r)
            context.out() << i << '.' << r << ' ' << representations[r].type << ' ' << representations[r].data.size()
                          << " bytes\n";
    }
    return {};
}

Result<> run_text(Context& context, std::span<const std::string> arguments) {
    if (arguments.size() != 1) return fail(usage_error("text takes one clip id"));
    auto db = context.history();
    if (!db) return fail(db.error());
    auto id = existing_clip(**db, arguments[0]);
    if (!id) return fail(id.error());
    auto content = store::read_payload(**db, *id);
    if (!content) return fail(content.error());
    // Taken from the stored payload, so a title given with rename plays no part in it.
    std::string text = clip::clip_text(*content);
    if (context.json())
        print_json(context, json{{"text", text}});
    else
        context.out() << text << '\n';
    return {};
}

Result<> run_rename(Context& context, std::span<const std::string> arguments) {
    // The title is a single argument, so one with spaces has to be quoted in the shell.
    if (arguments.size() != 2) return fail(usage_error("rename takes a clip id and a title"));
    auto id = clip_id(arguments[0]);
    if (!id) return fail(id.error());
    auto db = context.history();
    if (!db) return fail(db.error());
    auto renamed = store::rename_clip(**db, *id, arguments[1]);
    if (!renamed) return fail(renamed.error());
    // The store reports a missing clip as false, so no existence check is needed beforehand.
    // run_delete relies on the same kind of answer.
    if (!*renamed) return fail(Error::plain("no clip " + std::to_string(*id)));
    return {};
}

Result<> run_delete(Context& context, std::span<const std::string> arguments) {
    if (arguments.size() != 1) return fail(usage_error("delete takes one clip id"));
    auto id = clip_id(arguments[0]);
    if (!id) return fail(id.error());
    auto db = context.history();
    if (!db) return fail(db.error());
    auto deleted = store::delete_clip(**db, *id);
    if (!deleted) return fail(deleted.error());
    // A second delete of the same id ends here, with an error; a successful delete prints nothing.
    if (!*deleted) return fail(Error::plain("no clip " + std::to_string(*id)));
    return {};
}

Result<> run_clear(Context& context, std::span<const std::string> arguments) {
    // Refusing arguments matters here: "clear 5" is an error and doesn't empty the whole history.
    if (!arguments.empty()) return fail(usage_error("clear takes no arguments"));
    auto db = context.history();
    if (!db) return fail(db.error());
    auto removed = store::clear_history(**db);
    if (!removed) return fail(removed.error());
    if (context.json())
        print_json(context, json{{"removed", *removed}});
    else
        context.out() << "removed " << *removed << '\n';
    return {};
}

Result<> run_stats(Context& context, std::span<const std::string> arguments) {
    if (!arguments.empty()) return fail(usage_error("stats takes no arguments"));
    auto db = context.history();
    if (!db) return fail(db.error());
    auto stats = store::history_statistics(**db);
    if (!stats) return fail(stats.error());
    if (context.json()) {
        // The oldest time is optional; when absent it becomes null here and "none" in the text
        // form, so readers must allow for a missing number.
        print_json(context, json{{"clips", stats->clips},
                                 {"file_bytes", stats->file_bytes},
                                 {"oldest_time", stats->oldest_time ? json(*stats->oldest_time) : json(nullptr)}});
        return {};
    }
    context.out() << "clips: " << stats->clips << '\n'
                  << "file_bytes: " << stats->file_bytes << '\n'
                  << "oldest_time: ";
    if (stats->oldest_time)
        context.out() << *stats->oldest_time << '\n';
    else
        context.out() << "none\n";
    return {};
}

// Each entry holds the name, the usage text and the function to run. The usage texts are written
// by hand, so a change to a command's options has to be repeated here.
constexpr Command kCommands[] = {
    {"add",
     "[--source NAME] [--bundle ID] (--item (--rep TYPE=TEXT | --rep TYPE=@FILE)...)...  "
     "(without --source: \"Linux\", no bundle)",
     run_add},
    {"list", "[--search TEXT] [--kind KIND] [--space ID] [--source NAME] [--period 0..4]", run_list},
    {"show", "ID", run_show},
    {"payload", "ID [--rep ITEM.REP]  (ITEM and REP 0-based; --rep writes the raw bytes)", run_payload},
    {"text", "ID", run_text},
    {"rename", "ID TITLE", run_rename},
    {"delete", "ID", run_delete},
    {"clear", "", run_clear},
    {"stats", "", run_stats},
};

}  // namespace

// The span refers to an array with static storage, so it stays valid for the life of the program.
std::span<const Command> clip_commands() { return kCommands; }

}  // namespace quill::cli
