#include "platform/desktop/lazy_media.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "platform/media/media_module.h"

namespace quill::platform::desktop {
namespace {

using media::MediaModule;

constexpr const char* kModuleFile = "quillstack-media.so";

struct Loaded {
    const MediaModule* module = nullptr;
    std::string failure;
};

// Where the installed layout puts the module beside the installed executable
// (bin/../libexec/quillstack), or, for a program run from its build folder, where the build put it.
std::filesystem::path module_path() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return QUILLSTACK_MEDIA_MODULE;
    auto installed = (program.parent_path() / QUILLSTACK_MEDIA_MODULE_FROM_BIN).lexically_normal();
    if (std::filesystem::exists(installed, error)) return installed;
    // Only a program of the build tree falls back to the build's module: an installed one that
    // lost its module must say so, not use a file that happens to lie on the build machine.
    auto relative = program.lexically_relative(QUILLSTACK_BUILD_DIR);
    if (!relative.empty() && *relative.begin() != "..") return QUILLSTACK_MEDIA_MODULE;
    return installed;
}

// Loaded once per process and never let go: objects and texts it made may outlive any user.
const Loaded& loaded() {
    static const Loaded once = [] {
        Loaded result;
        auto path = module_path();
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = ::dlerror();
            result.failure = why != nullptr ? why : path.string();
            return result;
        }
        auto entry = reinterpret_cast<media::MediaModuleEntry>(::dlsym(handle, media::kMediaModuleEntry));
        if (entry == nullptr) {
            result.failure = path.string() + " has no " + media::kMediaModuleEntry;
            return result;
        }
        result.module = entry();
        return result;
    }();
    return once;
}

// The real object, made on first use; safe from several threads, as the image codec must be.
template <class Interface>
class Lazy {
public:
    explicit Lazy(std::unique_ptr<Interface> (*MediaModule::*make)()) : make_(make) {}

    Interface* get() {
        std::call_once(made_, [&] {
            if (const MediaModule* module = loaded().module) real_ = (module->*make_)();
        });
        return real_.get();
    }

private:
    std::unique_ptr<Interface> (*MediaModule::*make_)();
    std::once_flag made_;
    std::unique_ptr<Interface> real_;
};

class LazyImageCodec final : public ImageCodec {
public:
    std::optional<PictureSize> picture_size(std::span<const std::uint8_t> data) override {
        auto* real = real_.get();
        return real ? real->picture_size(data) : std::nullopt;
    }
    std::optional<Bytes> convert(std::span<const std::uint8_t> data, ImageEncoding encoding) override {
        auto* real = real_.get();
        return real ? real->convert(data, encoding) : std::nullopt;
    }
    std::optional<Bytes> thumbnail(std::span<const std::uint8_t> data, int max_pixels) override {
        auto* real = real_.get();
        return real ? real->thumbnail(data, max_pixels) : std::nullopt;
    }
    std::optional<Picture> thumbnail_picture(std::span<const std::uint8_t> data, int max_pixels) override {
        auto* real = real_.get();
        return real ? real->thumbnail_picture(data, max_pixels) : std::nullopt;
    }
    std::optional<Bytes> file_thumbnail(const std::string& path, int max_pixels, ImageEncoding encoding) override {
        auto* real = real_.get();
        return real ? real->file_thumbnail(path, max_pixels, encoding) : std::nullopt;
    }

private:
    Lazy<ImageCodec> real_{&MediaModule::image_codec};
};

class LazyVideoFrames final : public VideoFrames {
public:
    std::optional<Bytes> first_frame(const std::string& path, int max_width, int max_height) override {
        auto* real = real_.get();
        return real ? real->first_frame(path, max_width, max_height) : std::nullopt;
    }

private:
    Lazy<VideoFrames> real_{&MediaModule::video_frames};
};

class LazyFileChecks final : public FileChecks {
public:
    bool is_local_regular_file(const std::string& path) override {
        auto* real = real_.get();
        return real != nullptr && real->is_local_regular_file(path);
    }

private:
    Lazy<FileChecks> real_{&MediaModule::file_checks};
};

class LazyTextRecognizer final : public TextRecognizer {
public:
    Result<std::vector<std::string>> recognize(const Picture& picture) override {
        used_ = true;
        auto* real = real_.get();
        if (real == nullptr)
            return fail(Error(TextPair{"Text recognition is not available: its module could not be loaded.",
                                       "Розпізнавання тексту недоступне: не вдалося завантажити його модуль."},
                              Error::plain(loaded().failure)));
        return real->recognize(picture);
    }
    // Never loads the module only to let its engine go.
    void release() override {
        if (!used_) return;
        if (auto* real = real_.get()) real->release();
    }

private:
    Lazy<TextRecognizer> real_{&MediaModule::text_recognizer};
    // A recognizer is used from one thread at a time.
    bool used_ = false;
};

}  // namespace

std::unique_ptr<ImageCodec> lazy_image_codec() { return std::make_unique<LazyImageCodec>(); }
std::unique_ptr<VideoFrames> lazy_video_frames() { return std::make_unique<LazyVideoFrames>(); }
std::unique_ptr<FileChecks> lazy_file_checks() { return std::make_unique<LazyFileChecks>(); }
std::unique_ptr<TextRecognizer> lazy_text_recognizer() { return std::make_unique<LazyTextRecognizer>(); }

}  // namespace quill::platform::desktop
