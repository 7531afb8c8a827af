/*
 * Turns a clip into what a drag offers: text, HTML, data by MIME type and a list of URIs.
 * prepare_drag() goes through each item twice, first to collect its representations, then to
 * choose at most one further URI from a file reference, a picture written to the drag folder or a
 * lone text link. Files written on the way are recorded in the offer, so discard_drag_files() can
 * remove them after a failure or a drop that copied nothing.
 */
#include "drag/drag_offer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "drag/drag_texts.h"

namespace quill::drag {
namespace {

constexpr std::string_view kFilePrefix = "Quillstack-";

std::string mime_of_image(std::string_view type) {
    // A type without a known extension becomes "image/octet-stream"; "jpg" becomes "image/jpeg",
    // the registered name.
    std::string_view extension = clip::image_extension(type).value_or("octet-stream");
    return "image/" + std::string(extension == "jpg" ? "jpeg" : extension);
}

// A real directory of this user, created when missing; never a link or a stranger's folder.
Result<> ensure_folder(const std::filesystem::path& folder) {
    // Creating first and looking afterwards leaves no gap between a check and the creation.
    if (::mkdir(folder.c_str(), 0700) == 0) return {};
    struct stat info {};
    // errno is compared before lstat() can overwrite it. lstat() does not follow a link, so a link
    // to a directory fails S_ISDIR.
    if (errno == EEXIST && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
        return {};
    return fail(texts::kDragFolderUnavailable);
}

std::string random_name(std::string_view extension) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string name(kFilePrefix);
    for (int i = 0; i < 6; ++i) name += kAlphabet[pick(device)];
    name += '.';
    name += extension;
    return name;
}

// A new file (never one that exists), readable by the owner only, holding the bytes as they are.
Result<std::filesystem::path> write_drag_file(const std::filesystem::path& folder, std::string_view extension,
                                              const Bytes& data) {
    // A name that is taken is drawn again up to 16 times; the seventeenth collision is returned as
    // an error, as is any other failure to open at once.
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path path = folder / random_name(extension);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 16) continue;
            return fail(Error::os(errno, path.string()));
        }
        std::size_t done = 0;
        while (done < data.size()) {
            // write() may take only part of the data, so the loop goes on from what is done.
            ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Saved first, because close() and unlink() may change errno.
                int error = errno;
                ::close(fd);
                ::unlink(path.c_str());
                return fail(Error::os(error, path.string()));
            }
            done += static_cast<std::size_t>(n);
        }
        // Some file systems report a failed write only on close, so the file is removed here too.
        if (::close(fd) != 0) {
            int error = errno;
            ::unlink(path.c_str());
            return fail(Error::os(error, path.string()));
        }
        return path;
    }
}

// The item's file reference: its file URL, else a link that names a local file.
const Representation* file_reference(const ClipItem& item) {
    auto found = std::ranges::find_if(item.representations, clip::is_file_reference);
    return found == item.representations.end() ? nullptr : &*found;
}

}  // namespace

Result<DragOffer> prepare_drag(const ClipContent& content, const std::filesystem::path& folder) {
    if (content.empty()) return fail(texts::kClipEmpty);
    DragOffer offer;
    // Once a file may have been written, errors must leave through here: the caller gets no offer
    // on failure and could not remove the files itself.
    auto fail_and_discard = [&](Error error) {
        discard_drag_files(offer);
        return std::unexpected<Error>(std::move(error));
    };
    for (const ClipItem& item : content) {
        for (const Representation& rep : item.representations) {
            // The first plain text and the first HTML of the whole clip win. RTF and pictures are
            // added each time, so a MIME type can occur more than once in data.
            if (rep.type == clip::kPlainTextType && !offer.text) {
                offer.text = std::string(as_text(rep.data));
            } else if (rep.type == clip::kHtmlType && !offer.html) {
                offer.html = std::string(as_text(rep.data));
            } else if (rep.type == clip::kRtfType) {
                offer.data.emplace_back("text/rtf", rep.data);
            } else if (clip::is_image_type(rep.type)) {
                offer.data.emplace_back(mime_of_image(rep.type), rep.data);
            } else if (rep.type == clip::kUrlType && !clip::is_file_reference(rep)) {
                offer.uris.emplace_back(as_text(rep.data));
            }
        }

        // A file reference goes before a picture: an item with both gives the file's own URI and
        // writes no drag file, though the picture's bytes are already in data.
        if (const Representation* file = file_reference(item)) {
            auto path = clip::local_file_path(as_text(file->data));
            if (!path) return fail_and_discard(Error(texts::kFileLocationUnavailable));
            offer.uris.push_back(clip::file_url(*path));
            continue;
        }
        auto image = std::ranges::find_if(item.representations,
                                          [](const Representation& rep) { return clip::is_image_type(rep.type); });
        // Only the item's first picture becomes a file; the others are offered as data alone.
        if (image != item.representations.end()) {
            if (auto made = ensure_folder(folder); !made) return fail_and_discard(made.error());
            auto written = write_drag_file(folder, *clip::image_extension(image->type), image->data);
            if (!written) return fail_and_discard(written.error());
            // Recorded before the path is checked, so a failure on the next line removes this file
            // as well.
            offer.files.push_back(*written);
            if (!written->is_absolute()) return fail_and_discard(Error(texts::kImageFileUnavailable));
            offer.uris.push_back(clip::file_url(written->string()));
            continue;
        }
        // Only an item that is nothing but plain text is tried as a link; an item's URL
        // representation was added in the loop above.
        if (item.representations.size() == 1 && item.representations[0].type == clip::kPlainTextType) {
            std::string_view text = as_text(item.representations[0].data);
            if (clip::read_web_link(text)) offer.uris.emplace_back(text);
        }
    }
    return offer;
}

void discard_drag_files(const DragOffer& offer) {
    for (const auto& path : offer.files) ::unlink(path.c_str());
}

}  // namespace quill::drag
