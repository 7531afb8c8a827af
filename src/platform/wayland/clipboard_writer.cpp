#include "platform/wayland/clipboard_writer.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <map>
#include <optional>
#include <unordered_map>

#include "core/channel.h"
#include "platform/mime/clipboard_offer.h"
#include "platform/wayland/paste_server.h"
#include "platform/wayland/wayland_display.h"
#include "platform/wayland/wayland_texts.h"

namespace quill::platform::wayland {
namespace {

using OfferData = std::map<std::string, std::shared_ptr<const Bytes>, std::less<>>;

}  // namespace

struct WaylandClipboardWriter::Impl {
    Impl(Clock& c, std::unique_ptr<Display> d) : clock(c), display(std::move(d)) {}

    struct Source {
        Impl* owner = nullptr;
        wl_proxy* proxy = nullptr;
        std::vector<std::string> types;  // in the order offered
        OfferData data;
    };

    Clock& clock;
    std::unique_ptr<Display> display;
    PasteServer pastes;
    wl_proxy* device = nullptr;
    std::unordered_map<wl_proxy*, std::unique_ptr<Source>> sources;
    // The source of the last write, while it holds the clipboard, and the one on the primary selection.
    wl_proxy* clipboard_source = nullptr;
    wl_proxy* primary_source = nullptr;
    std::int64_t changes = 0;
    std::int64_t owner_since_ms = 0;
    bool owned = false;
    // Our set_selection has been sent; its `selection` event is still to come.
    bool own_selection_coming = false;
    std::optional<std::int64_t> abandoned_pending;

    ~Impl() {
        for (auto& [proxy, source] : sources) data_control::destroy_source(proxy);
        if (device != nullptr) data_control::destroy_device(device);
    }

    static void on_data_offer(void*, wl_proxy*, wl_proxy*) {}

    static void on_selection(void* data, wl_proxy*, wl_proxy* offer) {
        auto* self = static_cast<Impl*>(data);
        ++self->changes;
        if (offer != nullptr) data_control::destroy_offer(offer);
        if (self->own_selection_coming && offer != nullptr) {
            self->own_selection_coming = false;
            return;
        }
        self->owned = false;
        if (offer != nullptr) {
            self->owner_since_ms = self->clock.now_ms();
        } else {
            // The owner went away (or cleared it): the clipboard is empty.
            self->abandoned_pending = self->owner_since_ms;
        }
    }

    static void on_primary_selection(void*, wl_proxy*, wl_proxy* offer) {
        if (offer != nullptr) data_control::destroy_offer(offer);
    }

    static void on_finished(void*, wl_proxy*) {}

    static void on_send(void* data, wl_proxy*, const char* mime_type, std::int32_t fd) {
        auto* source = static_cast<Source*>(data);
        auto found = source->data.find(std::string_view(mime_type));
        if (found == source->data.end()) {
            ::close(fd);
            return;
        }
        source->owner->pastes.serve(found->second, fd);
    }

    static void on_cancelled(void* data, wl_proxy* proxy) {
        auto* source = static_cast<Source*>(data);
        Impl* self = source->owner;
        data_control::destroy_source(proxy);
        self->sources.erase(proxy);  // `source` is gone from here on
        if (proxy == self->primary_source) self->primary_source = nullptr;
        if (proxy == self->clipboard_source) {
            self->clipboard_source = nullptr;
            self->owned = false;
        }
    }

    // A new source offering `types` with `data`; the pasters' requests are served from it.
    wl_proxy* make_source(std::vector<std::string> types, OfferData data) {
        auto source = std::make_unique<Source>();
        source->owner = this;
        source->proxy = data_control::create_source(display->data_control_protocol(), display->data_control());
        static const data_control::SourceListener listener{on_send, on_cancelled};
        data_control::listen(source->proxy, &listener, source.get());
        for (const std::string& type : types) data_control::offer_type(source->proxy, type);
        source->types = std::move(types);
        source->data = std::move(data);
        wl_proxy* proxy = source->proxy;
        sources.emplace(proxy, std::move(source));
        return proxy;
    }

    Result<std::int64_t> write(std::vector<mime::OfferedTarget> offered) {
        if (display->broken()) return fail(texts::kConnectionLost);
        std::vector<std::string> types;
        OfferData data;
        for (mime::OfferedTarget& target : offered) {
            if (data.contains(target.target)) continue;
            types.push_back(target.target);
            data.emplace(target.target, std::move(target.data));
        }
        wl_proxy* proxy = make_source(std::move(types), std::move(data));
        data_control::set_selection(device, proxy);
        clipboard_source = proxy;
        owned = true;
        own_selection_coming = true;
        // The compositor's `selection` for this write has been counted once this returns.
        if (!display->roundtrip()) return fail(texts::kConnectionLost);
        return changes;
    }

