#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/media/ffmpeg_video_frames.h"

// A copied file named like a video, whatever it holds. It is read from memory, through a
// descriptor, as the worker reads a file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static quill::platform::media::FfmpegVideoFrames frames;
    int fd = ::memfd_create("video.mp4", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    std::size_t written = 0;
    while (written < size) {
        ssize_t count = ::write(fd, data + written, size - written);
        if (count <= 0) std::abort();
        written += static_cast<std::size_t>(count);
    }
    auto frame = frames.first_frame("/proc/self/fd/" + std::to_string(fd), 640, 640);
    ::close(fd);
    if (frame && frame->empty()) std::abort();
    return 0;
}
