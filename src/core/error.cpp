/*
 * Builds errors and joins their messages; a cause sits in a shared constant object, so copies of
 * an Error share it and a chain is a linked list ending at null.
 */
#include "core/error.h"

#include <cstring>

namespace quill {

Error::Error(Text message, Error cause, int code)
    : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))), code_(code) {}

Error Error::os(int errnum, std::string_view what) {
    std::string text = std::strerror(errnum);
    if (!what.empty()) text = std::string(what) + ": " + text;
    return Error(Text::same(std::move(text)), errnum);
}

std::string Error::chain() const {
    std::string out = message();
    for (const Error* e = cause(); e != nullptr; e = e->cause()) {
        // "Couldn’t save: disk full" rather than "Couldn’t save.: disk full".
        if (!out.empty() && out.back() == '.') out.pop_back();
        out += ": ";
        out += e->message();
    }
    return out;
}

// Replaces any earlier cause; the && means the caller gives the error up, as in
// std::move(error).caused(cause).
Error Error::caused(Error cause) && {
    cause_ = std::make_shared<const Error>(std::move(cause));
    return std::move(*this);
}

}  // namespace quill
