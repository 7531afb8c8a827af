/*
 * Gives each store test a history of its own in a temporary directory and lets it put clips there
 * with plain SQL. SetUp opens the database before the test body runs; plant writes a clip row and
 * then the content row that shares its identifier, and value and ids read back what the code under
 * test left behind. A failed expectation in these helpers is recorded but does not end the test.
 */
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "clip/payload.h"
#include "store/database.h"
#include "support/temp_dir.h"

namespace quill::test {

// A fresh history with helpers to plant clips directly, bypassing saving.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = store::open_history(dir.path());
        ASSERT_TRUE(opened) << opened.error().chain();
        db.emplace(std::move(*opened));
    }

    store::Connection& history() { return *db; }

    struct Planted {
        std::int64_t time = 1000;
        std::int64_t cost = 1000;
        std::optional<std::int64_t> space;
        std::string text = "clip";
    };

    // Inserts a clip and its content row; returns the identifier.
    std::int64_t plant(const Planted& clip) {
        // randomblob(32) gives each row a hash of its own, so clips planted with the same text do
        // not clash as duplicates.
        auto insert = db->prepare(
            "INSERT INTO clips (hash, kind, preview, search, source, bundle, source_search, time, space, bytes, cost) "
            "VALUES (randomblob(32), 'text', ?1, ?1, 'App', '', 'app ', ?2, ?3, 10, ?4)");
        EXPECT_TRUE(insert);
        insert->bind(1, clip.text).bind(2, clip.time).bind(3, clip.space).bind(4, clip.cost);
        EXPECT_TRUE(insert->run());
        std::int64_t id = db->last_insert_rowid();
        auto content = db->prepare("INSERT INTO content (id, payload, thumb) VALUES (?1, ?2, x'0102')");
        EXPECT_TRUE(content);
        Bytes payload = clip::encode_payload({ClipItem{{{"public.utf8-plain-text", to_bytes(clip.text)}}}});
        content->bind(1, id).bind_blob(2, payload);
        EXPECT_TRUE(content->run());
        return id;
    }

    std::int64_t value(const std::string& sql) {
        auto result = db->query_int(sql);
        EXPECT_TRUE(result) << sql << ": " << (result ? "" : result.error().chain());
        // A failed query gives -1, which no row count can equal.
        return result.value_or(-1);
    }

    std::vector<std::int64_t> ids(const std::string& sql = "SELECT id FROM clips ORDER BY id") {
        std::vector<std::int64_t> out;
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement);
        while (statement->step().value_or(false)) out.push_back(statement->int64(0));
        return out;
    }

    // Declared before db and so destroyed after it: the connection goes first.
    TempDir dir;
    std::optional<store::Connection> db;
};

}  // namespace quill::test
