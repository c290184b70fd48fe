#include "engine/assets/preferences.h"

#include "engine/base/log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr const char* AppFolderName = "prison-client";

// Creates every missing folder of `folder` with mode 0700 (exactly, whatever the umask). Folders that
// already exist are left as they are: the path may be a shared one the user chose.
bool CreatePrivateFolders(const fs::path& folder, std::string& error) {
    fs::path current;
    for (const auto& part : folder) {
        current /= part;
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                error = current.string() + " is not a folder";
                return false;
            }
            continue;
        }
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
            error = current.string() + ": " + std::strerror(errno);
            return false;
        }
        ::chmod(current.c_str(), 0700);
    }
    return true;
}

// Creates the file owner-only before SQLite sees it, and narrows an existing one, so that the values
// are never readable by others even for a moment. A symbolic link in its place is refused. Returns the
// open descriptor (the store's lock is taken on it), or -1.
int OpenPrivateFile(const fs::path& file, std::string& error) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = file.string() + ": " + std::strerror(errno);
        return -1;
    }
    if (::fchmod(fd, 0600) != 0) {
        error = file.string() + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// The exclusive use of one store file by this process, held as an flock on the file for as long as a
// store of the process has it open. Two programs on one file would each take the other's writes for
// their own (two clients registering, one account token lost), so a second program is refused; stores
// within one process share the lock, and so one file.
class PreferencesStore::FileLock {
public:
    FileLock(int fd, dev_t device, ino_t inode) : fd_(fd), device_(device), inode_(inode) {}
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    enum class Result { Taken, InUse, Failed };

    // Takes the file at `fd` (which the lock then owns, whatever the result) for this process.
    static Result Take(int fd, std::shared_ptr<FileLock>& lock, std::string& error) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            error = std::strerror(errno);
            ::close(fd);
            return Result::Failed;
        }
        static std::mutex mutex;
        static std::vector<std::weak_ptr<FileLock>> held;
        std::lock_guard guard(mutex);
        std::erase_if(held, [](const std::weak_ptr<FileLock>& entry) { return entry.expired(); });
        for (const auto& entry : held) {
            if (auto existing = entry.lock();
                existing && existing->device_ == info.st_dev && existing->inode_ == info.st_ino) {
                ::close(fd);
                lock = std::move(existing);
                return Result::Taken;
            }
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK) {
                return Result::InUse;
            }
            error = std::strerror(code);
            return Result::Failed;
        }
        lock = std::make_shared<FileLock>(fd, info.st_dev, info.st_ino);
        held.push_back(lock);
        return Result::Taken;
    }

private:
    int fd_;
    dev_t device_;
    ino_t inode_;
};

struct PreferencesStore::Statements {
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;

    ~Statements() {
        sqlite3_finalize(upsert);
        sqlite3_finalize(select);
        sqlite3_finalize(remove);
        sqlite3_finalize(removeAll);
    }
};

namespace {

// Resets a statement and its bindings however the caller leaves, so that no read keeps a lock.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* statement_;
};

int BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // SQLITE_TRANSIENT: the view's storage may not outlive the call.
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace

PreferencesStore::PreferencesStore(const fs::path& folder) {
    std::lock_guard lock(mutex_);
    if (!OpenFile(folder)) {
        Close();
        OpenMemory();
    }
}

PreferencesStore::PreferencesStore() {
    std::lock_guard lock(mutex_);
    OpenMemory();
}

PreferencesStore::~PreferencesStore() {
    std::lock_guard lock(mutex_);
    Close();
}

fs::path PreferencesStore::DefaultFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return fs::path(config) / AppFolderName;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return fs::path(home) / ".config" / AppFolderName;
    }
    return fs::path(AppFolderName);
}

