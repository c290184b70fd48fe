/*
 * Checks how Resources turns a resource name into a file below its data folder, and what it logs
 * when it will not. The fixture builds a small folder, points the static Resources at it and
 * resets that afterwards, because the setting is shared by the whole process. A malformed name is
 * logged as invalid, while a well-formed name without a usable file is logged as not found. The
 * last test does without the fixture and reads a real data folder.
 */
#include "engine/assets/resources.h"
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {
namespace fs = std::filesystem;
using engine::Resources;

// A data folder with a file beside it that no resource name may reach.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "resources-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        data_ = root_ / "data";
        Write(data_ / "ItemsData.json", R"({"items":[]})");
        Write(data_ / "RandomNames.txt", "Ada\nBo\n");
        Write(data_ / "Both.json", "json");
        Write(data_ / "Both.txt", "txt");
        Write(data_ / "scenes" / "LoadGame.json", "scene");
        Write(data_ / "i18n" / "en.json", "{}");
        // The length is given because the data starts with a NUL; the bare literal would give an
        // empty string.
        Write(data_ / "Blob.bytes", std::string("\x00\x01\xff\x00", 4));
        Write(root_ / "secret.json", "secret");
        // Both links lie inside the data folder, but only Alias also points inside it. Leak must
        // be refused for its target, since its name is fine.
        fs::create_symlink(root_ / "secret.json", data_ / "Leak.json");
        fs::create_symlink(data_ / "ItemsData.json", data_ / "Alias.json");
        Resources::SetDataDirectory(data_);
    }
    void TearDown() override {
        // Without the reset, later tests in this process would look in a deleted folder.
        Resources::ResetDataDirectory();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    static void Write(const fs::path& path, const std::string& content) {
        // Creates the parent folders too, so the order of the Write calls does not matter.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    fs::path root_;
    fs::path data_;
};

TEST_F(ResourcesTest, NamesMapBelowTheDataFolder) {
    struct Case {
        const char* name;
        const char* content;
    };
    // Both.json and Both.txt hold their own extension as content, so the text shows which one was
    // picked.
    const Case cases[] = {
        {"Data/ItemsData", R"({"items":[]})"}, // the root prefix
        {"ItemsData", R"({"items":[]})"},      // the same file without it
        {"Data/RandomNames", "Ada\nBo\n"},     // .txt when there is no .json
        {"Data/Both", "json"},                 // .json first
        {"scenes/LoadGame", "scene"},
        {"Data/scenes/LoadGame", "scene"},
        {"i18n/en.json", "{}"},       // written with its extension
        {"Alias", R"({"items":[]})"}, // a link that stays inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = Resources::LoadText(c.name);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.content);
    }
}

TEST_F(ResourcesTest, BytesAreReadExactly) {
    auto bytes = Resources::LoadBytes("Data/Blob");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0x00, 0x01, 0xff, 0x00}));
}

TEST_F(ResourcesTest, MissingResourceIsLoggedByName) {
    engine::LogCapture capture;
    EXPECT_FALSE(Resources::LoadText("Data/CraftablesData").has_value());
    EXPECT_FALSE(Resources::LoadBytes("scenes/Nowhere").has_value());
    // The message carries the name exactly as the caller gave it, with its "Data/" prefix and
    // without a path or extension.
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Resource not found: Data/CraftablesData"));
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Resource not found: scenes/Nowhere"));
}

TEST_F(ResourcesTest, NamesThatLeaveTheDataFolderAreRefused) {
    // Some entries stay inside the folder, such as "./ItemsData", and are refused all the same.
    // "Data//etc/passwd" becomes the absolute "/etc/passwd" once its prefix is removed, and
    // joining an absolute path discards the folder before it. The NUL case is 9 + 1 + 5 = 15
    // characters long; a C call would stop at the NUL and open "ItemsData".
    const std::string names[] = {
        "../secret",
        "Data/../secret",
        "scenes/../../secret",
        "/etc/passwd",
        "Data//etc/passwd",
        (root_ / "secret").string(),
        "./ItemsData",
        "scenes//LoadGame",
        "..\\secret",
        std::string("ItemsData\0.json", 15),
        "",
        "Data/",
        "scenes/",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        engine::LogCapture capture;
        EXPECT_FALSE(Resources::IsValidName(name));
        EXPECT_FALSE(Resources::LoadText(name).has_value());
        EXPECT_FALSE(Resources::LoadBytes(name).has_value());
        EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Invalid resource name: " + name));
    }
}

TEST_F(ResourcesTest, LinkOutOfTheDataFolderIsNotFollowed) {
    engine::LogCapture capture;
    // The name check looks at the text alone, so it accepts this one. The link is caught when the
    // file is looked up.
    EXPECT_TRUE(Resources::IsValidName("Leak"));
    EXPECT_FALSE(Resources::LoadText("Leak").has_value());
    EXPECT_FALSE(Resources::Find("Leak").has_value());
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Resource not found: Leak"));
}

TEST(ResourcesDefault, UsesTheEnvironmentsDataFolderUntilOneIsSet) {
    Resources::ResetDataDirectory();
    // CTest sets it; a suite started by hand gets the same.
    ::setenv("GAME_DATA_DIR", GAME_SOURCE_DIR "/data", 0);
    // The 0 passed to setenv keeps a value that is already set, so the expectation reads back
    // whichever folder is in force.
    const char* env = std::getenv("GAME_DATA_DIR");
    EXPECT_EQ(Resources::DataDirectory(), fs::path(env));

    auto languages = Resources::LoadText("Data/i18n/languages");
    ASSERT_TRUE(languages.has_value());
    auto json = nlohmann::json::parse(*languages);
    ASSERT_TRUE(json.is_array());
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(json[0]["code"], "en");
}

} // namespace
