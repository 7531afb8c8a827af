#include "main/data_folder.h"

namespace quill::main {

Result<std::filesystem::path> data_folder(const Environment& environment) {
    if (auto xdg = environment("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
        return std::filesystem::path(*xdg) / "Quillstack";
    auto home = environment("HOME");
    // An empty HOME would put the history under whatever folder the process started in.
    if (!home || home->empty()) return fail(Error::plain("Missing home directory"));
    return std::filesystem::path(*home) / ".local/share/Quillstack";
}

}  // namespace quill::main
