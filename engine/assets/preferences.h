#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// A durable key-value store of string, int and float values in one SQLite file.
//
// Every write is committed before the call returns, so nothing written is lost on a crash and a second
// store opened on the same file sees it at once; `Save` exists for callers written against a buffered
// store and does nothing. A key holds one value of one type: reading it as another type returns the
// caller's default (an int is not read as a float, nor a number as a string). Keys and values are
// stored verbatim through bound statements.
//
// The file is "preferences.sqlite3" in the given folder. A folder the store creates gets mode 0700 and
// the file always gets 0600, whatever the umask. One program at a time uses a file: stores of one
// process share it, a store in another process that has it open is refused. When the file cannot be
// opened, is not a database, cannot be written or is in use, the store logs one error and keeps its
// values in memory for the rest of the run (the file is left untouched). Thread-safe.
class PreferencesStore {
public:
    static constexpr const char* FileName = "preferences.sqlite3";

    explicit PreferencesStore(const std::filesystem::path& folder);
    // A store that keeps its values in memory only (tests, fallback).
    PreferencesStore();
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    // $XDG_CONFIG_HOME/prison-client, else $HOME/.config/prison-client, else ./prison-client.
    static std::filesystem::path DefaultFolder();

    // False for an in-memory store, including one that fell back after an open failure.
    bool IsPersistent() const;
    // The database file; empty for an in-memory store.
    std::filesystem::path FilePath() const;

    // The setters return false when the value could not be written (the error is logged); a value
    // written to a store that is not persistent is kept for this run only.
    bool SetString(std::string_view key, std::string_view value);
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
    bool SetInt(std::string_view key, std::int32_t value);
    std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
    bool SetFloat(std::string_view key, float value);
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();
    void Save() {}

private:
    enum class ValueType : int { String = 0, Int = 1, Float = 2 };
    struct Statements;
    class FileLock;

    bool OpenFile(const std::filesystem::path& folder);
    bool OpenMemory();
    bool Prepare();
    void Close();
    bool Write(std::string_view key, ValueType type, std::string_view text, std::int64_t integer,
               double real);
    // Looks up `key` and calls `read` with the row when it holds a `type` value in a `column` kind
    // of SQLite column; false (and no call) otherwise.
    bool ReadTyped(std::string_view key, ValueType type, int column,
                   const std::function<void(sqlite3_stmt*)>& read) const;

    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> statements_;
    std::shared_ptr<FileLock> lock_;
    std::filesystem::path filePath_;
};

// The process-wide preferences, as the game reaches them: a static facade over one PreferencesStore.
// Until `UseFolder` or `SetStore` is called, the first use opens the store in
// PreferencesStore::DefaultFolder(). Thread-safe.
class Preferences {
public:
    // Opens the store in `folder` (the app's --prefs DIR) and makes it the current one.
    static void UseFolder(const std::filesystem::path& folder);
    static void SetStore(std::shared_ptr<PreferencesStore> store);
    static std::shared_ptr<PreferencesStore> Store();

    static bool SetString(std::string_view key, std::string_view value) {
        return Store()->SetString(key, value);
    }
    static std::string GetString(std::string_view key, std::string_view defaultValue = "") {
        return Store()->GetString(key, defaultValue);
    }
    static bool SetInt(std::string_view key, std::int32_t value) { return Store()->SetInt(key, value); }
    static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) {
        return Store()->GetInt(key, defaultValue);
    }
    static bool SetFloat(std::string_view key, float value) { return Store()->SetFloat(key, value); }
    static float GetFloat(std::string_view key, float defaultValue = 0.0f) {
        return Store()->GetFloat(key, defaultValue);
    }
    static bool HasKey(std::string_view key) { return Store()->HasKey(key); }
    static void DeleteKey(std::string_view key) { Store()->DeleteKey(key); }
    static void DeleteAll() { Store()->DeleteAll(); }
    static void Save() { Store()->Save(); }
};

} // namespace engine
