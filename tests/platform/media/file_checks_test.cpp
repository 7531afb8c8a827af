/*
 * Tests which paths and file systems the media code treats as local. A path must itself be a
 * regular file, without a link being followed, and a file system is judged by its type number.
 * FUSE counts as remote by number alone, so a second function looks in the mount table for a block
 * device behind the mount.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "media_fixtures.h"
#include "platform/media/local_file_checks.h"
#include "support/temp_dir.h"

namespace quill::platform::media {
namespace {

TEST(LocalFileChecks, OnlyARegularFileItself) {
    test::TempDir dir;
    auto file = dir / "photo.png";
    test::media::write_file(file, to_bytes("bytes"));
    std::filesystem::create_symlink(file, dir / "link.png");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "folder", dir / "folder-link");
    // A check that opened the pipe for reading would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    LocalFileChecks checks;
    EXPECT_TRUE(checks.is_local_regular_file(file.string()));
    EXPECT_FALSE(checks.is_local_regular_file((dir / "link.png").string()));
    EXPECT_FALSE(checks.is_local_regular_file((dir / "folder").string()));
    EXPECT_FALSE(checks.is_local_regular_file((dir / "folder-link").string()));
    EXPECT_FALSE(checks.is_local_regular_file((dir / "pipe").string()));
    EXPECT_FALSE(checks.is_local_regular_file((dir / "missing.png").string()));
    EXPECT_FALSE(checks.is_local_regular_file(""));
    EXPECT_FALSE(checks.is_local_regular_file("/dev/null"));
}

TEST(LocalFileChecks, NetworkAndUserSpaceTypesAreRemote) {
    struct Type {
        const char* name;
        // On 64-bit Linux this is wide enough for 0xFF534D42, which a signed 32-bit int cannot
        // hold.
        long number;
        bool remote;
    };
    for (const Type& type :
         {Type{"nfs", 0x6969, true}, Type{"smb", 0x517B, true}, Type{"cifs", 0xFF534D42, true},
          Type{"smb2", 0xFE534D42, true}, Type{"fuse", 0x65735546, true}, Type{"coda", 0x73757245, true},
          Type{"afs", 0x5346414F, true}, Type{"9p", 0x01021997, true}, Type{"ceph", 0x00C36400, true},
          Type{"lustre", 0x0BD00BD0, true}, Type{"gfs2", 0x01161970, true}, Type{"ext4", 0xEF53, false},
          Type{"tmpfs", 0x01021994, false}, Type{"btrfs", 0x9123683E, false}, Type{"xfs", 0x58465342, false},
          Type{"overlay", 0x794C7630, false}, Type{"vfat", 0x4D44, false}}) {
        EXPECT_EQ(is_remote_file_system_type(type.number), type.remote) << type.name;
    }
}

TEST(LocalFileChecks, FuseIsLocalOnlyOverABlockDevice) {
    // Laid out like /proc/self/mountinfo: the third field is the device as major:minor, and the
    // file system type follows the lone dash. So 8:17 is found on the last line, whose type is
    // fuseblk.
    const std::string mounts =
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "41 22 0:45 / /home/u/remote rw,nosuid,nodev shared:20 - fuse.sshfs u@host:/srv rw,user_id=1000\n"
        "43 22 0:47 / /run/user/1000/gvfs rw,nosuid,nodev shared:22 - fuse.gvfsd-fuse gvfsd-fuse rw\n"
        "45 22 8:17 / /media/u/Windows rw,nosuid,nodev,relatime shared:24 - fuseblk /dev/sdb1 rw,user_id=0\n";
    // Reading uses up a stream, so each question gets a fresh copy of the table.
    auto ask = [&](unsigned major_number, unsigned minor_number) {
        std::istringstream copy(mounts);
        return is_fuse_over_block_device(copy, major_number, minor_number);
    };
    EXPECT_FALSE(ask(0, 45));  // sshfs
    EXPECT_FALSE(ask(0, 47));  // gvfs
    EXPECT_TRUE(ask(8, 17));   // ntfs-3g on a local disk
    EXPECT_FALSE(ask(9, 9));   // not in the table
}

}  // namespace
}  // namespace quill::platform::media
