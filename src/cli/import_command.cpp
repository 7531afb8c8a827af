// quillstack-cli import-pasty and import-from: another clipboard manager's history brought
// over from a terminal.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/recorder.h"
#include "capture/save_worker.h"
#include "cli/command.h"
#include "cli/json_output.h"
#include "clip/payload_stream.h"
#include "core/environment.h"
#include "core/thread.h"
#include "instance/instance_lock.h"
#include "imports/history_sources.h"
#include "imports/import_run.h"
#include "imports/limit_check.h"
#include "imports/planning.h"
#include "imports/reader.h"
#include "imports/summary.h"
#include "imports/texts.h"
#include "platform/desktop/desktop.h"
#include "store/database.h"
#include "store/preferences.h"

namespace quill::cli {
namespace {

constexpr int kBarWidth = 28;
// A stale report is checked again this many times before the limits are left as they are.
constexpr int kRaiseAttempts = 3;

// What a command line asks for. The initial manager is the one import-pasty works with, so only
// parse_import_from sets it.
struct Options {
    imports::Manager manager = imports::Manager::Pasty;
    std::filesystem::path folder;
    bool plan = false;
    bool raise_limits = false;
};

// The options and the positional words, in order.
Result<std::vector<std::string>> parse_flags(std::span<const std::string> arguments, Options& options) {
    std::vector<std::string> words;
    for (const std::string& argument : arguments) {
        if (argument == "--plan") {
            options.plan = true;
        } else if (argument == "--raise-limits") {
            options.raise_limits = true;
        } else if (argument.starts_with("-")) {
            // Anything with a leading dash counts as an option, so a folder named "-old" has to be
            // given as "./-old".
            return fail(usage_error("unknown option '" + argument + "'"));
        } else {
            words.push_back(argument);
        }
    }
    // Tested after the loop because the two flags may come in either order.
    if (options.plan && options.raise_limits)
        return fail(usage_error("--plan changes nothing: leave out --raise-limits"));
    return words;
}

// The command line of import-pasty: exactly one folder, with no default to fall back on.
Result<Options> parse(std::span<const std::string> arguments) {
    Options options;
    auto words = parse_flags(arguments, options);
    if (!words) return fail(words.error());
    if (words->size() > 1) return fail(usage_error("import-pasty takes one folder"));
    // An empty word is refused as well, as a quoted but unset shell variable would give.
    if (words->empty() || words->front().empty())
        return fail(usage_error("import-pasty needs the folder of Pasta.sqlite"));
    options.folder = words->front();
    return options;
}

std::string source_names() {
    std::string names;
    for (const imports::ManagerInfo& info : imports::managers()) {
        // Pasty has its own command. The skip comes before the separator is added, so it leaves no
        // stray comma.
        if (info.manager == imports::Manager::Pasty) continue;
        if (!names.empty()) names += ", ";
        names += info.id;
    }
    return names;
}

Result<Options> parse_import_from(std::span<const std::string> arguments, const Environment& environment) {
    Options options;
    auto words = parse_flags(arguments, options);
    if (!words) return fail(words.error());
    if (words->empty()) return fail(usage_error("import-from needs a source: one of " + source_names()));
    if (words->size() > 2) return fail(usage_error("import-from takes a source and at most one path"));
    // An unknown id and Pasty share one message, which lists the valid sources and points to the
    // other command.
    auto manager = imports::manager_of_id(words->front());
    if (!manager || *manager == imports::Manager::Pasty)
        return fail(usage_error("unknown source '" + words->front() + "': one of " + source_names() +
                                " (a Pasty history is imported with import-pasty)"));
    options.manager = *manager;
    if (words->size() == 2) {
        if ((*words)[1].empty()) return fail(usage_error("the path is empty"));
        options.folder = (*words)[1];
    } else {
        // Only a command line without a path depends on the environment; a path given there is
        // used as it stands.
        auto folder = imports::default_history_folder(*manager, environment);
        if (!folder) return fail(usage_error("HOME is not set: give the path of the history"));
        options.folder = *folder;
    }
    return options;
}

// "Import from Pasty [########            ] 4512/10000  312/s"
std::string progress_line(std::string_view title, std::uint64_t done, std::uint64_t total, double seconds) {
    // A pass that counts nothing (the private copy): a full bar of 0/0 would say it is done.
    if (total == 0) return std::string(title);
    // Multiplying first keeps the fraction: 4512 of 10000 gives 126336 / 10000, so 12 marks, where
    // dividing first would give 0. The cap matters if done ever passes total, since the unsigned
    // subtraction for the blanks below would wrap to a huge count.
    std::uint64_t filled = std::min<std::uint64_t>(kBarWidth, done * kBarWidth / total);
    std::string line(title);
    line += " [";
    line.append(filled, '#');
    line.append(kBarWidth - filled, ' ');
    line += "] " + std::to_string(done) + "/" + std::to_string(total);
    // The rate is the average since the pass began, rounded down: 4512 items in 14.5 seconds show
    // as 311/s. No rate is shown at zero seconds, which would divide by zero.
    if (seconds > 0) line += "  " + std::to_string(static_cast<std::uint64_t>(done / seconds)) + "/s";
    return line;
}

// Runs one pass on "quillstack-import" while this thread draws its progress on a terminal and
// turns Ctrl+C into a stop after the item in progress.
template <class Work>
auto run_pass(Work work, imports::Progress& progress, std::uint64_t total, const Text& title, const sigset_t& stop_signals,
              std::ostream& err) -> decltype(work()) {
    // Asks about the standard error descriptor, as a stream cannot tell whether it is a terminal.
    // Without one nothing is drawn, but signals are still taken.
    bool draw = ::isatty(STDERR_FILENO) == 1;
    std::optional<decltype(work())> result;
    std::atomic<bool> done{false};
    Clock& clock = system_clock();
    // A monotonic clock, so that setting the system time during a pass does not distort the rate.
    auto started = clock.monotonic();
    auto show = [&] {
        std::chrono::duration<double> elapsed = clock.monotonic() - started;
        std::uint64_t copy_total = progress.copying.total.load();
        // The private copy's pass counts bytes, not items.
        std::string line =
            total == 0 && copy_total > 0
                ? fill(imports::texts::kCopied.get(),
                       {imports::size_text(progress.copying.copied.load()).get(), imports::size_text(copy_total).get()})
                : progress_line(title.get(), progress.processed.load(), total, elapsed.count());
        // The return goes back to the start of the line and the escape clears what a longer line
        // left behind.
        err << '\r' << line << "\033[K" << std::flush;
    };
    {
        // The worker lives in a block of its own: leaving it joins the thread, so the work has
        // ended before the result is moved out and before the locals it captures by reference go
        // away.
        std::jthread worker = spawn_named("quillstack-import", [&](std::stop_token) {
            imports::MeteredCopies metered(progress.copying);
            result.emplace(work());
            // Set after the result is in place, so the loop below cannot end on a pass without
            // one.
            done = true;
        });
        while (!done.load()) {
            if (draw) show();
            timespec wait{0, 100'000'000};
            // Waits up to 100 ms for a signal, which also sets the pace of the drawing. A timeout
            // returns -1 and matches neither signal. The caller must have blocked these signals
            // before the worker starts; otherwise they could be delivered in the usual way instead
            // of being collected here.
            int received = sigtimedwait(&stop_signals, nullptr, &wait);
            // Only asks for a stop. The loop keeps drawing until the work returns by itself, so
            // the pass still delivers a result.
            if (received == SIGINT || received == SIGTERM) progress.stop = true;
        }
    }
    if (draw) {
        show();
        // Leaves an empty line for the summary or error that follows.
        err << "\r\033[K" << std::flush;
    }
    return std::move(*result);
}

// Gives each limit as a pair, for example a clip_limit with a current value of 1000 and a
// suggested one of 5000.
json limits_json(const imports::LimitReport& report) {
    auto pair = [](std::uint64_t current, std::uint64_t suggested) {
        return json{{"current", current}, {"suggested", suggested}};
    };
    return json{{"item_limit_mib", pair(report.current.item_limit_mib, report.suggested.item_limit_mib)},
                {"clip_limit", pair(report.current.clip_limit, report.suggested.clip_limit)},
                {"history_limit_mib", pair(report.current.history_limit_mib, report.suggested.history_limit_mib)},
                {"retention_days", pair(report.current.retention_days, report.suggested.retention_days)}};
}

std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Runs either import command in order: lock, private copy, check, limits, import. The copy, the
// check and the import are separate calls of run_pass, each with its own Progress, so counts start
// afresh. With --plan it returns after the check, before any limit is raised or clip imported. The
// options must not be null.
Result<> run_import(Context& context, const Options* options) {
    const imports::ManagerInfo& manager = imports::manager_info(options->manager);
    bool pasty_history = options->manager == imports::Manager::Pasty;
    Text checking_title(imports::texts::kCheckingTitle);
    Text import_title =
        pasty_history ? Text(imports::texts::kImportTitle) : fill(imports::texts::kManagerImportTitle, {manager.name});

    // Before the import thread starts, so that only this thread takes Ctrl+C.
    app::StopSignals blocked;
    const sigset_t& stop_signals = blocked.set();
    const auto& folder = context.data_folder();
    // Has to come first: both the lock and the private copy need the folder.
    if (auto made = store::create_private_folder(folder); !made) return fail(made.error());
    std::optional<main::InstanceLock> lock;
    // A plan takes no lock, so it can run while the application is using the history. The lock is
    // declared outside this block so that it is held until the function returns.
    if (!options->plan) {
        auto taken = main::InstanceLock::acquire(folder, main::InstanceLock::Mode::Once, system_clock());
        // EWOULDBLOCK as the cause means that another process holds the lock, which the user can
        // resolve; other failures keep their own message.
        if (!taken && taken.error().cause() != nullptr && taken.error().cause()->code() == EWOULDBLOCK)
            return fail(Error::plain("Quillstack or quillstack-cli watch is using this history; quit it, then import"));
        if (!taken) return fail(taken.error());
        lock.emplace(std::move(*taken));
    }

    // The private copy goes into the data folder, beside the history it feeds.
    imports::Progress copying;
    // The total of 0 makes run_pass show the bytes copied, or just the title until their total is
    // known. The stop flag is handed on so that Ctrl+C also ends the copying.
    auto opened = run_pass(
        [&] {
            return imports::open_history(options->manager, options->folder, folder, system_clock().now_ms(),
                                       &copying.stop);
        },
        copying, 0, Text(imports::texts::kPreparing), stop_signals, context.err());
    // A stop during the copy arrives as an error with this code, whereas the check and the import
    // return a result marked as stopped.
    if (!opened && opened.error().code() == clip::kStreamStopped)
        return fail(Error::plain("stopped while copying the history; nothing was imported"));
    if (!opened) return fail(opened.error());
    // The reader belongs to opened, which must stay alive through the check and the import.
    imports::ImportSource* reader = opened->get();
    // Spaces without any items still count as something to import. With neither, the run ends
    // before the history is opened.
    if (reader->item_count() == 0 && reader->space_count() == 0) {
        if (context.json()) {
            print_json(context, json{{"items", 0}, {"spaces", 0}});
        } else {
            Text title = pasty_history ? Text(imports::texts::kEmptyTitle)
                                       : fill(imports::texts::kManagerEmptyTitle, {manager.name});
            context.out() << title.get() << ". " << imports::texts::kEmptyText.get() << '\n';
        }
        return {};
    }

    auto history = context.history();
    if (!history) return fail(history.error());
    auto preferences = store::load_preferences(**history);
    if (!preferences) return fail(preferences.error());
    std::shared_ptr<platform::ImageCodec> images = platform::desktop::open_image_codec();
    // Captures the shared pointer by value, so the codec lives as long as the thumbnailer that
    // both later passes use.
    imports::Thumbnailer thumbnailer = [images](const std::filesystem::path& picture) {
        return images->file_thumbnail(picture.string(), capture::kClipThumbnailPixels, platform::ImageEncoding::Png);
    };

    imports::Progress checking;
    auto plan = run_pass([&] { return imports::plan_import(*reader, *preferences, checking, thumbnailer); }, checking,
                         reader->item_count(), checking_title, stop_signals, context.err());
    if (!plan) return fail(plan.error());
    // A partial plan is dropped, since the limits would be checked against only some of the items.
    if (plan->stopped) return fail(Error::plain("stopped before the check was done; nothing was imported"));
    auto report = imports::check_limits(*plan, **history, system_clock().now_ms());
    if (!report) return fail(report.error());

    if (options->plan) {
        if (context.json()) {
            // The keys do not all follow the field names: the count of damaged items goes out as
            // "unsupported", here and in the summary of the import.
            json summary{{"items", reader->item_count()},
                                     {"spaces", reader->space_count()},
                                     {"new_clips", report->new_clips},
                                     {"duplicates", report->duplicates},
                                     {"privacy", plan->privacy},
                                     {"unsupported", plan->damaged},
                                     {"photos_over_limit", report->photos_over_limit},
                                     {"largest_photo_bytes", report->largest_photo},
                                     {"sufficient", report->sufficient()},
                                     {"limits", limits_json(*report)}};
            // The key is left out rather than set to false, so a reader of the JSON must take its
            // absence as no.
            if (reader->times_made_up()) summary["times_made_up"] = true;
            print_json(context, summary);
        } else {
            context.out() << imports::check_summary(manager.name, *reader, *plan, *report).get() << '\n';
            if (!report->sufficient())
                context.out() << "\nWith --raise-limits the import raises them first; without it, clips that do not "
                                 "fit are skipped.\n";
        }
        return {};
    }

    // Entered only with --raise-limits and a report that finds the limits too small. After three
    // stale answers the import goes ahead anyway, and clips that do not fit are skipped.
    for (int attempt = 0; options->raise_limits && !report->sufficient() && attempt < kRaiseAttempts; ++attempt) {
        auto raised = imports::raise_limits(**history, *report);
        if (!raised) return fail(raised.error());
        // Any answer but Stale settles the matter. Only a stale one calls for a new report, on
        // which the next attempt is based.
        if (*raised != imports::Raised::Stale) break;
        report = imports::check_limits(*plan, **history, system_clock().now_ms());
        if (!report) return fail(report.error());
    }

    imports::Progress importing;
    // The worker uses the history connection here while this thread only draws and waits for
    // signals, so the two do not use it at the same time.
    auto run =
        run_pass([&] { return imports::run_import(*reader, **history, *plan, importing, thumbnailer, system_clock()); },
                 importing, reader->item_count(), import_title, stop_signals, context.err());
    if (!run) return fail(run.error());
    const imports::RunCounters& counters = run->counters;
    if (context.json()) {
        json summary{{"items", reader->item_count()},
                                 {"spaces", reader->space_count()},
                                 {"added", counters.added},
                                 {"duplicates", counters.duplicates},
                                 {"skipped_by_limits", counters.over_limits},
                                 {"privacy", counters.privacy},
                                 {"unsupported", counters.damaged},
                                 {"spaces_added", counters.spaces_added},
                                 {"stopped", run->stopped}};
        // Said only for the histories that keep no times.
        if (reader->times_made_up()) summary["times_made_up"] = true;
        print_json(context, summary);
    } else {
        TextPair title = run->stopped ? imports::texts::kStoppedTitle : imports::texts::kCompleteTitle;
        // The summary text may span several lines; its breaks become spaces so that the whole
        // result is printed as one.
        context.out() << title.get() << ". " << one_line(imports::run_summary(counters).get()) << ' '
                      << fill(imports::texts::kSpacesAdded.get(), {std::to_string(counters.spaces_added)});
        if (reader->times_made_up())
            context.out() << one_line(fill(imports::texts::kTimesMadeUp, {manager.name}).get());
        context.out() << '\n';
    }
    // Comes after the summary, so a stopped import still reports what it added and yet ends as a
    // failure.
    if (run->stopped) return fail(Error::plain("stopped before the last item; importing again goes on from there"));
    return {};
}

Result<> run_import_pasty(Context& context, std::span<const std::string> arguments) {
    auto options = parse(arguments);
    if (!options) return fail(options.error());
    return run_import(context, &*options);
}

// Needs the environment, unlike import-pasty, because the path may be left out and is then looked
// up for the chosen source.
Result<> run_import_from(Context& context, std::span<const std::string> arguments) {
    auto options = parse_import_from(arguments, process_environment());
    if (!options) return fail(options.error());
    return run_import(context, &*options);
}

// The usage texts put the flags last, but the parser accepts them anywhere among the words.
constexpr Command kCommands[] = {
    {"import-pasty", "DIR [--plan] [--raise-limits]", run_import_pasty},
    {"import-from", "SOURCE [PATH] [--plan] [--raise-limits]", run_import_from},
};

}  // namespace

std::span<const Command> import_commands() { return kCommands; }

}  // namespace quill::cli
