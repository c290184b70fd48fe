// A data asset that nests a value very deep where a number or name belongs must be refused with the
// readers' own error, naming only the value's kind, instead of overflowing the stack while the error
// text is written.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_constants.h"
#include "core/items.h"
#include "engine/base/log.h"

namespace {

// Deep enough to exhaust an ordinary thread stack when written out recursively.
std::string DeepArray() {
    constexpr std::size_t depth = 200000;
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string ReplaceOnce(std::string text, std::string_view what, std::string_view with) {
    const auto at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

std::string SharedAssetWithDeepProperty() {
    std::ifstream in(std::string(GAME_SOURCE_DIR) + "/data/ServerClientSharedData.json", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(text.empty());
    return ReplaceOnce(text, "\"CanOpenVent\"", DeepArray());
}

struct NestingCase {
    const char* name;
    std::function<void()> read;
    const char* error;
};

// Rows that carry the deep value are skipped with one log line naming only its kind.
TEST(DataAssetNestingTest, DeepValueInARowIsLoggedByKind) {
    const std::string deep = DeepArray();
    const NestingCase cases[] = {
        {"item id", [&] { core::ItemsDatabase::FromJson(R"({"Items":[{"Id":)" + deep + "}]}"); },
         "Couldn't read data asset Data/ItemsData: item 0 skipped: invalid item Id: array"},
        {"item property",
         [&] { core::ItemsDatabase::FromJson(R"({"Items":[{"Id":1,"Properties":[)" + deep + "]}]}"); },
         "Couldn't read data asset Data/ItemsData: item 0 skipped: invalid item property: array"},
        {"useable type",
         [&] { core::ItemsDatabase::FromJson(R"({"Items":[],"UseablesTypes":{"4":)" + deep + "}}"); },
         "Couldn't read data asset Data/ItemsData: use kind 4 skipped: invalid useable type: array"},
        {"map",
         [&] {
             core::CraftingData::FromJson(
                 R"({"DefaultCraftTime":1,"craftables":[{"Ingredients":[1],"Product":2,)"
                 R"("DisplayInMaps":[)" +
                 deep + "]}]}");
         },
         "Couldn't read data asset Data/CraftablesData: recipe 0 skipped: invalid map: array"},
    };
    for (const auto& c : cases) {
        engine::LogCapture log;
        c.read();
        EXPECT_EQ(log.Texts(engine::LogLevel::Error), std::vector<std::string>{c.error}) << c.name;
    }
}

TEST(DataAssetNestingTest, DeepValueIsRefusedByKind) {
    const std::string deep = DeepArray();
    const NestingCase cases[] = {
        {"craft time",
         [&] { core::CraftingData::FromJson(R"({"DefaultCraftTime":)" + deep + R"(,"craftables":[]})"); },
         "invalid DefaultCraftTime: array"},
        {"interaction property", [&] { core::GameConstants::FromJson(SharedAssetWithDeepProperty()); },
         "invalid item property: array"},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const core::ItemDataError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
    }
}

} // namespace
