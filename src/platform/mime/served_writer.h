#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/channel.h"
#include "core/error.h"
#include "platform/clipboard_writer.h"
#include "platform/mime/clipboard_offer.h"

namespace quill::platform::mime {

// What the serving thread answers the main thread.
struct OwnerAnswer {
    std::optional<Error> error;
    std::int64_t count = 0;
    bool owns = false;
    std::size_t transfers = 0;  // transfers in pieces still going on, where the desktop has them
};

// What the main thread asks the serving thread; a Look only reads its state.
struct OwnerCommand {
    enum class Kind { Write, SharePrimary, Look } kind = Kind::Look;
    std::vector<OfferedTarget> offer;
    Channel<OwnerAnswer>::Sender reply;
};

// On the serving thread: carries out a Write or a SharePrimary through `owner`'s write(offer) and
// share_with_primary(); the answer holds their error, the rest is the caller's to fill.
template <class Owner>
OwnerAnswer carry_out(Owner& owner, OwnerCommand& command) {
    OwnerAnswer out;
    if (command.kind == OwnerCommand::Kind::Write) {
        auto written = owner.write(std::move(command.offer));
        if (!written) out.error = written.error();
    } else if (command.kind == OwnerCommand::Kind::SharePrimary) {
        if (auto shared = owner.share_with_primary(); !shared) out.error = shared.error();
    }
    return out;
}

// The serving thread's loop: its commands, the descriptor that wakes it, where it reports when
// an owner that left the clipboard empty had taken it, and the descriptor that wakes the main
// thread after such a report.
using OwnerLoop = std::function<void(std::stop_token, const Channel<OwnerCommand>::Receiver& commands, int woken,
                                     const Channel<std::int64_t>::Sender& abandoned, int wake_main)>;

// A clipboard writer whose selection is served by a thread of its own ("quillstack-out"), so
// that a paste inside this very application is answered too; the main thread reaches it only
// through channels. The methods are for the main thread.
class ServedClipboardWriter : public ClipboardWriter {
public:
    ~ServedClipboardWriter() override;
    ServedClipboardWriter(const ServedClipboardWriter&) = delete;
    ServedClipboardWriter& operator=(const ServedClipboardWriter&) = delete;

    Result<> write(const ClipContent& items) override;
    Result<> share_with_primary() override;
    std::int64_t selection_serial() override;
    void on_abandoned(AbandonedHandler handler) override;
    int event_descriptor() const override;
    void dispatch_events() override;

    // Whether this writer still owns the clipboard (nobody took it since the last write).
    bool owns_clipboard();

protected:
    // `silent`: the error when the thread does not answer in time. Starts `loop` on the thread.
    ServedClipboardWriter(Error silent, OwnerLoop loop);
    // Joins the thread; a writer calls it in its destructor, before the state the thread serves goes.
    void stop_serving();
    OwnerAnswer ask(OwnerCommand command) const;

private:
    struct Link;
    std::unique_ptr<Link> link_;
};

}  // namespace quill::platform::mime
