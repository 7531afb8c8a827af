/*
 * Makes a small picture for the first file reference of a clip item that yields one. The extension
 * alone decides whether a file is considered and whether it goes to the video or the image
 * service; the file itself is looked at only after that. A failure at any step means no preview
 * for that reference, and the search moves on to the next.
 */
#include "capture/file_preview.h"

#include <algorithm>
#include <array>

#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "core/ascii.h"
#include "core/unicode.h"

namespace quill::capture {
namespace {

constexpr std::array<std::string_view, 14> kPictureExtensions = {
    "jpg", "jpe", "png", "tif", "gif", "bmp", "dng", "jpeg", "jfif", "heic", "heif", "tiff", "webp", "avif"};
// These get a JPEG thumbnail, the other picture extensions a PNG one. An entry here must also be
// in kPictureExtensions, or the file is turned away before the encoding is chosen.
constexpr std::array<std::string_view, 7> kJpegExtensions = {"jpg", "jpe", "dng", "jpeg", "jfif", "heic", "heif"};
constexpr std::array<std::string_view, 3> kVideoExtensions = {"mp4", "mov", "m4v"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The lower-cased text after the last dot of the last path component.
std::optional<std::string> extension_of(std::string_view path) {
    // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
    // "/a.b/Photo.JPG" gives "jpg" and ".png" gives "png", while "/a.b/notes" and "notes." give
    // nothing.
    std::string_view name = path.substr(path.rfind('/') + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || !unicode::valid_utf8(extension)) return std::nullopt;
    return ascii::lower(extension);
}

std::optional<FilePreview> preview_of_path(const std::string& path, const FilePreviewServices& services) {
    auto extension = extension_of(path);
    if (!extension) return std::nullopt;
    bool video = contains(kVideoExtensions, *extension);
    if (!video && !contains(kPictureExtensions, *extension)) return std::nullopt;
    if (!services.files->is_local_regular_file(path)) return std::nullopt;

    if (video) {
        auto frame = services.videos->first_frame(path, kFilePreviewPixels, kFilePreviewPixels);
        if (!frame || frame->empty()) return std::nullopt;
        return FilePreview{std::move(*frame), std::string(kVideoPreview)};
    }

    auto encoding =
        contains(kJpegExtensions, *extension) ? platform::ImageEncoding::Jpeg : platform::ImageEncoding::Png;
    auto thumbnail = services.images->file_thumbnail(path, kFilePreviewPixels, encoding);
    // The smaller thumbnail replaces the first outright: if making it fails, there is no preview.
    if (thumbnail && thumbnail->size() > kFilePreviewMaxBytes)
        thumbnail = services.images->file_thumbnail(path, kFilePreviewSmallPixels, encoding);
    if (!thumbnail || thumbnail->empty()) return std::nullopt;
    return FilePreview{std::move(*thumbnail), std::string(kImagePreview)};
}

}  // namespace

std::optional<FilePreview> file_preview(const ClipItem& item, const FilePreviewServices& services) {
    for (const Representation& representation : item.representations) {
        if (!clip::is_file_reference(representation)) continue;
        auto path = clip::local_file_path(as_text(representation.data));
        if (!path) continue;
        if (auto preview = preview_of_path(*path, services)) return preview;
    }
    return std::nullopt;
}

}  // namespace quill::capture
