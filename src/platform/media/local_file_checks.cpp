#include "platform/media/local_file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "core/file_descriptor.h"

namespace quill::platform::media {
namespace {

constexpr std::uint32_t kFuse = 0x65735546;

// statfs f_type numbers of network, cluster and host-share file systems.
constexpr auto kRemoteTypes = std::to_array<std::uint32_t>({
    0x00006969,  // NFS
    0x0000517B,  // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2 and SMB3
    0x0000564C,  // NCP (NetWare)
    0x73757245,  // Coda
    0x5346414F,  // OpenAFS
    0x6B414653,  // kAFS
    0x01021997,  // 9P (virtio shares, WSL drives)
    0x00C36400,  // Ceph
    0x01161970,  // GFS2
    0x7461636F,  // OCFS2
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS (Spectrum Scale)
    0x20030528,  // OrangeFS / PVFS2
    0xAAD7AAEA,  // PanFS
    0x19830326,  // BeeGFS
    0x786F4256,  // VirtualBox shared folder
    0xBACBACBC,  // VMware shared folder
});

}  // namespace

bool is_remote_file_system_type(long type) {
    auto number = static_cast<std::uint32_t>(static_cast<unsigned long>(type) & 0xFFFFFFFFu);
    if (number == kFuse) return true;
    for (std::uint32_t remote : kRemoteTypes) {
        if (number == remote) return true;
    }
    return false;
}

// FUSE serves both sshfs and ntfs-3g; only the mount table tells whether a block
// device lies beneath.
bool is_fuse_over_block_device(std::istream& mountinfo, unsigned major_number, unsigned minor_number) {
    std::string wanted = std::to_string(major_number) + ":" + std::to_string(minor_number);
    std::string line;
    while (std::getline(mountinfo, line)) {
        std::istringstream fields(line);
        std::string mount_id, parent_id, numbers;
        if (!(fields >> mount_id >> parent_id >> numbers) || numbers != wanted) continue;
        auto separator = line.find(" - ");
        if (separator == std::string::npos) return false;
        std::istringstream tail(line.substr(separator + 3));
        std::string type;
        tail >> type;
        return type == "fuseblk";
    }
    return false;
}

bool LocalFileChecks::is_local_regular_file(const std::string& path) {
    if (path.empty()) return false;
    // One handle for both questions, so that they are asked of the same file; with
    // O_NOFOLLOW a symbolic link is opened as itself, as lstat would see it.
    FileDescriptor handle(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (handle.get() < 0) return false;
    struct stat status {};
    if (::fstat(handle.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    struct statfs volume {};
    if (::fstatfs(handle.get(), &volume) != 0) return false;
    auto type = static_cast<std::uint32_t>(static_cast<unsigned long>(volume.f_type) & 0xFFFFFFFFu);
    if (type == kFuse) {
        std::ifstream mountinfo("/proc/self/mountinfo");
        return is_fuse_over_block_device(mountinfo, major(status.st_dev), minor(status.st_dev));
    }
    return !is_remote_file_system_type(volume.f_type);
}

}  // namespace quill::platform::media
