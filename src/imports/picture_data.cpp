/*
 * Hands out a picture's bytes, whether they lie in memory or in an open file, as a source read
 * front to back, and copies them into a temporary file when a path is needed. The copy works
 * through the picture's own source and size, so one loop serves both kinds of picture. A stop flag
 * is looked at on each read, and its error passes up to the caller.
 */
#include "imports/picture_data.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quill::imports {
namespace {

constexpr TextPair kPictureEndedEarly{"a picture of the imported history ended early",
                                      "зображення імпортованої історії обривається раніше, ніж мало б"};

class FileSource final : public clip::DataSource {
public:
    // The descriptor is borrowed and stays open. Reading with pread at an offset of its own leaves
    // the descriptor's position alone, so several sources over one file each start at byte 0.
    FileSource(int fd, const std::atomic<bool>* stop) : fd_(fd), stop_(stop) {}

    Result<bool> read(std::span<std::uint8_t> buffer) override {
        if (auto stopped = check_stop(stop_); !stopped) return fail(stopped.error());
        while (!buffer.empty()) {
            ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset_));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return fail(Error::os(errno, "read"));
            if (got == 0) return false;
            offset_ += static_cast<std::uint64_t>(got);
            buffer = buffer.subspan(static_cast<std::size_t>(got));
        }
        return true;
    }

    // Probes one byte without moving the offset, which also shows when a file has grown past the
    // length expected.
    Result<bool> at_end() override {
        std::uint8_t next = 0;
        for (;;) {
            ssize_t got = ::pread(fd_, &next, 1, static_cast<off_t>(offset_));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return fail(Error::os(errno, "read"));
            return got == 0;
        }
    }

private:
    int fd_;
    const std::atomic<bool>* stop_;
    std::uint64_t offset_ = 0;
};

class MemorySource final : public clip::DataSource {
public:
    MemorySource(const Bytes& bytes, const std::atomic<bool>* stop) : bytes_(bytes), stop_(stop) {}

    Result<bool> read(std::span<std::uint8_t> buffer) override {
        if (auto stopped = check_stop(stop_); !stopped) return fail(stopped.error());
        // offset_ never passes the size, so the subtraction cannot wrap. With 10 bytes and offset
        // 8, a request for 4 exceeds the 2 left and returns false with nothing consumed.
        if (buffer.size() > bytes_.size() - offset_) return false;
        std::memcpy(buffer.data(), bytes_.data() + offset_, buffer.size());
        offset_ += buffer.size();
        return true;
    }

    Result<bool> at_end() override { return offset_ == bytes_.size(); }

private:
    const Bytes& bytes_;
    const std::atomic<bool>* stop_;
    std::size_t offset_ = 0;
};

Result<> write_all(int fd, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return fail(Error::os(errno, "write"));
        data = data.subspan(static_cast<std::size_t>(put));
    }
    return {};
}

}  // namespace

Result<> check_stop(const std::atomic<bool>* stop) {
    // A null flag means the work cannot be stopped. Relaxed order is enough, as the flag is the
    // only thing read here.
    if (stop != nullptr && stop->load(std::memory_order_relaxed))
        return fail(Error(Text::same("stopped"), clip::kStreamStopped));
    return {};
}

std::unique_ptr<clip::DataSource> file_source(int fd, const std::atomic<bool>* stop) {
    return std::make_unique<FileSource>(fd, stop);
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_ = std::move(other.path_);
        // A moved-from path need not be empty, and a name left here would make both objects unlink
        // the file.
        other.path_.clear();
    }
    return *this;
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

Result<DataFile> PictureData::as_file(const std::filesystem::path& folder, const std::atomic<bool>* stop) {
    std::string pattern = (folder / "picture-XXXXXX").string();
    UniqueFd out(::mkstemp(pattern.data()));
    if (!out) return fail(Error::os(errno, folder.string()));
    // mkstemp has put the real name into pattern; owning it from here on means each failure below
    // also removes the unfinished copy.
    DataFile file{pattern, TemporaryFile(pattern)};
    auto source = this->source(stop);
    Bytes block(clip::kStreamBlockBytes);
    for (std::uint64_t left = size(); left > 0;) {
        auto take = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        auto filled = source->read(std::span(block).first(take));
        if (!filled) return fail(filled.error());
        if (!*filled) return fail(kPictureEndedEarly);
        if (auto written = write_all(out.get(), std::span(block).first(take)); !written) return fail(written.error());
        left -= take;
    }
    // Some file systems report a failed write only at close. release comes first so that out does
    // not close the descriptor again.
    if (::close(out.release()) != 0) return fail(Error::os(errno, pattern));
    return file;
}

std::unique_ptr<clip::DataSource> MemoryPicture::source(const std::atomic<bool>* stop) {
    return std::make_unique<MemorySource>(bytes_, stop);
}

std::unique_ptr<clip::DataSource> FilePicture::source(const std::atomic<bool>* stop) {
    return file_source(file_.fd.get(), stop);
}

}  // namespace quill::imports