    // The primary selection gets a source of its own with the same types and data, the marker
    // of our own copies included.
    Result<> share_with_primary() {
        if (display->broken()) return fail(texts::kConnectionLost);
        if (!data_control::has_primary_selection(display->data_control_protocol(), device))
            return fail(texts::kNoPrimary);
        display->dispatch_pending();
        if (!owned || clipboard_source == nullptr) return fail(texts::kClipboardTaken);
        const Source& clipboard = *sources.at(clipboard_source);
        wl_proxy* proxy = make_source(clipboard.types, clipboard.data);
        data_control::set_primary_selection(device, proxy);
        primary_source = proxy;
        if (!display->roundtrip()) return fail(texts::kConnectionLost);
        // Cancelled at once: another client took the primary selection in between.
        if (primary_source != proxy) return fail(texts::kPrimaryTaken);
        return {};
    }

    using Answer = mime::OwnerAnswer;
    using Command = mime::OwnerCommand;

    void answer(Command& command) {
        Answer out = mime::carry_out(*this, command);
        display->dispatch_pending();
        out.count = changes;
        out.owns = owned;
        (void)command.reply.try_send(std::move(out));
    }

    // Waits for the compositor or a wake-up, and dispatches what came. Idle, nothing else
    // brings work (pasters are served by the paste thread): no time limit.
    void wait(int woken) {
        bool wake = false;
        if (display->dispatch_or_wake(std::nullopt, woken, wake)) return;
        // A broken connection brings nothing more: only a command or the stop can come.
        pollfd out{woken, POLLIN, 0};
        ::poll(&out, 1, -1);
    }

    void run(std::stop_token stop, const Channel<Command>::Receiver& commands, int woken,
             const Channel<std::int64_t>::Sender& abandoned_out, int wake_main) {
        while (!stop.stop_requested()) {
            while (auto command = commands.try_receive()) answer(*command);
            if (abandoned_pending) {
                (void)abandoned_out.try_send(*abandoned_pending);
                abandoned_pending.reset();
                std::uint64_t one = 1;
                (void)!::write(wake_main, &one, sizeof one);
            }
            wait(woken);
            std::uint64_t count = 0;
            (void)!::read(woken, &count, sizeof count);
        }
    }
};

Result<std::unique_ptr<WaylandClipboardWriter>> WaylandClipboardWriter::open(Clock& clock) {
    auto display = Display::connect(PrimarySelection::Wanted);
    if (!display) return fail(display.error());
    if (!(*display)->offered().data_control) return fail(texts::kNoDataControl);
    // A paster that closes its pipe early must not end the program.
    ::signal(SIGPIPE, SIG_IGN);
    auto impl = std::make_unique<Impl>(clock, std::move(*display));
    Display& d = *impl->display;
    impl->device = data_control::get_device(d.data_control_protocol(), d.data_control(), d.seat());
    static const data_control::DeviceListener listener{Impl::on_data_offer, Impl::on_selection, Impl::on_finished,
                                                       Impl::on_primary_selection};
    data_control::listen(impl->device, &listener, impl.get());
    if (!d.roundtrip()) return fail(texts::kCannotConnect);
    // Whoever owns the clipboard now took it before this process could see: from now on.
    impl->changes = 0;
    impl->owned = false;
    impl->abandoned_pending.reset();
    impl->owner_since_ms = clock.now_ms();
    return std::unique_ptr<WaylandClipboardWriter>(new WaylandClipboardWriter(std::move(impl)));
}

WaylandClipboardWriter::WaylandClipboardWriter(std::unique_ptr<Impl> impl)
    : ServedClipboardWriter(Error(texts::kOwnerSilent),
                            [owner = impl.get()](std::stop_token stop, const Channel<Impl::Command>::Receiver& commands,
                                                 int woken, const Channel<std::int64_t>::Sender& abandoned,
                                                 int wake_main) { owner->run(stop, commands, woken, abandoned, wake_main); }),
      impl_(std::move(impl)) {}

WaylandClipboardWriter::~WaylandClipboardWriter() {
    stop_serving();
}

}  // namespace quill::platform::wayland
