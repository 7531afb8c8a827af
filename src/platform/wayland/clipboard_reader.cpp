/*
 * Keeps a count of clipboard changes and reads the clipboard's data on request. Compositor events
 * fill the table of announced offers and name the current one, and they run only while the display
 * dispatches. refresh() pins that offer as the one looked at and builds the model from its types,
 * and later reads go to the pinned offer even if the clipboard has moved on. A read sends a
 * request, flushes it, then drains a pipe under two time limits. open() must finish its roundtrip
 * before the count means anything.
 */
#include "platform/wayland/clipboard_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "platform/mime/offer_model.h"
#include "platform/wayland/wayland_display.h"
#include "platform/wayland/wayland_texts.h"

namespace quill::platform::wayland {
namespace {

using Steady = std::chrono::steady_clock;

// A source offering more than this many types, or longer names than this altogether, offers
// garbage rather than formats (as an X11 TARGETS answer over 64 KiB does); its copy is ignored.
constexpr std::size_t kOfferedTypesLimit = 16 * 1024;
constexpr std::size_t kOfferedNamesLimit = 1024 * 1024;
constexpr std::size_t kReadPiece = 64 * 1024;

// What a source offers, as its `offer` events name it.
struct Offer {
    std::vector<std::string> types;
    // Sum of the lengths of the names in `types`, checked against kOfferedNamesLimit.
    std::size_t bytes = 0;
    bool garbage = false;
};

// Rounded up, so 0.4 ms left gives 1 and poll() does not spin on 0 before the deadline. A deadline
// gone by gives 0, since poll() takes a negative timeout as no limit.
int remaining_ms(Steady::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

}  // namespace

struct WaylandClipboardReader::Impl {
    std::unique_ptr<Display> display;
    ClipboardTimeouts timeouts;
    wl_proxy* device = nullptr;
    // Set when the compositor ends the device; no `selection` event follows, even on a working
    // connection.
    bool device_finished = false;
    // Counts `selection` events since open(), those that clear the clipboard included.
    std::int64_t changes = 0;
    // Offers the compositor announced, by proxy; each is destroyed once it is neither the
    // clipboard nor the one the last look reads from.
    std::unordered_map<wl_proxy*, Offer> offers;
    wl_proxy* selection = nullptr;
    // Kept alive while it is looked at, so its address cannot be reused by a newer offer and
    // comparing it with `selection` is sound.
    wl_proxy* looked = nullptr;
    mime::OfferModel model;

    // The body runs before the members are destroyed, so the display is still there when the
    // proxies go.
    ~Impl() {
        for (auto& [proxy, offer] : offers) data_control::destroy_offer(proxy);
        if (device != nullptr) data_control::destroy_device(device);
    }

    // Callers must first move `selection` or `looked` off the offer; while either still points to
    // it, this does nothing.
    void forget(wl_proxy* offer) {
        if (offer == nullptr || offer == selection || offer == looked) return;
        offers.erase(offer);
        data_control::destroy_offer(offer);
    }

    static void on_offer_type(void* data, wl_proxy* proxy, const char* mime_type) {
        auto* self = static_cast<Impl*>(data);
        auto found = self->offers.find(proxy);
        if (found == self->offers.end()) return;
        Offer& offer = found->second;
        std::size_t length = std::char_traits<char>::length(mime_type);
        // The limits are inclusive: with 1,048,570 bytes held, a 6-byte name still fits and a
        // 7-byte one makes the offer garbage. Garbage is final, so later names are dropped too and
        // the list's memory is given back.
        if (offer.garbage || offer.types.size() >= kOfferedTypesLimit || offer.bytes + length > kOfferedNamesLimit) {
            offer.garbage = true;
            offer.types.clear();
            offer.types.shrink_to_fit();
            return;
        }
        offer.bytes += length;
        offer.types.emplace_back(mime_type, length);
    }

    // Which selection the offer is for is not known yet, so each is recorded. The listener goes on
    // at once because the type names arrive as the offer's next events.
    static void on_data_offer(void* data, wl_proxy*, wl_proxy* offer) {
        auto* self = static_cast<Impl*>(data);
        static const data_control::OfferListener listener{on_offer_type};
        self->offers.emplace(offer, Offer{});
        data_control::listen(offer, &listener, self);
    }

    // A null offer means an empty clipboard and counts as a change as well. The previous offer
    // survives here if the last look still reads from it.
    static void on_selection(void* data, wl_proxy*, wl_proxy* offer) {
        auto* self = static_cast<Impl*>(data);
        wl_proxy* previous = std::exchange(self->selection, offer);
        self->forget(previous);
        ++self->changes;
    }

    static void on_primary_selection(void* data, wl_proxy*, wl_proxy* offer) {
        // Never recorded: the offer goes at once.
        static_cast<Impl*>(data)->forget(offer);
    }

    static void on_finished(void* data, wl_proxy*) { static_cast<Impl*>(data)->device_finished = true; }

    bool lost() const { return display->broken() || device_finished; }

    // The model is cleared first, so an empty clipboard, a lost connection or a garbage offer
    // leaves no types from the look before. With garbage, `looked` stays set and owned() can still
    // be true.
    void refresh() {
        display->dispatch_pending();
        model.clear();
        wl_proxy* previous = std::exchange(looked, selection);
        forget(previous);
        if (looked == nullptr || lost()) return;
        auto offer = offers.find(looked);
        if (offer == offers.end() || offer->second.garbage) return;
        // Fetching only flushes requests and reads pipes; no event reaches `offers` meanwhile.
        model.take_look(offer->second.types, fetcher());
    }

    mime::FetchTarget fetcher() {
        return [this](std::string_view type, std::optional<std::size_t> limit) { return fetch(type, limit); };
    }

