/*
 * Takes an import from another clipboard manager from finding its folder to the closing summary. A
 * HistoryImport call builds a short-lived Import, which opens the source, plans it against the
 * limits, asks the user and then imports. The slow steps run one after another under the pass
 * window and leave their results in local optionals, read once the window returns. Giving up
 * counts as success, so only real failures reach the caller as errors. The offer at launch uses
 * the same Import after spending its one chance in the store.
 */
#include "imports/qt/import_workflow.h"

#include <cerrno>

#include "app/alerts.h"
#include "app/linux_texts.h"
#include "imports/import_run.h"
#include "imports/limit_check.h"
#include "imports/reader.h"
#include "imports/summary.h"
#include "imports/texts.h"
#include "imports/qt/import_texts.h"
#include "store/database.h"
#include "store/preferences.h"
#include "store/state.h"

namespace quill::imports::qt {
namespace {

using imports::ImportSource;
using imports::Manager;
using Source = std::unique_ptr<ImportSource>;

// Failures of the folder and of Pasta.sqlite itself carry the operating system's code.
bool about_the_files(const Error& error) {
    // The English text tells the kinds apart, because other failures can carry the same codes: a
    // copy that fails with EACCES has kCannotOpenHistory as its text and is not taken for an
    // unreadable folder.
    const std::string& en = error.text().en;
    return en == imports::texts::kFolderUnavailable.en || en == imports::texts::kCannotOpenFile.en;
}

bool permission_failure(const Error& error) {
    return about_the_files(error) && (error.code() == EACCES || error.code() == EPERM);
}

// Reader::open gives ENOENT both for a missing folder and for a missing Pasta.sqlite, so both lead
// to the same message.
bool not_found(const Error& error) { return about_the_files(error) && error.code() == ENOENT; }

TextPair pair(const Text& text) { return {text.en, text.uk}; }

// answer_of sees only the index of the button, so the order here and the cases there must change
// together. Index 1 is Cancel when the limits suffice, but an import within the limits when they
// do not.
platform::Alert question(const Text& message, const imports::LimitReport& report, const Text& summary) {
    platform::Alert alert;
    alert.message = message.get();
    alert.informative = summary.get();
    alert.style = platform::AlertStyle::Informational;
    if (report.sufficient()) {
        alert.buttons = {std::string(texts::kImport.get()), std::string(texts::kCancel.get())};
        alert.cancel_button = 1;
    } else {
        alert.buttons = {std::string(texts::kIncreaseAndImport.get()), std::string(texts::kImportWithinLimits.get()),
                         std::string(texts::kCancel.get())};
        alert.cancel_button = 2;
    }
    return alert;
}

enum class Answer { Import, Increase, WithinLimits, Cancel };

// Needs the same report that question() was built from, since that decides what an index means. An
// index outside the list counts as Cancel.
Answer answer_of(const imports::LimitReport& report, int button) {
    if (report.sufficient()) return button == 0 ? Answer::Import : Answer::Cancel;
    switch (button) {
        case 0: return Answer::Increase;
        case 1: return Answer::WithinLimits;
        default: return Answer::Cancel;
    }
}

// The words that name the manager in this import's windows.
struct Wording {
    std::string_view name;
    Text default_message;
    Text not_found;
    Text chooser_title;
    Text import_title;
    Text empty_title;
};

Wording wording_of(Manager manager) {
    const imports::ManagerInfo& info = imports::manager_info(manager);
    if (manager == Manager::Pasty) {
        // fill puts one value into both languages, so the Ukrainian half would hold the English
        // sentence; the next line builds that half again with the Ukrainian one.
        Text missing = fill(texts::kNotFoundInDefault, {texts::kDefaultMessage.en});
        missing.uk = fill(texts::kNotFoundInDefault.uk, {texts::kDefaultMessage.uk});
        return {info.name,
                Text(texts::kDefaultMessage),
                missing,
                Text(texts::kChooserTitle),
                Text(imports::texts::kImportTitle),
                Text(imports::texts::kEmptyTitle)};
    }
    Text message = fill(texts::kManagerDefaultMessage, {info.marker});
    Text missing = fill(texts::kManagerNotFoundInDefault, {info.name, message.en});
    missing.uk = fill(texts::kManagerNotFoundInDefault.uk, {info.name, message.uk});
    return {info.name,
            message,
            missing,
            fill(texts::kManagerChooserTitle, {info.name}),
            fill(imports::texts::kManagerImportTitle, {info.name}),
            fill(imports::texts::kManagerEmptyTitle, {info.name})};
}

// One import from start to end. It keeps references to the parts and the history folder, so it
// must not outlive the call that made it; its callers run it as a temporary.
class Import {
public:
    Import(const ImportParts& parts, const std::filesystem::path& history_folder, Manager manager,
           std::optional<std::filesystem::path> default_folder)
        : parts_(parts),
          history_folder_(history_folder),
          manager_(manager),
          wording_(wording_of(manager)),
          default_folder_(std::move(default_folder)) {}

