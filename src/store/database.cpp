#include "store/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "store/history_totals.h"
#include "store/limits.h"
#include "store/migrations.h"
#include "store/preferences.h"
#include "store/search.h"
#include "store/search_index.h"

namespace quill::store {
namespace {

// Every connection waits this long for another's write lock before a write fails as busy.
constexpr int kBusyTimeoutMs = 2000;
// Each connection's page cache.
constexpr int kPageCacheKib = 1024;

constexpr TextPair kNewerHistory{"This history was created by a newer version of Quillstack.",
                                 "Цю історію створила новіша версія Quillstack."};
constexpr TextPair kFolderUnavailable{"The history folder is unavailable.", "Недоступна папка історії."};
constexpr TextPair kCouldNotOpen{"Couldn’t open the history {}.", "Не вдалося відкрити історію {}."};
constexpr TextPair kSymbolicLink{
    "{} is a symbolic link. Quillstack keeps its history only in real files: move the file there or remove the link.",
    "{} — символьне посилання. Quillstack зберігає історію лише у справжніх файлах: перемістіть файл туди або "
    "видаліть посилання."};

// SQLite's own files beside the history.
constexpr const char* kSiblingSuffixes[] = {"-journal", "-wal", "-shm"};

std::optional<std::filesystem::path> real_path(const std::filesystem::path& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::filesystem::path out(resolved);
    std::free(resolved);
    return out;
}

// The absolute path without ".", ".." or a final separator.
std::filesystem::path plain_path(const std::filesystem::path& path) {
    auto out = std::filesystem::absolute(path).lexically_normal();
    return out.has_filename() ? out : out.parent_path();
}

// The history and SQLite's files beside it are never reached through a link: SQLite would
// write, replay or delete whatever the link points at.
Result<> refuse_links(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> files{file};
    for (const char* suffix : kSiblingSuffixes) files.emplace_back(file.string() + suffix);
    for (const auto& path : files) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return fail(symbolic_link_refused(path));
    }
    return {};
}

// A new database must never be created with wider permissions than the owner's.
Result<> precreate(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(Error::os(errno, file.string()));
    ::close(fd);
    return {};
}

}  // namespace

Error symbolic_link_refused(const std::filesystem::path& file) { return Error(fill(kSymbolicLink, {file.string()})); }

Result<> create_private_folder(const std::filesystem::path& folder) {
    std::filesystem::path current;
    for (const auto& part : folder) {
        current /= part;
        if (part.empty() || current == current.root_path()) continue;
        if (::mkdir(current.c_str(), 0700) == 0) {
            // The umask may have narrowed the mode; it must not have widened it.
            ::chmod(current.c_str(), 0700);
            continue;
        }
        if (errno != EEXIST) return fail(Error::os(errno, current.string()));
        struct stat info {};
        if (::stat(current.c_str(), &info) != 0) return fail(Error::os(errno, current.string()));
        if (!S_ISDIR(info.st_mode)) return fail(Error::os(ENOTDIR, current.string()));
    }
    return {};
}

Result<int> schema_version(Connection& connection) {
    auto version = connection.query_int("PRAGMA user_version");
    if (!version) return fail(version.error());
    return static_cast<int>(*version);
}

Result<Connection> open_history(const std::filesystem::path& data_folder) {
    return open_history(data_folder, BusyWait{std::chrono::milliseconds(kBusyTimeoutMs),
                                              std::chrono::milliseconds(kBusyTimeoutMs), {}});
}

Result<Connection> open_history(const std::filesystem::path& data_folder, BusyWait wait) {
    if (auto made = create_private_folder(data_folder); !made) return fail(made.error());
    auto file = data_folder / kHistoryFileName;
    auto cannot_open = [&](Error cause) { return fail(Error(fill(kCouldNotOpen, {file.string()}), std::move(cause))); };
    // SQLite refuses a link anywhere in the path; the caller resolves the folder first
    // (main::prepare_data_folder). Asked here, before a file is made that could never be opened.
    if (auto real = real_path(data_folder); !real || *real != plain_path(data_folder))
        return cannot_open(Error::plain("a folder on its path is a symbolic link"));
    if (auto refused = refuse_links(file); !refused) return fail(refused.error());
    if (auto made = precreate(file); !made) return cannot_open(made.error());

    auto connection = Connection::open(file.string(), {});
    if (!connection) return cannot_open(connection.error());
    connection->set_busy_wait(std::move(wait));

    auto version = schema_version(*connection);
    if (!version) return fail(version.error());
    // No release writes a negative version; read as unsigned it is a newer one.
    if (*version < 0 || *version > kSchemaVersion) return fail(kNewerHistory);

    // A negative cache size is in KiB.
    auto options = connection->exec(
        "PRAGMA foreign_keys = ON;"
        "PRAGMA secure_delete = ON;"
        "PRAGMA cache_size = -" +
        std::to_string(kPageCacheKib) +
        ";"
        "PRAGMA temp_store = MEMORY;");
    if (!options) return fail(options.error());

    if (auto migrated = migrate(*connection, *version); !migrated) return fail(migrated.error());
    if (auto ensured = ensure_state_tables(*connection); !ensured) return fail(ensured.error());
    // Tables and indexes of our own beside the schema, made on first open by this build.
    if (auto ensured = ensure_history_totals(*connection); !ensured) return fail(ensured.error());
    if (auto ensured = ensure_pruning_index(*connection); !ensured) return fail(ensured.error());
    if (auto ensured = ensure_sources_index(*connection); !ensured) return fail(ensured.error());
    // From here on every write transaction merges the index's parts its removals touched.
    connection->set_before_commit(merge_removed_trigrams);
    if (auto ensured = ensure_search_index(*connection); !ensured) return fail(ensured.error());
    adopt_current_ignored_apps_default(*connection);
    return std::move(*connection);
}

Result<std::filesystem::path> history_folder(Connection& connection) {
    const char* name = sqlite3_db_filename(connection.handle(), "main");
    if (name == nullptr || *name == '\0') return fail(kFolderUnavailable);
    std::string text(name);
    if (!unicode::valid_utf8(text)) return fail(kFolderUnavailable);
    std::filesystem::path path(text);
    if (!path.has_parent_path() || path.parent_path().empty()) return fail(kFolderUnavailable);
    return path.parent_path();
}

}  // namespace quill::store
