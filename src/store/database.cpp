#include "store/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/unicode.h"
#include "store/migrations.h"

namespace quill::store {
namespace {

// Every connection waits this long for another's write lock before a write fails as busy.
constexpr int kBusyTimeoutMs = 2000;
// Each connection's page cache.
constexpr int kPageCacheKib = 1024;

constexpr TextPair kNewerHistory{"This history was created by a newer version of Quillstack.",
                                 "Цю історію створила новіша версія Quillstack."};
constexpr TextPair kFolderUnavailable{"The history folder is unavailable.", "Недоступна папка історії."};

// A new database must never be created with wider permissions than the owner's.
Result<> precreate(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(Error::os(errno, file.string()));
    ::close(fd);
    return {};
}

}  // namespace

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
    if (auto made = create_private_folder(data_folder); !made) return fail(made.error());
    auto file = data_folder / kHistoryFileName;
    if (auto made = precreate(file); !made) return fail(made.error());

    auto connection = Connection::open(file.string(), {});
    if (!connection) return fail(connection.error());
    sqlite3_busy_timeout(connection->handle(), kBusyTimeoutMs);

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
