/*
 * Runs one search at a time on a lazily started thread. ask() leaves a question in a single slot,
 * serve() takes it, lists the clips over its own connection and leaves the answer in another slot
 * for take(). One mutex guards both slots and the handle that the destructor interrupts.
 */
#include "store/background_search.h"

#include <sqlite3.h>

#include "core/thread.h"

namespace quill::store {

BackgroundSearch::BackgroundSearch(std::function<void()> ready) : ready_(std::move(ready)) {}

BackgroundSearch::~BackgroundSearch() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    std::lock_guard lock(mutex_);
    if (running_ != nullptr) sqlite3_interrupt(running_);
    // The jthread joins as the members go; the lock is released before that.
}

bool BackgroundSearch::ask(const Connection& history, std::uint64_t ticket, SearchRequest request) {
    const char* file = sqlite3_db_filename(history.handle(), "main");
    if (file == nullptr || *file == '\0') return false;
    {
        std::lock_guard lock(mutex_);
        question_ = Question{file, ticket, std::move(request)};
    }
    // thread_ is read and set without the mutex, so calls to ask() must not overlap.
    if (!thread_.joinable()) thread_ = spawn_named("quillstack-list", [this](std::stop_token stop) { serve(stop); });
    asked_.notify_one();
    return true;
}

std::optional<BackgroundSearch::Answer> BackgroundSearch::take() {
    std::lock_guard lock(mutex_);
    std::optional<Answer> answer = std::move(answer_);
    // A moved-from optional still holds a value; without the reset the next take() would return a
    // hollow answer.
    answer_.reset();
    return answer;
}

void BackgroundSearch::serve(std::stop_token stop) {
    for (;;) {
        Question question;
        {
            std::unique_lock lock(mutex_);
            if (!asked_.wait(lock, stop, [&] { return question_.has_value(); })) return;
            question = std::move(*question_);
            question_.reset();
        }
        Answer answer{question.ticket, {}};
        auto connection = Connection::open(question.path, {.read_only = true, .create = false});
        if (!connection) {
            answer.ids = fail(connection.error());
        } else {
            {
                std::lock_guard lock(mutex_);
                // The destructor requests the stop before it locks, so either this check sees it
                // or the destructor finds running_ set and interrupts it.
                if (stop.stop_requested()) return;
                running_ = connection->handle();
            }
            answer.ids = list_clips(*connection, question.request);
            std::lock_guard lock(mutex_);
            running_ = nullptr;
        }
        if (stop.stop_requested()) return;
        {
            std::lock_guard lock(mutex_);
            // An answer to an older question is of no use once a newer one is asked.
            if (question_) continue;
            answer_ = std::move(answer);
        }
        // Called with the mutex released, so that ready_ may itself call take().
        ready_();
    }
}

}  // namespace quill::store
