#pragma once

#include <iosfwd>
#include <string>

#include "platform/images.h"

namespace quill::platform::media {

// Local means not on a network or user-space file system: NFS, SMB/CIFS, FUSE
// (sshfs, gvfs, rclone…) and cluster file systems are refused, so that a preview never
// waits on a server. FUSE over a local block device (ntfs-3g, exFAT) counts as local.
class LocalFileChecks final : public FileChecks {
public:
    bool is_local_regular_file(const std::string& path) override;
};

// The statfs type numbers refused as remote; exposed for tests.
bool is_remote_file_system_type(long type);
// Whether the mount of device major:minor in a /proc/self/mountinfo text is FUSE over a
// block device ("fuseblk"); exposed for tests.
bool is_fuse_over_block_device(std::istream& mountinfo, unsigned major_number, unsigned minor_number);

}  // namespace quill::platform::media
