#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace quill::app {

// A history the import can bring over: its id as the command line names it ("copyq") and
// the manager's name ("CopyQ").
struct ImportChoice {
    std::string id;
    std::string name;
    bool operator==(const ImportChoice&) const = default;
};

inline constexpr std::string_view kPastyChoice = "pasty";

// Bringing another clipboard manager's history over.
class ImportWorkflow {
public:
    virtual ~ImportWorkflow() = default;

    // The one-time offer at launch and before the panel opens; does anything at most once
    // per process. The caller reloads the preferences afterwards (an import may raise limits).
    virtual Result<> offer() = 0;
    // The whole import from the settings window; `choose_folder` starts with the folder chooser.
    virtual Result<> run(const std::filesystem::path& history_folder, bool choose_folder) = 0;
    // The import of another manager's history (`source` as the command line names it:
    // "copyq"), starting with the folder chooser at its default place.
    virtual Result<> import_from(const std::filesystem::path& history_folder, std::string_view source) = 0;
    // The histories the settings window's menu lists, in its order; Pasty's goes through run().
    virtual std::vector<ImportChoice> choices() const = 0;
};

}  // namespace quill::app
