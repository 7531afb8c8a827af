#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace quill::platform::x11 {

// XCB replies and events are malloc'ed; these free them.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;
using EventPtr = XcbPtr<xcb_generic_event_t>;

}  // namespace quill::platform::x11