bool PreferencesStore::OpenFile(const fs::path& folder) {
    fs::path file = folder / FileName;
    const std::string fallback = "; keeping preferences in memory for this run";
    std::string error;
    int fd = -1;
    if (!CreatePrivateFolders(folder, error) || (fd = OpenPrivateFile(file, error)) < 0) {
        Log::Error("Preferences store could not be opened at " + file.string() + ": " + error + fallback);
        return false;
    }
    switch (FileLock::Take(fd, lock_, error)) {
    case FileLock::Result::Taken:
        break;
    case FileLock::Result::InUse:
        Log::Error("Preferences store at " + file.string() + " is in use by another running program" +
                   fallback);
        return false;
    case FileLock::Result::Failed:
        Log::Error("Preferences store could not be opened at " + file.string() + ": " + error + fallback);
        return false;
    }
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK || !Prepare()) {
        Log::Error("Preferences store could not be opened at " + file.string() + ": " +
                   (db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory") + fallback);
        return false;
    }
    // A file that opens may still refuse writes (a read-only folder leaves no room for the journal):
    // find out now, with one write that changes nothing, rather than at the first lost value.
    if (sqlite3_exec(db_, "PRAGMA user_version = 0", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Log::Error("Preferences store at " + file.string() + " cannot be written: " + sqlite3_errmsg(db_) +
                   fallback);
        return false;
    }
    filePath_ = file;
    return true;
}

bool PreferencesStore::OpenMemory() {
    filePath_.clear();
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                        nullptr) != SQLITE_OK ||
        !Prepare()) {
        Log::Error("Preferences memory store could not be created");
        Close();
        return false;
    }
    return true;
}

bool PreferencesStore::Prepare() {
    // A file that is not a database fails here, at the first statement, not at open.
    const char* schema = "PRAGMA synchronous = FULL;"
                         "CREATE TABLE IF NOT EXISTS preferences ("
                         " key TEXT PRIMARY KEY NOT NULL,"
                         " type INTEGER NOT NULL,"
                         " value NOT NULL) WITHOUT ROWID;";
    // Another store on the same file (a second process, a test) may hold the write lock briefly.
    sqlite3_busy_timeout(db_, 2000);
    if (sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return false;
    }
    statements_ = std::make_unique<Statements>();
    auto prepare = [this](const char* sql, sqlite3_stmt** statement) {
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) == SQLITE_OK;
    };
    return prepare("INSERT INTO preferences (key, type, value) VALUES (?1, ?2, ?3)"
                   " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                   &statements_->upsert) &&
           prepare("SELECT type, value FROM preferences WHERE key = ?1", &statements_->select) &&
           prepare("DELETE FROM preferences WHERE key = ?1", &statements_->remove) &&
           prepare("DELETE FROM preferences", &statements_->removeAll);
}

void PreferencesStore::Close() {
    statements_.reset();
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    lock_.reset();
}

bool PreferencesStore::IsPersistent() const {
    std::lock_guard lock(mutex_);
    return !filePath_.empty();
}

fs::path PreferencesStore::FilePath() const {
    std::lock_guard lock(mutex_);
    return filePath_;
}

bool PreferencesStore::Write(std::string_view key, ValueType type, std::string_view text,
                             std::int64_t integer, double real) {
    std::lock_guard lock(mutex_);
    if (!statements_) {
        return false;
    }
    sqlite3_stmt* statement = statements_->upsert;
    StatementUse use(statement);
    BindText(statement, 1, key);
    sqlite3_bind_int(statement, 2, static_cast<int>(type));
    switch (type) {
    case ValueType::String:
        BindText(statement, 3, text);
        break;
    case ValueType::Int:
        sqlite3_bind_int64(statement, 3, integer);
        break;
    case ValueType::Float:
        sqlite3_bind_double(statement, 3, real);
        break;
    }
    // Outside a transaction each statement commits on its own before step returns.
    if (sqlite3_step(statement) != SQLITE_DONE) {
        Log::Error("Preferences could not store " + std::string(key) + ": " + sqlite3_errmsg(db_));
        return false;
    }
    return true;
}

bool PreferencesStore::SetString(std::string_view key, std::string_view value) {
    return Write(key, ValueType::String, value, 0, 0.0);
}

bool PreferencesStore::SetInt(std::string_view key, std::int32_t value) {
    return Write(key, ValueType::Int, {}, value, 0.0);
}