    // The source writes one type into a pipe; what does not come in time, or comes without end,
    // is not kept.
    ClipboardRead fetch(std::string_view type, std::optional<std::size_t> limit) {
        if (looked == nullptr || lost()) return {};
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        // Our write end has to be closed after this: read() reports the end of the data only once
        // no writer is left.
        data_control::receive(looked, std::string(type), ends[1]);
        ::close(ends[1]);  // the request holds its own copy until it is sent
        // drain() watches only the pipe, so the request must have left our buffer before it
        // starts.
        if (!flush()) {
            ::close(ends[0]);
            return {};
        }
        ClipboardRead out = drain(ends[0], limit);
        ::close(ends[0]);
        return out;
    }

    bool flush() {
        auto deadline = Steady::now() + timeouts.answer;
        // EAGAIN means the socket is full; poll() waits for room and the flush is tried again
        // until the deadline.
        while (wl_display_flush(display->get()) < 0) {
            if (errno != EAGAIN || Steady::now() >= deadline) return false;
            pollfd out{display->descriptor(), POLLOUT, 0};
            ::poll(&out, 1, remaining_ms(deadline));
        }
        return true;
    }

    ClipboardRead drain(int fd, std::optional<std::size_t> limit) {
        auto end_of_transfer = Steady::now() + timeouts.transfer;
        Bytes data;
        std::vector<std::uint8_t> piece(kReadPiece);
        for (;;) {
            // Each piece renews the answer limit, but never past the whole transfer's end. With 1
            // s and 5 s, a wait begun at 4.5 s ends at 5 s.
            auto deadline = std::min(Steady::now() + timeouts.answer, end_of_transfer);
            pollfd in{fd, POLLIN, 0};
            int ready = ::poll(&in, 1, remaining_ms(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return {};  // silent, or still trickling when the transfer's time is up
            ssize_t got = ::read(fd, piece.data(), piece.size());
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return {};
            }
            // Only the end of the stream counts as success; a source that closes without writing
            // gives empty data.
            if (got == 0) return {ClipboardRead::Status::Data, std::move(data)};
            // Checked before appending, so `data` never outgrows the limit; exactly the limit is
            // accepted.
            if (limit && data.size() + static_cast<std::size_t>(got) > *limit) return {ClipboardRead::Status::TooLarge, {}};
            data.insert(data.end(), piece.begin(), piece.begin() + got);
        }
    }
};

Result<std::unique_ptr<WaylandClipboardReader>> WaylandClipboardReader::open(ClipboardTimeouts timeouts) {
    auto display = Display::connect();
    if (!display) return fail(display.error());
    if (!(*display)->offered().data_control) return fail(texts::kNoDataControl);
    auto impl = std::make_unique<Impl>();
    impl->display = std::move(*display);
    impl->timeouts = timeouts;
    Display& d = *impl->display;
    impl->device = data_control::get_device(d.data_control_protocol(), d.data_control(), d.seat());
    static const data_control::DeviceListener listener{Impl::on_data_offer, Impl::on_selection, Impl::on_finished,
                                                       Impl::on_primary_selection};
    // The listener keeps this raw pointer. Moving the unique_ptr into the reader leaves the Impl
    // at the same address.
    data_control::listen(impl->device, &listener, impl.get());
    // The clipboard as it is now arrives first; it is the starting point, not a change.
    if (!d.roundtrip()) return fail(texts::kCannotConnect);
    impl->changes = 0;
    return std::unique_ptr<WaylandClipboardReader>(new WaylandClipboardReader(std::move(impl)));
}

WaylandClipboardReader::WaylandClipboardReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WaylandClipboardReader::~WaylandClipboardReader() = default;

std::int64_t WaylandClipboardReader::selection_serial() {
    impl_->display->dispatch_pending();
    return impl_->changes;
}

void WaylandClipboardReader::refresh() { impl_->refresh(); }

std::vector<std::string> WaylandClipboardReader::types() { return impl_->model.types(); }

std::size_t WaylandClipboardReader::item_count() { return impl_->model.item_count(); }

std::vector<std::string> WaylandClipboardReader::item_types(std::size_t item) { return impl_->model.item_types(item); }

// Dispatches before comparing, so a replacement already queued is noticed.
bool WaylandClipboardReader::owned() {
    if (impl_->lost()) return false;
    impl_->display->dispatch_pending();
    return impl_->looked != nullptr && impl_->looked == impl_->selection;
}

ClipboardRead WaylandClipboardReader::read(std::size_t item, std::string_view type,
                                            std::optional<std::size_t> budget) {
    return impl_->model.read(item, type, budget, impl_->fetcher());
}

std::optional<Error> WaylandClipboardReader::connection_lost() {
    if (!impl_->lost()) return std::nullopt;
    return Error(texts::kConnectionLost);
}

void WaylandClipboardReader::wait_for_change(std::int64_t seen, std::optional<std::chrono::milliseconds> timeout,
                                             Clock& clock, const WakeSignal& wake) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeout) deadline = clock.monotonic() + *timeout;
    for (;;) {
        if (!impl_->lost()) impl_->display->dispatch_pending();
        // Tested before the timeout and the loss, so a change already counted is what ends the
        // wait. The loop is needed because other events can wake it without changing the count.
        if (impl_->changes != seen) return;
        std::optional<std::chrono::milliseconds> left;
        if (deadline) {
            left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock.monotonic());
            if (left->count() <= 0) return;
        }
        // Nothing more will come: the caller learns why from connection_lost().
        if (impl_->lost()) return;
        bool woken = false;
        impl_->display->dispatch_or_wake(left, wake.fd(), woken);
        if (woken) return;
    }
}

}  // namespace quill::platform::wayland
