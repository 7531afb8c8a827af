#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/clip_content.h"
#include "store/sqlite.h"

// A small store shaped like Pasty's Core Data history, built by the tests themselves: the five
// tables with Core Data's columns, blob values with their markers, and external data files.
namespace quill::test {

class PastyFolder {
public:
    struct Options {
        bool title_column = true;
        // Journal in write-ahead mode, and keep what is written in the log (no checkpoint).
        bool wal = false;
    };

    explicit PastyFolder(std::filesystem::path folder) : PastyFolder(std::move(folder), Options{}) {}
    PastyFolder(std::filesystem::path folder, Options options);

    const std::filesystem::path& path() const { return folder_; }
    std::filesystem::path database() const { return folder_ / "Pasta.sqlite"; }
    store::Connection& db() { return *db_; }
    void exec(const std::string& sql);
    // Closes the connection (a write-ahead log keeps what it holds).
    void close();

    std::int64_t add_app(std::string_view name, std::string_view bundle);
    std::int64_t add_space(std::optional<std::string> id, std::optional<std::string> name, int order);

    struct Item {
        std::optional<double> created = 700'000'000.0;
        std::optional<double> updated;
        std::optional<std::string> title;
        std::optional<std::int64_t> app;
        std::optional<std::int64_t> space;
    };
    std::int64_t add_item(const Item& item);
    // `value` is the whole ZDATA value, marker included; nothing for NULL.
    std::int64_t add_content(std::int64_t item, std::string_view type, std::optional<Bytes> value,
                             std::optional<std::int64_t> image = std::nullopt);
    std::int64_t add_image(std::optional<Bytes> value);

    // Inline data: the marker 1 and the bytes.
    static Bytes inline_value(const Bytes& data);
    static Bytes inline_text(std::string_view text) { return inline_value(to_bytes(text)); }
    // A reference to the external file `uuid`: the marker 2, the UUID, a zero byte.
    static Bytes external_value(std::string_view uuid);
    // Writes the external data file and gives the value that refers to it.
    Bytes add_external(std::string_view uuid, const Bytes& data);
    std::filesystem::path external_folder() const;

    // A plain-text item with one content; the item key.
    std::int64_t add_text_item(std::string_view text, const Item& item);
    std::int64_t add_text_item(std::string_view text) { return add_text_item(text, Item{}); }

private:
    std::filesystem::path folder_;
    std::optional<store::Connection> db_;
};

// Every file under a folder with its bytes, to show that nothing there changed.
std::string folder_listing(const std::filesystem::path& folder);

}  // namespace quill::test
