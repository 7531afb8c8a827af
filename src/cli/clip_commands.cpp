#include <fcntl.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <ostream>
#include <variant>

#include "capture/capture_poll.h"
#include "capture/save_worker.h"
#include "cli/command.h"
#include "cli/json_output.h"
#include "clip/clip_text.h"
#include "clip/vocabulary.h"
#include "core/clock.h"
#include "core/unicode.h"
#include "platform/desktop/desktop.h"
#include "store/limits.h"
#include "store/listing.h"
#include "store/preferences.h"
#include "store/records.h"
#include "store/save.h"
#include "store/search.h"

namespace quill::cli {
namespace {

Result<std::int64_t> clip_id(std::string_view text) { return parse_integer(text, "clip id"); }

// The clip's identifier, or an error naming it when no such clip exists.
Result<std::int64_t> existing_clip(store::Connection& db, std::string_view text) {
    auto id = clip_id(text);
    if (!id) return fail(id.error());
    auto found = store::clip_exists(db, *id);
    if (!found) return fail(found.error());
    if (!*found) return fail(Error::plain("no clip " + std::to_string(*id)));
    return *id;
}

// Plain reads, so that a folder or a failing device gives its error instead of an
// exception; a pipe such as /dev/stdin works too.
Result<Bytes> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(Error::os(errno, path));
    Bytes data;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            int error = errno;
            ::close(fd);
            return fail(Error::os(error, path));
        }
        if (count == 0) break;
        data.insert(data.end(), buffer, buffer + count);
    }
    ::close(fd);
    return data;
}

struct AddRequest {
    std::string source{capture::kNoAppName};
    std::string bundle;
    ClipContent content;
};

Result<AddRequest> parse_add(std::span<const std::string> arguments) {
    AddRequest request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        bool has_value = i + 1 < arguments.size();
        if (option == "--item") {
            request.content.emplace_back();
        } else if ((option == "--source" || option == "--bundle" || option == "--rep") && !has_value) {
            return fail(usage_error(option + " needs a value"));
        } else if (option == "--source") {
            request.source = arguments[++i];
        } else if (option == "--bundle") {
            request.bundle = arguments[++i];
        } else if (option == "--rep") {
            const std::string& given = arguments[++i];
            if (request.content.empty()) return fail(usage_error("--rep must follow --item"));
            auto equals = given.find('=');
            if (equals == std::string::npos || equals == 0)
                return fail(usage_error("'" + given + "' is not TYPE=TEXT or TYPE=@FILE"));
            std::string type = given.substr(0, equals);
            std::string value = given.substr(equals + 1);
            Bytes data;
            if (value.starts_with('@')) {
                auto file = read_file(value.substr(1));
                if (!file) return fail(file.error());
                data = std::move(*file);
            } else {
                data = to_bytes(value);
            }
            request.content.back().representations.push_back({std::move(type), std::move(data)});
        } else {
            return fail(usage_error("unknown argument '" + option + "'"));
        }
    }
    if (request.content.empty()) return fail(usage_error("add needs at least one --item"));
    for (const ClipItem& item : request.content)
        if (item.representations.empty()) return fail(usage_error("each --item needs at least one --rep"));
    return request;
}

// As the save worker does: the first image representation gets a thumbnail, and a
// picture that does not decode simply has none.
Bytes thumbnail_for(const ClipContent& content) {
    const Representation* image = clip::first_image(content);
    if (image == nullptr) return {};
    return platform::desktop::open_image_codec()
        ->thumbnail(image->data, capture::kClipThumbnailPixels)
        .value_or(Bytes{});
}

std::string_view outcome_name(store::SaveStatus status) {
    switch (status) {
        case store::SaveStatus::Saved: return "saved";
        case store::SaveStatus::Duplicate: return "duplicate";
        case store::SaveStatus::Limit: return "limit";
        case store::SaveStatus::Ignored: return "ignored";
        case store::SaveStatus::Changed: return "changed";
    }
    return "unknown";
}

Result<> run_add(Context& context, std::span<const std::string> arguments) {
    auto request = parse_add(arguments);
    if (!request) return fail(request.error());
    auto db = context.history();
    if (!db) return fail(db.error());
    Bytes thumbnail = thumbnail_for(request->content);
    auto outcome = store::save_clip(**db, request->content, {request->source, request->bundle}, thumbnail,
                                    system_clock().now_ms());
    if (!outcome) return fail(outcome.error());
    std::string_view name = outcome_name(outcome->status);
    bool saved = outcome->status == store::SaveStatus::Saved;
    if (context.json()) {
        json out{{"outcome", name}};
        if (saved) out["id"] = outcome->id;
        print_json(context, out);
    } else if (saved) {
        context.out() << "saved " << outcome->id << '\n';
    } else {
        context.out() << name << '\n';
    }
    return {};
}

void print_ids(Context& context, const std::vector<std::int64_t>& ids) {
    if (context.json()) {
        print_json(context, ids);
        return;
    }
    for (auto id : ids) context.out() << id << '\n';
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
    // In the order of the record; texts as they are stored.
    for (const char* key : {"id", "kind", "preview", "title", "source", "bundle", "time", "space", "bytes",
                            "preview_kind", "web_host", "search", "cost", "ocr", "hash"}) {
        const json& value = out[key];
        context.out() << key << ": ";
        if (value.is_string())
            context.out() << value.get_ref<const std::string&>();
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

Result<RepIndex> parse_rep_index(std::string_view text) {
    auto bad = [&] { return fail(usage_error("'" + std::string(text) + "' is not ITEM.REP (0-based numbers)")); };
    auto dot = text.find('.');
    if (dot == std::string_view::npos) return bad();
    RepIndex index;
    auto parse = [](std::string_view part, std::size_t& value) {
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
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
            positional.push_back(arguments[i]);
        }
    }
    if (positional.size() != 1) return fail(usage_error("payload takes one clip id"));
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
        if (index->item >= content->size() || index->representation >= (*content)[index->item].representations.size())
            return fail(Error::plain("clip " + std::to_string(*id) + " has no representation " + *rep));
        const Bytes& data = (*content)[index->item].representations[index->representation].data;
        context.out().write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return {};
    }
    if (context.json()) {
        json items = json::array();
        for (const auto& item : *content) {
            json representations = json::array();
            for (const auto& representation : item.representations) {
                json entry{{"type", representation.type}, {"size", representation.data.size()}};
                std::string_view text = as_text(representation.data);
                if (unicode::valid_utf8(text)) entry["text"] = text;
                representations.push_back(std::move(entry));
            }
            items.push_back(std::move(representations));
        }
        print_json(context, items);
        return {};
    }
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
    std::string text = clip::clip_text(*content);
    if (context.json())
        print_json(context, json{{"text", text}});
    else
        context.out() << text << '\n';
    return {};
}

Result<> run_rename(Context& context, std::span<const std::string> arguments) {
    if (arguments.size() != 2) return fail(usage_error("rename takes a clip id and a title"));
    auto id = clip_id(arguments[0]);
    if (!id) return fail(id.error());
    auto db = context.history();
    if (!db) return fail(db.error());
    auto renamed = store::rename_clip(**db, *id, arguments[1]);
    if (!renamed) return fail(renamed.error());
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
    if (!*deleted) return fail(Error::plain("no clip " + std::to_string(*id)));
    return {};
}

Result<> run_clear(Context& context, std::span<const std::string> arguments) {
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

std::span<const Command> clip_commands() { return kCommands; }

}  // namespace quill::cli
