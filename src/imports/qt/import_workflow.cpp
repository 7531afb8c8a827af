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

using imports::Reader;

// Failures of the folder and of Pasta.sqlite itself carry the operating system's code.
bool about_the_files(const Error& error) {
    const std::string& en = error.text().en;
    return en == imports::texts::kFolderUnavailable.en || en == imports::texts::kCannotOpenFile.en;
}

bool permission_failure(const Error& error) {
    return about_the_files(error) && (error.code() == EACCES || error.code() == EPERM);
}

bool not_found(const Error& error) { return about_the_files(error) && error.code() == ENOENT; }

platform::Alert question(const imports::LimitReport& report, const Text& summary) {
    platform::Alert alert;
    alert.message = imports::check_question(report).get();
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

Answer answer_of(const imports::LimitReport& report, int button) {
    if (report.sufficient()) return button == 0 ? Answer::Import : Answer::Cancel;
    switch (button) {
        case 0: return Answer::Increase;
        case 1: return Answer::WithinLimits;
        default: return Answer::Cancel;
    }
}

class Import {
public:
    Import(const ImportParts& parts, const std::filesystem::path& history_folder)
        : parts_(parts), history_folder_(history_folder) {}

    Result<> run(bool choose_folder) {
        auto reader = find(choose_folder);
        if (!reader) return fail(reader.error());
        if (!*reader) return {};
        return check_and_import(**reader);
    }

private:
    // Pasty's database in the default folder, else in one the user chooses; nothing when the
    // user gives up.
    Result<std::optional<Reader>> find(bool choose_folder) {
        auto default_folder = default_pasty_folder(parts_.home);
        std::string message(texts::kDefaultMessage.get());
        bool access_problem = false;
        if (!choose_folder && default_folder) {
            auto opened = parts_.open(*default_folder, history_folder_);
            if (opened) return std::optional<Reader>(std::move(*opened));
            if (permission_failure(opened.error())) {
                access_problem = true;
                message = app::linux_text::kPastyDefaultUnreadable.get();
            } else if (not_found(opened.error())) {
                message = fill(texts::kNotFoundInDefault.get(), {texts::kDefaultMessage.get()});
            } else {
                message = opened.error().message() + " " + std::string(texts::kDefaultMessage.get());
            }
        }

        platform::FolderChoice choice;
        choice.title = texts::kChooserTitle.get();
        choice.prompt = texts::kChooseFolder.get();
        std::error_code ignored;
        if (!choose_folder && default_folder &&
            (access_problem || std::filesystem::is_directory(*default_folder, ignored)))
            choice.start_folder = *default_folder;
        for (;;) {
            choice.message = message;
            auto chosen = parts_.dialogs->choose_folder(choice);
            if (!chosen) return std::nullopt;
            if (chosen->empty()) return fail(texts::kFolderUnavailable);
            auto opened = parts_.open(*chosen, history_folder_);
            if (opened) return std::optional<Reader>(std::move(*opened));

            message = texts::kDefaultMessage.get();
            if (permission_failure(opened.error())) {
                platform::Alert alert;
                alert.message = app::linux_text::kPastyFolderUnreadable.get();
                alert.informative = app::linux_text::kPastyFolderUnreadableText.get();
                alert.buttons = {std::string(texts::kChooseAnotherFolder.get()), std::string(texts::kCancel.get())};
                alert.cancel_button = 1;
                if (parts_.dialogs->alert(alert) != 0) return std::nullopt;
            } else {
                app::inform(*parts_.dialogs, texts::kCouldNotOpenFolder.get(),
                            opened.error().message() + "\n" + std::string(texts::kDefaultMessage.get()));
            }
        }
    }

    Result<> check_and_import(Reader& reader) {
        if (reader.item_count() == 0 && reader.space_count() == 0) {
            app::inform(*parts_.dialogs, imports::texts::kEmptyTitle.get(), imports::texts::kEmptyText.get());
            return {};
        }
        auto history = store::open_history(history_folder_);
        if (!history) return fail(history.error());
        auto preferences = store::load_preferences(*history);
        if (!preferences) return fail(preferences.error());

        imports::Progress checking;
        std::optional<Result<imports::Plan>> plan;
        auto checked = parts_.window->run(imports::texts::kCheckingTitle, reader.item_count(), checking, [&] {
            plan.emplace(imports::plan_import(reader, *preferences, checking, parts_.thumbnailer));
        });
        if (!checked) return fail(checked.error());
        if (!plan) return fail(texts::kWindowUnavailable);
        if (!*plan) return fail((*plan).error());
        if ((*plan)->stopped) return {};

        auto confirmed = confirm(reader, **plan, *history);
        if (!confirmed) return fail(confirmed.error());
        if (!*confirmed) return {};

        imports::Progress importing;
        std::optional<Result<imports::RunResult>> result;
        auto imported = parts_.window->run(imports::texts::kImportTitle, reader.item_count(), importing, [&] {
            result.emplace(imports::run_import(reader, *history, **plan, importing, parts_.thumbnailer, *parts_.clock));
        });
        if (!imported) return fail(imported.error());
        if (!result) return fail(texts::kWindowUnavailable);
        if (!*result) return fail((*result).error());
        TextPair title = (*result)->stopped ? imports::texts::kStoppedTitle : imports::texts::kCompleteTitle;
        app::inform(*parts_.dialogs, title.get(), imports::run_summary((*result)->counters).get());
        return {};
    }

    // The question, asked again while what it said no longer holds; false when cancelled.
    Result<bool> confirm(const Reader& reader, const imports::Plan& plan, store::Connection& history) {
        for (;;) {
            auto report = imports::check_limits(plan, history, parts_.clock->now_ms());
            if (!report) return fail(report.error());
            Text summary = imports::check_summary(reader.item_count(), reader.space_count(), plan, *report);
            Answer answer = answer_of(*report, parts_.dialogs->alert(question(*report, summary)));
            if (answer == Answer::Cancel) return false;
            if (answer == Answer::WithinLimits) return true;

            auto again = imports::check_limits(plan, history, parts_.clock->now_ms());
            if (!again) return fail(again.error());
            if (*again != *report) continue;
            if (answer == Answer::Import) return true;
            auto raised = imports::raise_limits(history, *again);
            if (!raised) return fail(raised.error());
            if (*raised != imports::Raised::Stale) return true;
        }
    }

    const ImportParts& parts_;
    const std::filesystem::path& history_folder_;
};

}  // namespace

std::optional<std::filesystem::path> default_pasty_folder(const std::optional<std::filesystem::path>& home) {
    if (!home || home->empty()) return std::nullopt;
    return *home / "Library/Containers" / "com.heavylightapps.pasty" / "Data/Library/Application Support/Pasty";
}

Result<> PastyImport::run(const std::filesystem::path& history_folder, bool choose_folder) {
    return Import(parts_, history_folder).run(choose_folder);
}

Result<> PastyImport::offer() {
    if (offered_) return {};
    offered_ = true;
    {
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
    if (!folder || !std::filesystem::is_regular_file(*folder / imports::kDatabaseName, ignored)) return {};

    platform::Alert alert;
    alert.message = texts::kOfferQuestion.get();
    alert.informative = app::linux_text::kPastyOfferText.get();
    alert.buttons = {std::string(texts::kReviewImport.get()), std::string(texts::kSkip.get())};
    alert.style = platform::AlertStyle::Informational;
    alert.cancel_button = 1;
    if (parts_.dialogs->alert(alert) != 0) return {};
    if (auto done = run(parts_.history_folder, false); !done)
        app::inform(*parts_.dialogs, imports::texts::kImportTitle.get(), done.error().message());
    return {};
}

}  // namespace quill::imports::qt
