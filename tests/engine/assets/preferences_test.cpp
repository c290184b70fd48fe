/*
 * Exercises PreferencesStore, and the static Preferences facade over it, against real files in a
 * temporary folder made for each test. Many tests write through one store and read through another
 * on the same folder, so that a value counts only once it has reached the file. A store that
 * cannot use its file is expected to log one error, report IsPersistent() as false and go on in
 * memory. The umask is process-wide and put back by the fixture; the environment variables are put
 * back by the test that changes them.
 */
#include "engine/assets/preferences.h"
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;
using engine::PreferencesStore;

// A fresh folder per test; suites run test cases in parallel processes.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "prefs-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // pattern holds the real folder name only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // A fixed starting mask makes modes comparable whatever the calling shell had set. Under
        // 022 a file created with 0666 would come out as 0644, so an owner-only result cannot be
        // the mask's doing.
        previousUmask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(previousUmask_);
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Masking with 07777 drops the file type bits, so a regular file's 0100600 compares as 0600.
    // If stat fails, the expectation is recorded and the zeroed struct makes the result 0.
    static mode_t Mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    fs::path root_;
    mode_t previousUmask_ = 0;
};

TEST_F(PreferencesTest, ValuesOfEveryTypeSurviveAReopen) {
    const float fraction = 0.1f;
    {
        // The inner scope destroys this store before the folder is opened again, so what the
        // second store returns has to come from the file.
        PreferencesStore store(root_);
        ASSERT_TRUE(store.IsPersistent());
        store.SetString("Name", "Inmate 42");
        store.SetInt("PREFER_ROLE", 2);
        store.SetInt("min", std::numeric_limits<std::int32_t>::min());
        store.SetInt("max", std::numeric_limits<std::int32_t>::max());
        store.SetFloat("volume", fraction);
        store.SetFloat("negative", -1234.5f);
        store.SetString("empty", "");
    }
    PreferencesStore reopened(root_);
    EXPECT_EQ(reopened.GetString("Name"), "Inmate 42");
    EXPECT_EQ(reopened.GetInt("PREFER_ROLE"), 2);
    EXPECT_EQ(reopened.GetInt("min"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(reopened.GetInt("max"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(reopened.GetFloat("volume"), fraction); // exact: no decimal round trip
    EXPECT_EQ(reopened.GetFloat("negative"), -1234.5f);
    // An empty string is a stored value and not an absent key. The non-empty default on the next
    // line tells the two apart.
    EXPECT_TRUE(reopened.HasKey("empty"));
    EXPECT_EQ(reopened.GetString("empty", "default"), "");
}

TEST_F(PreferencesTest, EveryWriteIsVisibleToASecondStoreWithoutSave) {
    PreferencesStore writer(root_);
    // Two stores of the same process may have the folder open at once; a store in another process
    // is refused, as AFileInUseByAnotherProgramIsRefused shows.
    PreferencesStore reader(root_);

    writer.SetString("AGJMBXWIEDQNOA", "token-1");
    // The reader was opened before this write, so a store that loaded its values once at opening
    // would miss it.
    EXPECT_EQ(reader.GetString("AGJMBXWIEDQNOA"), "token-1");
    writer.SetString("AGJMBXWIEDQNOA", "token-2");
    EXPECT_EQ(reader.GetString("AGJMBXWIEDQNOA"), "token-2");
    writer.SetInt("FJWIAFJANHUBFNSIJX", 1);
    EXPECT_EQ(reader.GetInt("FJWIAFJANHUBFNSIJX"), 1);

    writer.DeleteKey("AGJMBXWIEDQNOA");
    EXPECT_FALSE(reader.HasKey("AGJMBXWIEDQNOA"));
    EXPECT_TRUE(reader.HasKey("FJWIAFJANHUBFNSIJX"));

    // Changes travel both ways: here the reader deletes and the writer has to notice.
    reader.DeleteAll();
    EXPECT_FALSE(writer.HasKey("FJWIAFJANHUBFNSIJX"));
}

TEST_F(PreferencesTest, FolderAndFileAreOwnerOnlyWhateverTheUmask) {
    // Folders made with a plain 0777 would end up 0755 under the first mask and 0777 under the
    // second. Getting 0700 under both shows that the mode does not depend on the mask.
    for (mode_t mask : {mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        // to_string prints the mask in decimal, so 022 gives "umask18" and 0 gives "umask0". Each
        // pass thus starts from a path that does not exist yet, and the store has to create all
        // its levels.
        fs::path folder = root_ / ("umask" + std::to_string(mask)) / "config" / "prison-client";
        PreferencesStore store(folder);
        ASSERT_TRUE(store.IsPersistent());
        store.SetString("k", "v");
        EXPECT_EQ(store.FilePath(), folder / "preferences.sqlite3");
        EXPECT_EQ(Mode(folder), 0700u);
        EXPECT_EQ(Mode(folder.parent_path()), 0700u); // created on the way
        EXPECT_EQ(Mode(folder / "preferences.sqlite3"), 0600u);
    }
}

TEST_F(PreferencesTest, AnExistingReadableFileIsNarrowedToOwnerOnly) {
    { PreferencesStore store(root_); }
    fs::path file = root_ / "preferences.sqlite3";
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    // Opening alone has to narrow the mode, as no value is written after this.
    PreferencesStore reopened(root_);
    EXPECT_TRUE(reopened.IsPersistent());
    EXPECT_EQ(Mode(file), 0600u);
}

TEST_F(PreferencesTest, ReadingAsAnotherTypeGivesTheDefault) {
    PreferencesStore store(root_);
    // The text looks like a number on purpose: GetInt must return the default -1 and not parse it
    // to 5.
    store.SetString("text", "5");
    store.SetInt("int", 7);
    store.SetFloat("float", 2.5f);

    EXPECT_EQ(store.GetInt("text", -1), -1);
    EXPECT_EQ(store.GetFloat("text", -1.0f), -1.0f);
    EXPECT_EQ(store.GetString("int", "d"), "d");
    // Numbers are not converted either: 7 is not widened to 7.0f, and below 2.5f is not cut to 2.
    EXPECT_EQ(store.GetFloat("int", -1.0f), -1.0f);
    EXPECT_EQ(store.GetString("float", "d"), "d");
    EXPECT_EQ(store.GetInt("float", -1), -1);
    EXPECT_EQ(store.GetInt("absent", 9), 9);

    // Writing another type replaces the value and its type.
    store.SetString("int", "seven");
    // A leftover integer under the same key would show here as 7.
    EXPECT_EQ(store.GetInt("int", -1), -1);
    EXPECT_EQ(store.GetString("int"), "seven");
}

TEST_F(PreferencesTest, KeysAndValuesAreStoredVerbatim) {
    // These strings would upset a store that pastes text into its statements, matches keys by
    // pattern or cuts strings at a NUL. The "nul" value passes its length of 3, because a string
    // built from the bare literal would end after "a".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"quote'key", "it's"},
        {"double\"quote", "say \"hi\""},
        {"'; DROP TABLE preferences; --", "x'); DELETE FROM preferences; --"},
        {"a%", "100%"},
        {"a_", "under_score"},
        {"", "empty key"},
        {"unicode \xc3\xa9\xe2\x82\xac", "\xd8\xb3\xd8\xac\xd9\x8a\xd9\x86"},
        {"nul", std::string("a\0b", 3)},
        {"json", R"({"days":3,"name":"O'Neil"})"},
    };
    {
        PreferencesStore store(root_);
        // As SQL LIKE patterns both "a%" and "a_" would match this key, so it is the neighbour
        // that a sloppy lookup or delete would hit.
        store.SetString("ab", "plain");
        for (const auto& [key, value] : cases) {
            store.SetString(key, value);
        }
        // Pattern characters in a key must not reach other keys.
        store.DeleteKey("a%");
        EXPECT_TRUE(store.HasKey("ab"));
        // The deleted key goes back in because the loop after reopening expects all the cases.
        store.SetString("a%", "100%");
    }
    PreferencesStore reopened(root_);
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(reopened.GetString(key, "missing"), value);
    }
    EXPECT_EQ(reopened.GetString("ab"), "plain");
    // "a" was never stored, but it begins several stored keys, so a prefix match would wrongly
    // find it.
    EXPECT_FALSE(reopened.HasKey("a"));
}

TEST_F(PreferencesTest, DeleteKeyAndDeleteAll) {
    PreferencesStore store(root_);
    store.SetInt("one", 1);
    store.SetInt("two", 2);
    store.DeleteKey("one");
    // Deleting an absent key must do nothing and leave the other keys in place.
    store.DeleteKey("never-there");
    EXPECT_FALSE(store.HasKey("one"));
    EXPECT_EQ(store.GetInt("one", -1), -1);
    EXPECT_TRUE(store.HasKey("two"));
    store.DeleteAll();
    EXPECT_FALSE(store.HasKey("two"));
    store.SetInt("three", 3); // still usable afterwards
    EXPECT_EQ(store.GetInt("three"), 3);
}

TEST_F(PreferencesTest, UnusableFileFallsBackToMemoryAndLeavesTheFileAlone) {
    struct Case {
        const char* name;
        bool fileIsGarbage; // else the folder path is a plain file
    };
    for (const Case& c : {Case{"corrupt file", true}, Case{"folder is a file", false}}) {
        SCOPED_TRACE(c.name);
        fs::path folder = root_ / c.name;
        // The junk goes into the database file itself in the first case. In the second it sits
        // where the folder should be, so the folder cannot be created.
        fs::path garbage = c.fileIsGarbage ? folder / "preferences.sqlite3" : folder;
        fs::create_directories(garbage.parent_path());
        const std::string junk(4096, 'j');
        // The temporary stream is closed at the end of this statement, so the junk is on disk
        // before the store opens.
        std::ofstream(garbage, std::ios::binary) << junk;

        // The capture has to exist before the store, because the error is logged while the store
        // is being constructed.
        engine::LogCapture capture;
        PreferencesStore store(folder);
        EXPECT_TRUE(capture.ContainsPart("Preferences store could not be opened at"));
        EXPECT_EQ(capture.Count(engine::LogLevel::Error), 1u);
        EXPECT_FALSE(store.IsPersistent());

        store.SetInt("kept", 5);
        EXPECT_EQ(store.GetInt("kept"), 5);

        std::ifstream in(garbage, std::ios::binary);
        std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Comparing all 4096 bytes shows that the file was neither truncated, replaced nor
        // appended to.
        EXPECT_EQ(content, junk);
    }
}

// Another program holding the file (a second client on the same --prefs folder): refused with one line,
// the values kept in memory, the file untouched; once that program ends the file is usable again.
TEST_F(PreferencesTest, AFileInUseByAnotherProgramIsRefused) {
    {
        // Leaves a known value to look for at the end. The store is closed before the fork, so the
        // child inherits no open one.
        PreferencesStore first(root_);
        first.SetString("AGJMBXWIEDQNOA", "token-of-the-first");
    }
    // Two pipes fix the order: the child writes to ready once it has opened its store, then blocks
    // on release until the parent has finished its checks.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other program: a store of its own on the folder, held until the parent lets go.
        PreferencesStore other(root_);
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome travels as a byte.
        const char byte = other.IsPersistent() ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        // This blocking read keeps the child's store open. The _exit after it skips destructors
        // and the fixture's TearDown, which would otherwise delete the folder the parent is still
        // using.
        char ignored = 0;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    {
        engine::LogCapture capture;
        PreferencesStore second(root_);
        EXPECT_FALSE(second.IsPersistent());
        EXPECT_EQ(capture.Count(engine::LogLevel::Error), 1u);
        EXPECT_TRUE(capture.ContainsPart("is in use by another running program"));
        // The fallback starts empty; it does not show values from the file it was refused.
        EXPECT_EQ(second.GetString("AGJMBXWIEDQNOA", "none"), "none");
        EXPECT_TRUE(second.SetString("AGJMBXWIEDQNOA", "token-of-the-second")) << "kept for this run";
        EXPECT_EQ(second.GetString("AGJMBXWIEDQNOA"), "token-of-the-second");
    }
    (void)!::write(release[1], "x", 1);
    int status = 0;
    // The child must be gone before the next store opens, or the file could still be in use.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
    PreferencesStore after(root_);
    EXPECT_TRUE(after.IsPersistent());
    // The second store's token stayed in its memory, so the first one is still in the file.
    EXPECT_EQ(after.GetString("AGJMBXWIEDQNOA"), "token-of-the-first");
}

// A file or folder the user cannot write: found out at open (one line), not at the first lost value.
TEST_F(PreferencesTest, AStoreThatCannotBeWrittenFallsBackToMemoryAtOpen) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    { PreferencesStore store(root_); }
    const fs::path file = root_ / "preferences.sqlite3";
    // Each mode is undone at the end of its pass. So the second case meets a writable file in a
    // folder that refuses new entries, and TearDown can delete the contents again.
    for (const auto& [what, path, mode] : {std::tuple{"read-only file", file, mode_t{0400}},
                                           std::tuple{"read-only folder", root_, mode_t{0500}}}) {
        SCOPED_TRACE(what);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        engine::LogCapture capture;
        PreferencesStore store(root_);
        EXPECT_FALSE(store.IsPersistent());
        EXPECT_EQ(capture.Count(engine::LogLevel::Error), 1u);
        ::chmod(path.c_str(), path == root_ ? 0700 : 0600);
    }
}

TEST_F(PreferencesTest, ConcurrentWritersLoseNothing) {
    PreferencesStore store(root_);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The store is shared by reference, but t is copied, since the loop changes it while the
        // thread runs.
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 50; ++i) {
                store.SetInt("t" + std::to_string(t) + "." + std::to_string(i), i);
                // Mixes reads into the writes. The result is not checked, because thread 0 may not
                // have stored this key yet.
                store.GetInt("t0.0");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    PreferencesStore reopened(root_);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 50; ++i) {
            // The default of -1 is never written, so a lost value cannot pass for a stored 0. In
            // all 4 x 50 = 200 keys are checked.
            ASSERT_EQ(reopened.GetInt("t" + std::to_string(t) + "." + std::to_string(i), -1), i);
        }
    }
}

TEST_F(PreferencesTest, FacadeWritesThroughToTheChosenFolder) {
    engine::Preferences::UseFolder(root_);
    engine::Preferences::SetString("Name", "Ada");
    engine::Preferences::SetFloat("sensitivity", 0.75f);
    engine::Preferences::Save();

    // Reads the folder with a separate store, so the values must have reached the file and not
    // just the facade.
    PreferencesStore other(root_);
    EXPECT_EQ(other.GetString("Name"), "Ada");
    EXPECT_EQ(other.GetFloat("sensitivity"), 0.75f);

    // A store built without a folder starts empty. Installing it also detaches the process-wide
    // facade from the folder that TearDown is about to delete.
    engine::Preferences::SetStore(std::make_shared<PreferencesStore>());
    EXPECT_FALSE(engine::Preferences::HasKey("Name"));
}

TEST_F(PreferencesTest, DefaultFolderFollowsTheConfigHome) {
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // The values are copied because setenv may invalidate what getenv returned. Later the old
    // pointers serve only as a null test, so that a variable that was unset is unset again and not
    // left empty.
    std::string savedConfig = oldConfig ? oldConfig : "";
    std::string savedHome = oldHome ? oldHome : "";

    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(PreferencesStore::DefaultFolder(), fs::path("/cfg/prison-client"));
    ::unsetenv("XDG_CONFIG_HOME");
    // The answer changes with the environment between calls, so DefaultFolder must not remember
    // its first result.
    EXPECT_EQ(PreferencesStore::DefaultFolder(), fs::path("/home/someone/.config/prison-client"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored, as the convention says
    EXPECT_EQ(PreferencesStore::DefaultFolder(), fs::path("/home/someone/.config/prison-client"));

    oldConfig ? ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
}

} // namespace