    // find has three outcomes: an error, nothing because the user gave up, or a source. Only a
    // source goes on, and it lives until check_and_import returns.
    Result<> run(bool choose_folder) {
        auto source = find(choose_folder);
        if (!source) return fail(source.error());
        if (!*source) return {};
        return check_and_import(***source);
    }

private:
    // The private copy is made on the import's thread, under the pass window with its Stop.
    Result<std::optional<Source>> open(const std::filesystem::path& folder) {
        // The total given to the window is 0, as no items can be counted yet; the progress window
        // then shows copied bytes instead.
        imports::Progress copying;
        std::optional<Result<Source>> opened;
        auto shown = parts_.window->run(pair(wording_.import_title), 0, copying, [&] {
            if (manager_ == Manager::Pasty) {
                auto reader = parts_.open(folder, history_folder_, &copying.stop);
                if (reader)
                    opened.emplace(Source(std::make_unique<imports::Reader>(std::move(*reader))));
                else
                    opened.emplace(fail(reader.error()));
            } else {
                opened.emplace(
                    parts_.open_history(manager_, folder, history_folder_, parts_.clock->now_ms(), &copying.stop));
            }
        });
        if (!shown) return fail(shown.error());
        if (!opened) return fail(texts::kWindowUnavailable);
        // Stop is looked at before the result, so whatever the opener returned, be it a source or
        // an error, is dropped and the user sees no failure.
        if (copying.stop.load()) return std::optional<Source>();
        if (!*opened) return fail(opened->error());
        return std::optional<Source>(std::move(**opened));
    }

    // The history in the default folder, else in one the user chooses; nothing when the user
    // gives up.
    Result<std::optional<Source>> find(bool choose_folder) {
        std::string message = wording_.default_message.get();
        bool access_problem = false;
        if (!choose_folder && default_folder_) {
            auto opened = open(*default_folder_);
            // A source ends the search, and an empty success means Stop was pressed, so the
            // chooser stays away. Only an error leads to it, with a message picked by the kind of
            // error.
            if (opened && *opened) return opened;
            if (opened) return std::optional<Source>();
            if (permission_failure(opened.error())) {
                access_problem = true;
                message = app::linux_text::kPastyDefaultUnreadable.get();
            } else if (not_found(opened.error())) {
                message = wording_.not_found.get();
            } else {
                message = opened.error().message() + " " + wording_.default_message.get();
            }
        }

        platform::FolderChoice choice;
        choice.title = wording_.chooser_title.get();
        choice.prompt = texts::kChooseFolder.get();
        std::error_code ignored;
        // An unreadable folder can fail the is_directory test, so a known access problem is enough
        // to start there. When the user asked to choose a Pasty folder, no start folder is set;
        // another manager's chooser opens at its default place if that exists.
        if (default_folder_ && (access_problem || std::filesystem::is_directory(*default_folder_, ignored)) &&
            (!choose_folder || manager_ != Manager::Pasty))
            choice.start_folder = *default_folder_;
        for (;;) {
            choice.message = message;
            auto chosen = parts_.dialogs->choose_folder(choice);
            if (!chosen) return std::optional<Source>();
            if (chosen->empty()) return fail(texts::kFolderUnavailable);
            auto opened = open(*chosen);
            if (opened && *opened) return opened;
            if (opened) return std::optional<Source>();

            // Later rounds show the plain instruction, since the alert below has explained the
            // failure by then.
            message = wording_.default_message.get();
            if (permission_failure(opened.error())) {
                platform::Alert alert;
                alert.message = app::linux_text::kPastyFolderUnreadable.get();
                alert.informative = app::linux_text::kPastyFolderUnreadableText.get();
                alert.buttons = {std::string(texts::kChooseAnotherFolder.get()), std::string(texts::kCancel.get())};
                alert.cancel_button = 1;
                if (parts_.dialogs->alert(alert) != 0) return std::optional<Source>();
            } else {
                app::inform(*parts_.dialogs, texts::kCouldNotOpenFolder.get(),
                            opened.error().message() + "\n" + wording_.default_message.get());
            }
        }
    }

