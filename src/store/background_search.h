#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "store/search.h"
#include "store/sqlite.h"

namespace quill::store {

// The complete list of a search, read on a thread of its own with a read-only connection of
// its own, so the main thread answers keys while it lasts. A newer question replaces one not
// yet begun, and only the newest answer is kept. The thread starts with the first question
// and waits, idle, between them.
class BackgroundSearch {
public:
    struct Answer {
        std::uint64_t ticket = 0;
        Result<std::vector<std::int64_t>> ids;
    };

    // `ready` runs on the search's thread whenever an answer starts waiting.
    BackgroundSearch(std::function<void()> ready);
    // Cuts a running search short and waits for the thread.
    ~BackgroundSearch();
    BackgroundSearch(const BackgroundSearch&) = delete;
    BackgroundSearch& operator=(const BackgroundSearch&) = delete;

    // False when the history has no file to open a second connection on (in memory).
    bool ask(const Connection& history, std::uint64_t ticket, SearchRequest request);
    std::optional<Answer> take();

private:
    struct Question {
        std::string path;
        std::uint64_t ticket = 0;
        SearchRequest request;
    };

    void serve(std::stop_token stop);

    std::function<void()> ready_;
    std::mutex mutex_;
    std::condition_variable_any asked_;
    std::optional<Question> question_;
    std::optional<Answer> answer_;
    // The connection of the search under way, for cutting it short.
    sqlite3* running_ = nullptr;
    std::jthread thread_;
};

}  // namespace quill::store
