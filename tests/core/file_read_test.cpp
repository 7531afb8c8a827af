/*
 * Checks reading a whole file under an optional size limit. Going over the limit is a successful
 * read with a flag and no data, while something that is not a regular file gives an error. Files
 * are created in a temporary folder that belongs to the running test.
 */
#include "core/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

namespace quill {
namespace {

class FileRead : public ::testing::Test {
protected:
    // The unnamed stream is destroyed at the end of its statement, so the data is flushed and the
    // file closed before the path is returned. Writing the same name again replaces the old
    // content.
    std::filesystem::path write(const std::string& name, std::size_t size) {
        auto path = dir / name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    }
    test::TempDir dir;
};

TEST_F(FileRead, AWholeFileWithinTheLimit) {
    struct Case {
        std::size_t size;
        std::optional<std::size_t> limit;
        bool over;
    };
    // The limit is inclusive: 10 bytes pass a limit of 10 and 11 do not. No limit at all reads
    // everything.
    for (const Case& c : {Case{0, 10, false}, Case{10, 10, false}, Case{11, 10, true}, Case{200'000, 199'999, true},
                          Case{200'000, std::nullopt, false}}) {
        auto read = read_regular_file(write("file", c.size), c.limit);
        ASSERT_TRUE(read) << read.error().chain();
        EXPECT_EQ(read->over_limit, c.over) << c.size;
        EXPECT_EQ(read->data.size(), c.over ? 0 : c.size);
    }
}

TEST_F(FileRead, ALinkToAFileIsFollowed) {
    std::filesystem::create_symlink(write("real", 3), dir / "link");
    auto read = read_regular_file(dir / "link", 10);
    ASSERT_TRUE(read);
    EXPECT_EQ(as_text(read->data), "xxx");
}

// Opening a pipe without a writer can block and /dev/zero never ends, so the kind of file has to
// be checked before reading. Passing no limit means nothing else would stop the read. The link to
// /dev/zero shows that the check applies to the target.
TEST_F(FileRead, WhatIsNoRegularFileIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    std::filesystem::create_directory(dir / "folder");
    for (const auto& [path, message] :
         {std::pair{dir / "pipe", ": not a regular file"}, std::pair{dir / "zero", ": not a regular file"},
          std::pair{std::filesystem::path("/dev/zero"), ": not a regular file"},
          std::pair{dir / "folder", ": Is a directory"}, std::pair{dir / "missing", ": No such file or directory"}}) {
        auto read = read_regular_file(path, std::nullopt);
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.error().message(), path.string() + message);
    }
}

}  // namespace
}  // namespace quill
