#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quill {

// A bounded multi-producer, single-consumer queue between threads.
// receive() ends (returns nothing) once the queue is empty and either the receiver
// closed it or every Sender is gone; sends after that fail.
template <class T>
class Channel {
    struct State {
        std::mutex mutex;
        std::condition_variable readable;
        std::condition_variable writable;
        std::deque<T> queue;
        std::size_t capacity = 1;
        std::size_t senders = 0;
        bool closed = false;
        // Called, under the lock, each time a receive makes room.
        std::function<void()> on_room;
    };

public:
    enum class SendResult { Sent, Full, Closed };

    class Sender {
    public:
        Sender() = default;
        Sender(const Sender& other) : state_(other.state_) { attach(); }
        Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
        Sender& operator=(Sender other) noexcept {
            std::swap(state_, other.state_);
            return *this;
        }
        ~Sender() { detach(); }

        // Waits while the queue is full. False when the channel is closed.
        bool send(T value) const {
            if (!state_) return false;
            std::unique_lock lock(state_->mutex);
            state_->writable.wait(lock, [&] { return state_->closed || state_->queue.size() < state_->capacity; });
            if (state_->closed) return false;
            state_->queue.push_back(std::move(value));
            state_->readable.notify_one();
            return true;
        }

        // Never waits; a full queue drops the value and says so.
        SendResult try_send(T value) const { return try_send_from(value); }

        // Never waits; `value` is moved from only when it was sent, so that a caller can keep
        // what a full queue did not take.
        SendResult try_send_from(T& value) const {
            if (!state_) return SendResult::Closed;
            std::lock_guard lock(state_->mutex);
            if (state_->closed) return SendResult::Closed;
            if (state_->queue.size() >= state_->capacity) return SendResult::Full;
            state_->queue.push_back(std::move(value));
            state_->readable.notify_one();
            return SendResult::Sent;
        }

        // For a sender that never waits: `callback` runs (on the receiving thread, so briefly)
        // each time a receive makes room again. Replaces any earlier one.
        void on_room(std::function<void()> callback) const {
            if (!state_) return;
            std::lock_guard lock(state_->mutex);
            state_->on_room = std::move(callback);
        }

        explicit operator bool() const { return state_ != nullptr; }

    private:
        friend class Channel;
        explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) { attach(); }
        void attach() {
            if (!state_) return;
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
        void detach() {
            if (!state_) return;
            // Keep the state alive past the unlock: this may be its last owner.
            auto state = std::move(state_);
            std::lock_guard lock(state->mutex);
            if (--state->senders == 0) state->readable.notify_all();
        }
        std::shared_ptr<State> state_;
    };

    class Receiver {
    public:
        Receiver() = default;
        Receiver(Receiver&&) noexcept = default;
        // The channel given up is closed, as when the receiver is dropped.
        Receiver& operator=(Receiver&& other) noexcept {
            if (this != &other) {
                close();
                state_ = std::move(other.state_);
            }
            return *this;
        }
        ~Receiver() { close(); }

        // Waits for a value; nothing once the channel is closed or has no senders left.
        std::optional<T> receive() const {
            std::unique_lock lock(state_->mutex);
            state_->readable.wait(lock,
                                  [&] { return !state_->queue.empty() || state_->closed || state_->senders == 0; });
            return pop(lock);
        }

        // Never waits.
        std::optional<T> try_receive() const {
            std::unique_lock lock(state_->mutex);
            return pop(lock);
        }

        template <class Duration>
        std::optional<T> receive_for(Duration timeout) const {
            std::unique_lock lock(state_->mutex);
            state_->readable.wait_for(lock, timeout,
                                      [&] { return !state_->queue.empty() || state_->closed || state_->senders == 0; });
            return pop(lock);
        }

        // Values still queued can be received; new sends fail.
        void close() {
            if (!state_) return;
            std::lock_guard lock(state_->mutex);
            state_->closed = true;
            state_->writable.notify_all();
            state_->readable.notify_all();
        }

        bool finished() const {
            std::lock_guard lock(state_->mutex);
            return state_->queue.empty() && (state_->closed || state_->senders == 0);
        }

    private:
        friend class Channel;
        explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::optional<T> pop(std::unique_lock<std::mutex>&) const {
            if (state_->queue.empty()) return std::nullopt;
            std::optional<T> value(std::move(state_->queue.front()));
            state_->queue.pop_front();
            state_->writable.notify_one();
            if (state_->on_room) state_->on_room();
            return value;
        }
        std::shared_ptr<State> state_;
    };

    static std::pair<Sender, Receiver> make(std::size_t capacity) {
        auto state = std::make_shared<State>();
        state->capacity = capacity == 0 ? 1 : capacity;
        return {Sender(state), Receiver(state)};
    }
};

}  // namespace quill
