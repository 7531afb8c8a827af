/*
 * Provides fake platform services and a history fixture for tests of background workers. The fakes
 * note their calls in public fields and answer from others, so a test sets the answers, runs the
 * worker and then inspects the calls. The fixture opens a history in a temporary folder and keeps
 * one connection for checks, while the worker writes through a second one to the same folder.
 * Query helpers report a failed query as a test failure and still return a value, so the test runs
 * on. The fakes take no locks: read their fields once the worker is done.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/images.h"
#include "store/database.h"
#include "store/preferences.h"
#include "store/save.h"
#include "support/temp_dir.h"

// Image, video, file and text services that answer what a test sets, and remember what they were asked.
namespace quill::test {

class FakeImageCodec final : public platform::ImageCodec {
public:
    struct FileCall {
        std::string path;
        int max_pixels = 0;
        platform::ImageEncoding encoding = platform::ImageEncoding::Png;
    };

    // Not recorded. The answer starts out empty, which means that the dimensions are unknown.
    std::optional<platform::PictureSize> picture_size(std::span<const std::uint8_t>) override { return size; }
    std::optional<Bytes> thumbnail(std::span<const std::uint8_t> data, int max_pixels) override {
        // The bytes are copied because the span only borrows the caller's buffer, which may be
        // gone when the test looks.
        thumbnail_calls.emplace_back(Bytes(data.begin(), data.end()), max_pixels);
        return thumbnail_result;
    }
    std::optional<platform::Picture> thumbnail_picture(std::span<const std::uint8_t>, int max_pixels) override {
        picture_sizes.push_back(max_pixels);
        return picture;
    }
    std::optional<Bytes> file_thumbnail(const std::string& path, int max_pixels,
                                        platform::ImageEncoding encoding) override {
        file_calls.push_back({path, max_pixels, encoding});
        // The answer depends on the maximum size alone, so a test can let one size succeed and
        // another fail. A size without an entry gives nullopt.
        auto found = file_results.find(max_pixels);
        if (found == file_results.end()) return std::nullopt;
        return found->second;
    }

    std::optional<platform::PictureSize> size;
    std::optional<Bytes> thumbnail_result;
    std::vector<std::pair<Bytes, int>> thumbnail_calls;
    // Four bytes a pixel: 2 x 2 x 4 = 16, all 0xFF.
    std::optional<platform::Picture> picture = platform::Picture{2, 2, Bytes(16, 0xFF)};
    std::vector<int> picture_sizes;
    // By maximum size.
    std::map<int, Bytes> file_results;
    std::vector<FileCall> file_calls;
};

class FakeVideoFrames final : public platform::VideoFrames {
public:
    std::optional<Bytes> first_frame(const std::string& path, int max_width, int max_height) override {
        // One string per call, such as "/tmp/a.mov 640x480", so that a test can compare path and
        // limits together.
        calls.push_back(path + " " + std::to_string(max_width) + "x" + std::to_string(max_height));
        return frame;
    }
    std::optional<Bytes> frame;
    std::vector<std::string> calls;
};

class FakeFileChecks final : public platform::FileChecks {
public:
    bool is_local_regular_file(const std::string& path) override {
        checked.push_back(path);
        // Runs after the path is noted and before local is read, so a callback can act in the
        // middle of the check and even change its answer.
        if (on_check) on_check(path);
        return local;
    }
    bool local = true;
    std::vector<std::string> checked;
    std::function<void(const std::string&)> on_check;
};

class FakeRecognizer final : public platform::TextRecognizer {
public:
    Result<std::vector<std::string>> recognize(const platform::Picture&) override {
        ++calls;
        // A set error wins over the lines. The call is counted before this, so failed calls are in
        // the number too.
        if (error) return fail(Error::plain(*error));
        return lines;
    }
    void release() override { ++releases; }
    std::vector<std::string> lines;
    std::optional<std::string> error;
    int calls = 0;
    int releases = 0;
};

// A fresh history in a temporary folder, with the test's own connection.
class WorkerHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = store::open_history(dir.path());
        // A fatal failure here keeps the test body from running, so the tests use db without
        // checking it.
        ASSERT_TRUE(opened) << opened.error().chain();
        db.emplace(std::move(*opened));
    }

    // Another connection for the worker under test.
    store::Connection worker_connection() {
        auto opened = store::open_history(dir.path());
        EXPECT_TRUE(opened);
        return std::move(*opened);
    }

    template <class Change>
    void change_preferences(Change change) {
        // Loads, changes and stores the whole set, so fields that the callback leaves alone keep
        // their values.
        auto preferences = store::load_preferences(*db);
        ASSERT_TRUE(preferences);
        change(*preferences);
        ASSERT_TRUE(store::save_preferences(*db, *preferences));
    }

    std::int64_t save(const ClipContent& content, std::int64_t now_ms = 1'700'000'000'000,
                      std::string_view bundle = "org.example.Files") {
        auto outcome = store::save_clip(*db, content, store::ClipSource{"Files", bundle}, {}, now_ms);
        EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().chain());
        // On an error Changed takes the place of the missing status, so the comparison fails
        // without reading the absent result.
        EXPECT_EQ(outcome ? outcome->status : store::SaveStatus::Changed, store::SaveStatus::Saved);
        return outcome ? outcome->id : 0;
    }

    std::int64_t value(const std::string& sql) {
        auto result = db->query_int(sql);
        EXPECT_TRUE(result) << sql << ": " << (result ? "" : result.error().chain());
        return result.value_or(-1);
    }

    std::string text(const std::string& sql) {
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement);
        // The marker tells a missing row from a row with an empty text.
        if (!statement || !statement->step().value_or(false)) return "<no row>";
        return statement->text(0);
    }

    Bytes blob(const std::string& sql) {
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement);
        if (!statement || !statement->step().value_or(false)) return {};
        return statement->blob(0);
    }

    // Declared before db, so the connection closes before the folder object is destroyed.
    TempDir dir;
    std::optional<store::Connection> db;
};

inline ClipContent text_content(std::string_view text) {
    return {ClipItem{{{"public.utf8-plain-text", to_bytes(text)}}}};
}

inline ClipContent file_content(const std::string& url) { return {ClipItem{{{"public.file-url", to_bytes(url)}}}}; }

}  // namespace quill::test
