#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/import_workflow.h"
#include "core/clock.h"
#include "imports/history_sources.h"
#include "imports/planning.h"
#include "imports/reader.h"
#include "imports/qt/pass_window.h"
#include "platform/dialogs.h"

namespace quill::imports::qt {

// Where Pasty keeps its history under a home folder. A Linux desktop has it only where a Mac's
// folder was copied to the same place.
std::optional<std::filesystem::path> default_pasty_folder(const std::optional<std::filesystem::path>& home);

using OpenHistory = std::function<Result<std::unique_ptr<imports::ImportSource>>(
    imports::Manager, const std::filesystem::path& folder, const std::filesystem::path& scratch, std::int64_t now,
    const std::atomic<bool>* stop)>;

struct ImportParts {
    platform::Dialogs* dialogs = nullptr;
    PassWindow* window = nullptr;
    Clock* clock = nullptr;
    imports::Thumbnailer thumbnailer;
    // Nothing when the home folder is unknown: then there is no default folder.
    std::optional<std::filesystem::path> home;
    // The user's XDG folders, for the other managers' default places; the home folder's
    // usual ones when it gives none.
    Environment environment;
    // Where the history is: the offer's own connection, and the copy of the other history.
    std::filesystem::path history_folder;
    // Opens Pasty's database in a folder, making its copy in the second; a set flag stops the copy.
    std::function<Result<imports::Reader>(const std::filesystem::path&, const std::filesystem::path&,
                                          const std::atomic<bool>*)>
        open = imports::Reader::open;
    // Opens another manager's history.
    OpenHistory open_history = imports::open_history;
    // How many items another manager's history holds, for the offer at launch.
    std::function<Result<std::uint64_t>(imports::Manager, const std::filesystem::path& folder,
                                        const std::filesystem::path& scratch, std::int64_t now)>
        count_history = imports::count_history;
};

// Finding the history's folder, the check with its question (and the raise of the limits), the
// import and its summary; and the one-time offer at launch.
class HistoryImport final : public app::ImportWorkflow {
public:
    explicit HistoryImport(ImportParts parts) : parts_(std::move(parts)) {}

    Result<> offer() override;
    Result<> run(const std::filesystem::path& history_folder, bool choose_folder) override;
    Result<> import_from(const std::filesystem::path& history_folder, std::string_view source) override;
    std::vector<app::ImportChoice> choices() const override;

private:
    std::optional<std::filesystem::path> default_folder(imports::Manager manager) const;
    // Another manager's history at its default place, and how many items it holds.
    std::optional<std::pair<imports::Manager, std::uint64_t>> found_at_default_place();

    ImportParts parts_;
    bool offered_ = false;
};

// The name the Pasty import had before the other managers joined it.
using PastyImport = HistoryImport;

}  // namespace quill::imports::qt