    // Two passes go over the same source: the first makes the plan on which the question rests,
    // the second carries it out. run_import is reached only after confirm has returned true.
    Result<> check_and_import(ImportSource& source) {
        // A source with spaces but no items still goes on; both counts must be zero for it to be
        // empty.
        if (source.item_count() == 0 && source.space_count() == 0) {
            app::inform(*parts_.dialogs, wording_.empty_title.get(), imports::texts::kEmptyText.get());
            return {};
        }
        auto history = store::open_history(history_folder_);
        if (!history) return fail(history.error());
        auto preferences = store::load_preferences(*history);
        if (!preferences) return fail(preferences.error());

        imports::Progress checking;
        std::optional<Result<imports::Plan>> plan;
        auto checked = parts_.window->run(imports::texts::kCheckingTitle, source.item_count(), checking, [&] {
            plan.emplace(imports::plan_import(source, *preferences, checking, parts_.thumbnailer));
        });
        if (!checked) return fail(checked.error());
        if (!plan) return fail(texts::kWindowUnavailable);
        if (!*plan) return fail((*plan).error());
        if ((*plan)->stopped) return {};

        auto confirmed = confirm(source, **plan, *history);
        if (!confirmed) return fail(confirmed.error());
        if (!*confirmed) return {};

        imports::Progress importing;
        std::optional<Result<imports::RunResult>> result;
        auto imported = parts_.window->run(pair(wording_.import_title), source.item_count(), importing, [&] {
            result.emplace(imports::run_import(source, *history, **plan, importing, parts_.thumbnailer, *parts_.clock));
        });
        if (!imported) return fail(imported.error());
        if (!result) return fail(texts::kWindowUnavailable);
        if (!*result) return fail((*result).error());
        // A stopped import still ends with a summary of its counters; only the title differs.
        TextPair title = (*result)->stopped ? imports::texts::kStoppedTitle : imports::texts::kCompleteTitle;
        app::inform(*parts_.dialogs, title.get(), imports::run_summary(wording_.name, source, (*result)->counters).get());
        return {};
    }

    // The question, asked again while what it said no longer holds; false when cancelled.
    Result<bool> confirm(const ImportSource& source, const imports::Plan& plan, store::Connection& history) {
        // Each round asks with fresh numbers. Cancel and an import within the limits return at
        // once, while the other two answers hold only if the limits are still as the question
        // said.
        for (;;) {
            auto report = imports::check_limits(plan, history, parts_.clock->now_ms());
            if (!report) return fail(report.error());
            Text summary = imports::check_summary(wording_.name, source, plan, *report);
            Text message = imports::check_question(wording_.name, *report);
            Answer answer = answer_of(*report, parts_.dialogs->alert(question(message, *report, summary)));
            if (answer == Answer::Cancel) return false;
            if (answer == Answer::WithinLimits) return true;

            // The alert may stand open for long, so the limits are computed again after the
            // answer. If the report was sufficient when asked and is not now, the two differ and
            // the user gets a new question.
            auto again = imports::check_limits(plan, history, parts_.clock->now_ms());
            if (!again) return fail(again.error());
            if (*again != *report) continue;
            if (answer == Answer::Import) return true;
            // The raise works from the second report, which equals the one the user saw. A Stale
            // result leads back to the question too.
            auto raised = imports::raise_limits(history, *again);
            if (!raised) return fail(raised.error());
            if (*raised != imports::Raised::Stale) return true;
        }
    }

    const ImportParts& parts_;
    const std::filesystem::path& history_folder_;
    Manager manager_;
    Wording wording_;
    std::optional<std::filesystem::path> default_folder_;
};

}  // namespace

// Builds the path without looking at the disk. An empty home gives nothing, since joining to it
// would make a path relative to the working directory.
std::optional<std::filesystem::path> default_pasty_folder(const std::optional<std::filesystem::path>& home) {
    if (!home || home->empty()) return std::nullopt;
    return *home / "Library/Containers" / "com.heavylightapps.pasty" / "Data/Library/Application Support/Pasty";
}

// HOME is answered from parts_.home and other names by the given environment, so Pasty's folder
// and the other managers' start from the same home. The lambda refers to a local variable and is
// good only during this call.
std::optional<std::filesystem::path> HistoryImport::default_folder(Manager manager) const {
    if (manager == Manager::Pasty) return default_pasty_folder(parts_.home);
    std::optional<std::filesystem::path> home = parts_.home;
    Environment environment = [&](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "HOME") {
            if (!home || home->empty()) return std::nullopt;
            return home->string();
        }
        return parts_.environment ? parts_.environment(name) : std::nullopt;
    };
    return imports::default_history_folder(manager, environment);
}

