#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace quill::test {

// The build under test and the project it comes from (compile definitions of the test programs).
inline const std::filesystem::path kBuildDir = QUILLSTACK_BUILD_DIR;
inline const std::filesystem::path kSourceDir = QUILLSTACK_SOURCE_DIR;
inline constexpr std::string_view kProjectVersion = QUILLSTACK_PROJECT_VERSION;
inline constexpr const char* kCmake = QUILLSTACK_CMAKE;
inline constexpr const char* kCpack = QUILLSTACK_CPACK;

inline constexpr std::string_view kAppId = "app.quillstack.Quillstack";

std::string read_text(const std::filesystem::path& path);

// `cmake --install` of the build under test into DESTDIR `destdir` with `prefix` ("/usr").
Finished install_build(const std::filesystem::path& destdir, std::string_view prefix);

// One installation into a temporary DESTDIR with the prefix /usr, made on first use and shared by
// the tests of a program. `root` is DESTDIR; `usr` the installed prefix inside it.
struct StagedInstall {
    TempDir folder;
    std::filesystem::path root = folder / "root";
    std::filesystem::path usr = root / "usr";
    Finished outcome = install_build(root, "/usr");
    bool ok() const { return outcome.status == 0; }

    static const StagedInstall& get();
};

// Every regular file under `folder`, as paths relative to it, sorted.
std::vector<std::string> files_under(const std::filesystem::path& folder);

// The commands `quillstack-cli --help` lists, each with the options its usage line names.
struct CliCommand {
    std::string name;
    std::vector<std::string> options;
};
std::vector<CliCommand> cli_commands(const std::string& help_text);

}  // namespace quill::test
