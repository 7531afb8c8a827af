// quillstack-cli import-pasty: a Pasty history brought over from a terminal.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "app/recorder.h"
#include "capture/save_worker.h"
#include "cli/command.h"
#include "cli/json_output.h"
#include "core/thread.h"
#include "instance/instance_lock.h"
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

struct Options {
    std::filesystem::path folder;
    bool plan = false;
    bool raise_limits = false;
};

Result<Options> parse(std::span<const std::string> arguments) {
    Options options;
    bool have_folder = false;
    for (const std::string& argument : arguments) {
        if (argument == "--plan") {
            options.plan = true;
        } else if (argument == "--raise-limits") {
            options.raise_limits = true;
        } else if (argument.starts_with("-")) {
            return fail(usage_error("unknown option '" + argument + "'"));
        } else if (have_folder) {
            return fail(usage_error("import-pasty takes one folder"));
        } else {
            options.folder = argument;
            have_folder = true;
        }
    }
    if (!have_folder || options.folder.empty())
        return fail(usage_error("import-pasty needs the folder of Pasta.sqlite"));
    if (options.plan && options.raise_limits)
        return fail(usage_error("--plan changes nothing: leave out --raise-limits"));
    return options;
}

// "Import from Pasty [########            ] 4512/10000  312/s"
std::string progress_line(std::string_view title, std::uint64_t done, std::uint64_t total, double seconds) {
    std::uint64_t filled = total == 0 ? kBarWidth : std::min<std::uint64_t>(kBarWidth, done * kBarWidth / total);
    std::string line(title);
    line += " [";
    line.append(filled, '#');
    line.append(kBarWidth - filled, ' ');
    line += "] " + std::to_string(done) + "/" + std::to_string(total);
    if (seconds > 0) line += "  " + std::to_string(static_cast<std::uint64_t>(done / seconds)) + "/s";
    return line;
}

// Runs one pass on "quillstack-import" while this thread draws its progress on a terminal and
// turns Ctrl+C into a stop after the item in progress.
template <class Work>
auto run_pass(Work work, imports::Progress& progress, std::uint64_t total, TextPair title, const sigset_t& stop_signals,
              std::ostream& err) -> decltype(work()) {
    bool draw = ::isatty(STDERR_FILENO) == 1;
    std::optional<decltype(work())> result;
    std::atomic<bool> done{false};
    Clock& clock = system_clock();
    auto started = clock.monotonic();
    auto show = [&] {
        std::chrono::duration<double> elapsed = clock.monotonic() - started;
        err << '\r' << progress_line(title.get(), progress.processed.load(), total, elapsed.count()) << "\033[K"
            << std::flush;
    };
    {
        std::jthread worker = spawn_named("quillstack-import", [&](std::stop_token) {
            result.emplace(work());
            done = true;
        });
        while (!done.load()) {
            if (draw) show();
            timespec wait{0, 100'000'000};
            int received = sigtimedwait(&stop_signals, nullptr, &wait);
            if (received == SIGINT || received == SIGTERM) progress.stop = true;
        }
    }
    if (draw) {
        show();
        err << "\r\033[K" << std::flush;
    }
    return std::move(*result);
}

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

