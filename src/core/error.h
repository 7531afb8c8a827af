#pragma once

#include <expected>
#include <memory>
#include <string>

#include "core/text.h"

namespace quill {

// A failure with a user-facing message and, where there is one, the failure beneath it.
// Windows show message(); standard error gets "Error: " + chain().
class Error {
public:
    explicit Error(Text message, int code = 0) : message_(std::move(message)), code_(code) {}
    Error(Text message, Error cause, int code = 0);

    // errno-style failure: strerror's text, with the operation and path in front when given.
    static Error os(int errnum, std::string_view what = {});
    static Error plain(std::string message, int code = 0) { return Error(Text::same(std::move(message)), code); }

    const std::string& message() const { return message_.get(); }
    const Text& text() const { return message_; }
    const Error* cause() const { return cause_.get(); }
    // A subsystem code: errno for os(), the extended result code for SQLite errors, else 0.
    int code() const { return code_; }

    // The message followed by each cause, joined with ": ".
    std::string chain() const;

    Error caused(Error cause) &&;

private:
    Text message_;
    std::shared_ptr<const Error> cause_;
    int code_ = 0;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }
inline std::unexpected<Error> fail(TextPair message) { return std::unexpected<Error>(Error(Text(message))); }

}  // namespace quill
