/*
 * Checks the cleanup of files left by earlier drags and the choice of the folder they live in.
 * Cleanup goes by name and age together and works inside one folder, which must not be a symbolic
 * link. Ages are faked by setting file times, so no test has to wait.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>

#include "drag/drag_folder.h"
#include "support/temp_dir.h"

namespace quill::drag {
namespace {

using test::TempDir;

// The stream is closed in its own block before the time is set; a write flushed later would make
// the file young again. ASSERT_EQ returns from this helper alone, so the calling test goes on
// after a failure here.
void make_file(const std::filesystem::path& path, std::time_t age_seconds) {
    { std::ofstream(path) << "x"; }
    std::time_t when = std::time(nullptr) - age_seconds;
    utimbuf times{when, when};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Two days is old enough to be removed and one hour is not. An old file with another prefix stays,
// as does "Quillstac", which is too short to hold the prefix, and a directory stays even though
// its name matches.
TEST(DragFolder, RemovesOnlyOldQuillstackFiles) {
    TempDir dir;
    auto folder = dir / "app.drag";
    std::filesystem::create_directory(folder);
    make_file(folder / "Quillstack-abc123.png", 2 * 86'400);
    make_file(folder / "Quillstack-young1.png", 3600);
    make_file(folder / "Other-abcdef12.png", 2 * 86'400);
    make_file(folder / "Quillstack-", 2 * 86'400);  // longer than 10 bytes, so it counts
    make_file(folder / "Quillstac", 2 * 86'400);
    std::filesystem::create_directory(folder / "Quillstack-folder");

    remove_stale_drag_files(folder);

    EXPECT_FALSE(std::filesystem::exists(folder / "Quillstack-abc123.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Quillstack-"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Quillstack-young1.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Other-abcdef12.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Quillstac"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Quillstack-folder"));
}

// Looks at the file through its real path. Following the link would let cleanup delete files in a
// folder that merely happens to be linked here.
TEST(DragFolder, LeavesASymbolicLinkedFolderAlone) {
    TempDir dir;
    auto real = dir / "real";
    std::filesystem::create_directory(real);
    make_file(real / "Quillstack-abc123.png", 2 * 86'400);
    std::filesystem::create_directory_symlink(real, dir / "link.drag");
    remove_stale_drag_files(dir / "link.drag");
    EXPECT_TRUE(std::filesystem::exists(real / "Quillstack-abc123.png"));
}

TEST(DragFolder, LivesInThePerUserTemporaryFolder) {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(drag_folder(), "/run/user/1000/app.quillstack.Quillstack.drag");
    // The second guard hides the value set by the first, and both unwind in reverse order, which
    // brings back the original environment. With the runtime folder unset, TMPDIR takes its place.
    test::ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
    test::ScopedEnv tmp("TMPDIR", "/var/tmp");
    EXPECT_EQ(drag_folder(), "/var/tmp/app.quillstack.Quillstack.drag");
}

}  // namespace
}  // namespace quill::drag
