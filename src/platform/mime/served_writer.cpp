#include "platform/mime/served_writer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/thread.h"

namespace quill::platform::mime {

namespace {

constexpr std::chrono::seconds kCommandWait{3};

}  // namespace

// The main thread's end: the channels and wake-ups that reach the serving thread.
struct ServedClipboardWriter::Link {
    Error silent;
    Channel<OwnerCommand>::Sender commands;
    Channel<OwnerCommand>::Receiver owner_commands;  // the thread's end
    Channel<std::int64_t>::Sender owner_abandoned;   // the thread's end
    Channel<std::int64_t>::Receiver abandoned;
    int wake_owner = -1;
    int wake_main = -1;
    AbandonedHandler handler;
    std::jthread thread;

    explicit Link(Error silent_error) : silent(std::move(silent_error)) {}

    ~Link() {
        if (thread.joinable()) {
            thread.request_stop();
            wake();
            thread.join();
        }
        if (wake_owner >= 0) ::close(wake_owner);
        if (wake_main >= 0) ::close(wake_main);
    }

    void wake() const {
        std::uint64_t one = 1;
        (void)!::write(wake_owner, &one, sizeof one);
    }

    OwnerAnswer ask(OwnerCommand command) const {
        auto [reply, answer] = Channel<OwnerAnswer>::make(1);
        command.reply = std::move(reply);
        if (!commands.send(std::move(command))) return {silent};
        wake();
        auto got = answer.receive_for(kCommandWait);
        if (!got) return {silent};
        return std::move(*got);
    }
};

ServedClipboardWriter::ServedClipboardWriter(Error silent, OwnerLoop loop)
    : link_(std::make_unique<Link>(std::move(silent))) {
    link_->wake_owner = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    link_->wake_main = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto [commands_in, commands_out] = Channel<OwnerCommand>::make(8);
    auto [abandoned_in, abandoned_out] = Channel<std::int64_t>::make(4);
    link_->commands = std::move(commands_in);
    link_->owner_commands = std::move(commands_out);
    link_->owner_abandoned = std::move(abandoned_in);
    link_->abandoned = std::move(abandoned_out);
    // The thread's ends stay in the link, which joins the thread before they go.
    link_->thread = spawn_named("quillstack-out", [loop = std::move(loop), link = link_.get()](std::stop_token stop) {
        loop(stop, link->owner_commands, link->wake_owner, link->owner_abandoned, link->wake_main);
    });
}

ServedClipboardWriter::~ServedClipboardWriter() = default;

void ServedClipboardWriter::stop_serving() { link_.reset(); }

OwnerAnswer ServedClipboardWriter::ask(OwnerCommand command) const { return link_->ask(std::move(command)); }

Result<> ServedClipboardWriter::write(const ClipContent& items) {
    OwnerCommand command;
    command.kind = OwnerCommand::Kind::Write;
    command.offer = clipboard_offer(items);
    OwnerAnswer answer = ask(std::move(command));
    if (answer.error) return fail(*answer.error);
    return {};
}

Result<> ServedClipboardWriter::share_with_primary() {
    OwnerCommand command;
    command.kind = OwnerCommand::Kind::SharePrimary;
    OwnerAnswer answer = ask(std::move(command));
    if (answer.error) return fail(*answer.error);
    return {};
}

std::int64_t ServedClipboardWriter::selection_serial() { return ask({}).count; }

void ServedClipboardWriter::on_abandoned(AbandonedHandler handler) { link_->handler = std::move(handler); }

int ServedClipboardWriter::event_descriptor() const { return link_->wake_main; }

void ServedClipboardWriter::dispatch_events() {
    std::uint64_t count = 0;
    (void)!::read(link_->wake_main, &count, sizeof count);
    while (auto since = link_->abandoned.try_receive())
        if (link_->handler) link_->handler(*since);
}

bool ServedClipboardWriter::owns_clipboard() { return ask({}).owns; }

}  // namespace quill::platform::mime
