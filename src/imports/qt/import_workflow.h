#pragma once

#include <filesystem>
#include <optional>

#include "app/import_workflow.h"
#include "core/clock.h"
#include "imports/planning.h"
#include "imports/reader.h"
#include "imports/qt/pass_window.h"
#include "platform/dialogs.h"

namespace quill::imports::qt {

// Where Pasty keeps its history under a home folder. A Linux desktop has it only where a Mac's
// folder was copied to the same place.
std::optional<std::filesystem::path> default_pasty_folder(const std::optional<std::filesystem::path>& home);

struct ImportParts {
    platform::Dialogs* dialogs = nullptr;
    PassWindow* window = nullptr;
    Clock* clock = nullptr;
    imports::Thumbnailer thumbnailer;
    // Nothing when the home folder is unknown: then there is no default folder.
    std::optional<std::filesystem::path> home;
    // Where the history is: the offer's own connection, and the copy of Pasty's database.
    std::filesystem::path history_folder;
    // Opens Pasty's database in a folder, making its copy in the second.
    std::function<Result<imports::Reader>(const std::filesystem::path&, const std::filesystem::path&)> open =
        imports::Reader::open;
};

// Finding Pasty's folder, the check with its question (and the raise of the limits), the
// import and its summary; and the one-time offer at launch.
class PastyImport final : public app::ImportWorkflow {
public:
    explicit PastyImport(ImportParts parts) : parts_(std::move(parts)) {}

    Result<> offer() override;
    Result<> run(const std::filesystem::path& history_folder, bool choose_folder) override;

private:
    ImportParts parts_;
    bool offered_ = false;
};

}  // namespace quill::imports::qt