Result<> run_import_pasty(Context& context, std::span<const std::string> arguments) {
    auto options = parse(arguments);
    if (!options) return fail(options.error());

    // Before the import thread starts, so that only this thread takes Ctrl+C.
    app::StopSignals blocked;
    const sigset_t& stop_signals = blocked.set();
    const auto& folder = context.data_folder();
    if (auto made = store::create_private_folder(folder); !made) return fail(made.error());
    std::optional<main::InstanceLock> lock;
    if (!options->plan) {
        auto taken = main::InstanceLock::acquire(folder, main::InstanceLock::Mode::Once, system_clock());
        if (!taken && taken.error().cause() != nullptr && taken.error().cause()->code() == EWOULDBLOCK)
            return fail(Error::plain("Quillstack or quillstack-cli watch is using this history; quit it, then import"));
        if (!taken) return fail(taken.error());
        lock.emplace(std::move(*taken));
    }

    // The copy of Pasty's database goes into the data folder, beside the history it feeds.
    auto reader = imports::Reader::open(options->folder, folder);
    if (!reader) return fail(reader.error());
    if (reader->item_count() == 0 && reader->space_count() == 0) {
        if (context.json())
            print_json(context, json{{"items", 0}, {"spaces", 0}});
        else
            context.out() << imports::texts::kEmptyTitle.get() << ". " << imports::texts::kEmptyText.get() << '\n';
        return {};
    }

    auto history = context.history();
    if (!history) return fail(history.error());
    auto preferences = store::load_preferences(**history);
    if (!preferences) return fail(preferences.error());
    std::shared_ptr<platform::ImageCodec> images = platform::desktop::open_image_codec();
    imports::Thumbnailer thumbnailer = [images](const std::filesystem::path& picture) {
        return images->file_thumbnail(picture.string(), capture::kClipThumbnailPixels, platform::ImageEncoding::Png);
    };

    imports::Progress checking;
    auto plan = run_pass([&] { return imports::plan_import(*reader, *preferences, checking, thumbnailer); }, checking,
                         reader->item_count(), imports::texts::kCheckingTitle, stop_signals, context.err());
    if (!plan) return fail(plan.error());
    if (plan->stopped) return fail(Error::plain("stopped before the check was done; nothing was imported"));
    auto report = imports::check_limits(*plan, **history, system_clock().now_ms());
    if (!report) return fail(report.error());

    if (options->plan) {
        if (context.json()) {
            print_json(context, json{{"items", reader->item_count()},
                                     {"spaces", reader->space_count()},
                                     {"new_clips", report->new_clips},
                                     {"duplicates", report->duplicates},
                                     {"privacy", plan->privacy},
                                     {"unsupported", plan->damaged},
                                     {"photos_over_limit", report->photos_over_limit},
                                     {"largest_photo_bytes", report->largest_photo},
                                     {"sufficient", report->sufficient()},
                                     {"limits", limits_json(*report)}});
        } else {
            context.out() << imports::check_summary(reader->item_count(), reader->space_count(), *plan, *report).get()
                          << '\n';
            if (!report->sufficient())
                context.out() << "\nWith --raise-limits the import raises them first; without it, clips that do not "
                                 "fit are skipped.\n";
        }
        return {};
    }

    for (int attempt = 0; options->raise_limits && !report->sufficient() && attempt < kRaiseAttempts; ++attempt) {
        auto raised = imports::raise_limits(**history, *report);
        if (!raised) return fail(raised.error());
        if (*raised != imports::Raised::Stale) break;
        report = imports::check_limits(*plan, **history, system_clock().now_ms());
        if (!report) return fail(report.error());
    }

    imports::Progress importing;
    auto run =
        run_pass([&] { return imports::run_import(*reader, **history, *plan, importing, thumbnailer, system_clock()); },
                 importing, reader->item_count(), imports::texts::kImportTitle, stop_signals, context.err());
    if (!run) return fail(run.error());
    const imports::RunCounters& counters = run->counters;
    if (context.json()) {
        print_json(context, json{{"items", reader->item_count()},
                                 {"spaces", reader->space_count()},
                                 {"added", counters.added},
                                 {"duplicates", counters.duplicates},
                                 {"skipped_by_limits", counters.over_limits},
                                 {"privacy", counters.privacy},
                                 {"unsupported", counters.damaged},
                                 {"spaces_added", counters.spaces_added},
                                 {"stopped", run->stopped}});
    } else {
        TextPair title = run->stopped ? imports::texts::kStoppedTitle : imports::texts::kCompleteTitle;
        context.out() << title.get() << ". " << one_line(imports::run_summary(counters).get()) << ' '
                      << fill(imports::texts::kSpacesAdded.get(), {std::to_string(counters.spaces_added)}) << '\n';
    }
    if (run->stopped) return fail(Error::plain("stopped before the last item; importing again goes on from there"));
    return {};
}

constexpr Command kCommands[] = {
    {"import-pasty", "DIR [--plan] [--raise-limits]", run_import_pasty},
};

}  // namespace

std::span<const Command> import_commands() { return kCommands; }

}  // namespace quill::cli