bool PreferencesStore::SetFloat(std::string_view key, float value) {
    return Write(key, ValueType::Float, {}, 0, static_cast<double>(value));
}

std::string PreferencesStore::GetString(std::string_view key, std::string_view defaultValue) const {
    std::lock_guard lock(mutex_);
    if (!statements_) {
        return std::string(defaultValue);
    }
    sqlite3_stmt* statement = statements_->select;
    StatementUse use(statement);
    BindText(statement, 1, key);
    if (sqlite3_step(statement) != SQLITE_ROW ||
        sqlite3_column_int(statement, 0) != static_cast<int>(ValueType::String)) {
        return std::string(defaultValue);
    }
    // Read the bytes as stored: the value may hold NULs or bytes that are not UTF-8.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, 1));
    int size = sqlite3_column_bytes(statement, 1);
    return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size));
}

std::int32_t PreferencesStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
    std::int32_t value = defaultValue;
    ReadTyped(key, ValueType::Int, SQLITE_INTEGER, [&](sqlite3_stmt* statement) {
        value = static_cast<std::int32_t>(sqlite3_column_int64(statement, 1));
    });
    return value;
}

float PreferencesStore::GetFloat(std::string_view key, float defaultValue) const {
    float value = defaultValue;
    ReadTyped(key, ValueType::Float, SQLITE_FLOAT, [&](sqlite3_stmt* statement) {
        value = static_cast<float>(sqlite3_column_double(statement, 1));
    });
    return value;
}

bool PreferencesStore::ReadTyped(std::string_view key, ValueType type, int column,
                                 const std::function<void(sqlite3_stmt*)>& read) const {
    std::lock_guard lock(mutex_);
    if (!statements_) {
        return false;
    }
    sqlite3_stmt* statement = statements_->select;
    StatementUse use(statement);
    BindText(statement, 1, key);
    // A value stored under another type (or a column of another kind) reads as missing.
    if (sqlite3_step(statement) != SQLITE_ROW || sqlite3_column_int(statement, 0) != static_cast<int>(type) ||
        sqlite3_column_type(statement, 1) != column) {
        return false;
    }
    read(statement);
    return true;
}

bool PreferencesStore::HasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (!statements_) {
        return false;
    }
    sqlite3_stmt* statement = statements_->select;
    StatementUse use(statement);
    BindText(statement, 1, key);
    return sqlite3_step(statement) == SQLITE_ROW;
}

void PreferencesStore::DeleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!statements_) {
        return;
    }
    sqlite3_stmt* statement = statements_->remove;
    StatementUse use(statement);
    BindText(statement, 1, key);
    if (sqlite3_step(statement) != SQLITE_DONE) {
        Log::Error("Preferences could not delete " + std::string(key) + ": " + sqlite3_errmsg(db_));
    }
}

void PreferencesStore::DeleteAll() {
    std::lock_guard lock(mutex_);
    if (!statements_) {
        return;
    }
    sqlite3_stmt* statement = statements_->removeAll;
    StatementUse use(statement);
    if (sqlite3_step(statement) != SQLITE_DONE) {
        Log::Error(std::string("Preferences could not be cleared: ") + sqlite3_errmsg(db_));
    }
}

namespace {

struct FacadeState {
    std::mutex mutex;
    std::shared_ptr<PreferencesStore> store;
};

FacadeState& Facade() {
    static FacadeState state;
    return state;
}

} // namespace

void Preferences::UseFolder(const fs::path& folder) {
    SetStore(std::make_shared<PreferencesStore>(folder));
}

void Preferences::SetStore(std::shared_ptr<PreferencesStore> store) {
    auto& facade = Facade();
    std::lock_guard lock(facade.mutex);
    facade.store = std::move(store);
}

std::shared_ptr<PreferencesStore> Preferences::Store() {
    auto& facade = Facade();
    std::lock_guard lock(facade.mutex);
    if (!facade.store) {
        facade.store = std::make_shared<PreferencesStore>(PreferencesStore::DefaultFolder());
    }
    return facade.store;
}

} // namespace engine
