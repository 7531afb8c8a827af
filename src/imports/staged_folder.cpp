/*
 * Gets a history folder ready for import: the folder is opened once, and its files are then copied
 * through that descriptor into a private stage.
 */
#include "imports/staged_folder.h"

#include "imports/source_texts.h"

namespace quill::imports {

Result<StagedFolder> StagedFolder::open(const std::filesystem::path& folder, const std::filesystem::path& scratch,
                                        std::string_view manager, std::int64_t now) {
    std::error_code error;
    // Links in the chosen path are resolved here, since the walk below refuses them; a link that
    // appears afterwards makes the walk fail.
    std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error)
        return fail(
            Error(fill(texts::kCannotOpenFolder, {manager}), Error::os(error.value(), folder.string()), error.value()));
    auto folder_fd = open_folder_without_links(canonical);
    if (!folder_fd)
        return fail(Error(fill(texts::kCannotOpenFolder, {manager}), folder_fd.error(), folder_fd.error().code()));
    // Made last, so a folder that cannot be opened leaves no stage behind.
    auto stage = Stage::make(scratch);
    if (!stage) return fail(Error(fill(texts::kCannotCopy, {manager}), stage.error(), stage.error().code()));
    return StagedFolder{canonical, std::move(*folder_fd), std::move(*stage), now};
}

Result<bool> StagedFolder::copy(const std::string& name, std::string_view manager, const std::atomic<bool>* stop,
                                Links links) {
    // A missing file is a plain false, not an error, so the caller decides whether it matters.
    auto copied = copy_into(folder_fd.get(), name, stage, stop, links);
    if (!copied) return fail(Error(fill(texts::kCannotCopy, {manager}), copied.error(), copied.error().code()));
    return *copied;
}

}  // namespace quill::imports