Result<> HistoryImport::run(const std::filesystem::path& history_folder, bool choose_folder) {
    return Import(parts_, history_folder, Manager::Pasty, default_folder(Manager::Pasty)).run(choose_folder);
}

// An unknown id is refused before any window opens. Passing true brings up the chooser even when
// the default folder holds a history.
Result<> HistoryImport::import_from(const std::filesystem::path& history_folder, std::string_view source) {
    auto manager = imports::manager_of_id(source);
    if (!manager) return fail(Error::plain("unknown clipboard manager '" + std::string(source) + "'"));
    return Import(parts_, history_folder, *manager, default_folder(*manager)).run(true);
}

std::vector<app::ImportChoice> HistoryImport::choices() const {
    std::vector<app::ImportChoice> out;
    for (const imports::ManagerInfo& info : imports::managers())
        out.push_back({std::string(info.id), std::string(info.name)});
    return out;
}

// Managers are tried in the order of managers(), and the first with at least one item wins. A
// folder that cannot be counted is passed over like an empty one. Pasty is left out because
// offer() looks for its file first.
std::optional<std::pair<Manager, std::uint64_t>> HistoryImport::found_at_default_place() {
    for (const imports::ManagerInfo& info : imports::managers()) {
        if (info.manager == Manager::Pasty) continue;
        auto folder = default_folder(info.manager);
        std::error_code ignored;
        if (!folder || !std::filesystem::is_directory(*folder, ignored)) continue;
        // On the main thread at launch: counted without copying what may be large.
        auto counted = parts_.count_history(info.manager, *folder, parts_.history_folder, parts_.clock->now_ms());
        if (counted && *counted > 0) return std::pair(info.manager, *counted);
    }
    return std::nullopt;
}

Result<> HistoryImport::offer() {
    if (offered_) return {};
    // Set before anything can fail, so a failed offer is not tried again by this object; the mark
    // in the store does the same across launches.
    offered_ = true;
    {
        // The block closes this connection before the alert and the import, which opens the
        // history again.
        auto history = store::open_history(parts_.history_folder);
        if (!history) return fail(history.error());
        // Spent before anything is asked, so that the offer is made once in a history's life.
        auto consumed = store::consume_import_offer(*history);
        if (!consumed) return fail(consumed.error());
        if (!*consumed) return {};
    }
    // Pasty is a Mac application: here it counts as installed when its folder was copied over.
    auto folder = default_pasty_folder(parts_.home);
    std::error_code ignored;
    platform::Alert alert;
    alert.buttons = {std::string(texts::kReviewImport.get()), std::string(texts::kSkip.get())};
    alert.style = platform::AlertStyle::Informational;
    alert.cancel_button = 1;
    // Pasty goes first: when its database is there, the other managers are not looked at, even if
    // the user skips.
    if (folder && std::filesystem::is_regular_file(*folder / imports::kDatabaseName, ignored)) {
        alert.message = texts::kOfferQuestion.get();
        alert.informative = app::linux_text::kPastyOfferText.get();
        if (parts_.dialogs->alert(alert) != 0) return {};
        if (auto done = run(parts_.history_folder, false); !done)
            app::inform(*parts_.dialogs, imports::texts::kImportTitle.get(), done.error().message());
        return {};
    }
    auto found = found_at_default_place();
    if (!found) return {};
    const imports::ManagerInfo& info = imports::manager_info(found->first);
    alert.message = fill(texts::kManagerOfferQuestion, {info.name}).get();
    alert.informative = fill(texts::kManagerOfferText, {info.name, std::to_string(found->second)}).get();
    if (parts_.dialogs->alert(alert) != 0) return {};
    auto default_place = default_folder(found->first);
    // Passing false opens the place just found; the chooser appears only if that fails.
    if (auto done = Import(parts_, parts_.history_folder, found->first, default_place).run(false); !done)
        app::inform(*parts_.dialogs, fill(imports::texts::kManagerImportTitle, {info.name}).get(),
                    done.error().message());
    return {};
}

}  // namespace quill::imports::qt
