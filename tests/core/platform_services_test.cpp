// The desktop stand-ins of the phone and store services: the configuration that picks them, the
// microphone permission, the social login's results and the store's friends.
#include "core/data_asset_json.h"
#include "core/platform_services.h"
#include "engine/assets/resources.h"
#include "engine/base/log.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"
#include "tests/support/platform_doubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using core::FacebookManager;
using core::ISocialLoginSdk;
using core::PlatformServicesConfig;
using test_support::ScriptedLoginSdk;

// Provider names are checked against a known set, so a misspelt provider fails on reading instead
// of quietly running with no service. The shipped record keeps the adverts local and the login
// off.
TEST(PlatformServicesConfigTest, ReadsTheShippedFileAndRefusesUnknownProviders) {
    engine::Resources::SetDataDirectory(test_support::DataDir());
    const PlatformServicesConfig shipped = PlatformServicesConfig::Load();
    EXPECT_EQ(shipped.advertProvider, "local");
    EXPECT_TRUE(shipped.testMode);
    EXPECT_EQ(shipped.androidAdUnitId, "Rewarded_Android");
    EXPECT_EQ(shipped.iOSAdUnitId, "Rewarded_iOS");
    EXPECT_EQ(shipped.loginProvider, "none");
    EXPECT_FALSE(shipped.androidGameId.empty());

    // A partial record is enough: the four members given here replace the defaults, while the
    // Android advert unit is left out and keeps its default.
    const PlatformServicesConfig chosen = PlatformServicesConfig::FromJson(
        R"({"advertProvider": "none", "testMode": false, "loginProvider": "localTest", "androidGameId": "g"})");
    EXPECT_EQ(chosen.advertProvider, "none");
    EXPECT_FALSE(chosen.testMode);
    EXPECT_EQ(chosen.loginProvider, "localTest");
    EXPECT_EQ(chosen.androidGameId, "g");
    EXPECT_EQ(chosen.androidAdUnitId, "Rewarded_Android") << "absent members keep their defaults";

    // The refused inputs cover an unknown provider name, a number where a name belongs, a string
    // where a boolean belongs, and a top level that is an array instead of an object.
    for (const char* bad :
         {R"({"advertProvider": "network"})", R"({"loginProvider": 3})", R"({"testMode": "yes"})", "[1]"}) {
        EXPECT_THROW(PlatformServicesConfig::FromJson(bad), std::exception) << bad;
    }
}

TEST(MicrophonePermissionTest, OnlyAPlatformWithoutThePermissionIsAskedForTheMicrophone) {
    // The desktop platform: granted, nothing to ask (nothing observable either, so only no crash).
    core::MicrophonePermission::Request(core::MicrophonePermission::kRecordAudio);

    // Declared outside the inner block so that its records can still be read after the scope has
    // put the desktop platform back.
    test_support::NotGrantedPermissions phone;
    {
        test_support::ScopedPermissionPlatform scope(&phone);
        core::MicrophonePermission::Request("voice");
    }
    EXPECT_EQ(phone.asked, std::vector<std::string>{"voice"});
    // The platform is asked about the name that was passed in, "voice", but the request that
    // follows names Android's own microphone permission.
    EXPECT_EQ(phone.requested, std::vector<std::string>{"android.permission.RECORD_AUDIO"});
    // Out of the scope the desktop answers again.
    core::MicrophonePermission::Request("voice");
    // The count is still one, so the last request went to the desktop platform and did not reach
    // the phone double.
    EXPECT_EQ(phone.requested.size(), 1u);
}

class FacebookManagerTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override { engine::Resources::SetDataDirectory(test_support::DataDir()); }

    // Returns a handle and not a raw pointer because the manager may remove itself while waking;
    // the handle then tests false where a pointer would dangle. A null SDK leaves the choice of
    // login to the configuration.
    engine::Handle<FacebookManager> Make(std::shared_ptr<ISocialLoginSdk> sdk) {
        // Woken only once the SDK is in place, as a scene's wiring would have it.
        engine::GameObject* object = engine::GameObject::Create("Global");
        object->SetActive(false);
        auto* manager = object->AddComponent<FacebookManager>();
        manager->sdk = std::move(sdk);
        // Taken before activation, while the component is certain to exist.
        engine::Handle<FacebookManager> handle(manager);
        object->SetActive(true);
        world.Step();
        return handle;
    }
    engine::LogCapture logs;
};

TEST_F(FacebookManagerTest, OffPhonesWithoutTheTestLoginTheManagerRemovesItself) {
    engine::Handle<FacebookManager> manager = Make(nullptr);
    // Make has already stepped one frame; this further frame lets the removal finish before the
    // handle is tested.
    world.Step();
    EXPECT_FALSE(manager);
    EXPECT_EQ(core::GameServices<core::ISocialLoginService>::Get(), nullptr);
}

TEST_F(FacebookManagerTest, TheConfiguredLocalTestLoginLinksWithItsFixedTokenAndNothingElse) {
    const auto folder = test_support::PrivateTempPath("platform_services_data");
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the manager reads it.
    std::ofstream(folder / "PlatformServices.json") << R"({"loginProvider": "localTest"})";
    engine::Resources::SetDataDirectory(folder.string());
    engine::Handle<FacebookManager> manager = Make(nullptr);
    // The configuration is read while the manager wakes inside Make, so the folder can be switched
    // back and deleted only after that call.
    engine::Resources::SetDataDirectory(test_support::DataDir());
    std::filesystem::remove_all(folder);

    ASSERT_TRUE(manager);
    auto* login = core::GameServices<core::ISocialLoginService>::Get();
    // The manager registers itself as the login service, so callers reach it through the registry
    // without knowing its type.
    ASSERT_EQ(login, manager.Get());
    EXPECT_TRUE(logs.Contains("OnInitCompleteCalled IsLoggedIn='False' IsInitialized='True'"));
    EXPECT_FALSE(login->IsLoggedIn());
    EXPECT_EQ(login->AccessToken(), std::nullopt);
    // Collecting the results in a list shows a callback that runs twice as well as one that does
    // not run at all.
    std::vector<std::optional<std::string>> results;
    login->Login([&](const std::optional<std::string>& token) { results.push_back(token); });
    // No frame is stepped after Login, so the local login has to answer before the call returns.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::string(core::LocalTestLoginSdk::kTestToken));
    EXPECT_TRUE(logs.Contains("Success Response:"));
    login->Logout();
    EXPECT_FALSE(login->IsLoggedIn());
    EXPECT_EQ(login->AccessToken(), std::nullopt);
}

TEST_F(FacebookManagerTest, EveryLoginResultIsLoggedAndEndsInExactlyOneCallWithTheTokenOrNone) {
    using Result = ISocialLoginSdk::LoginResult;
    // One scripted SDK answer. An absent result stands for the SDK reporting null, and tokenAfter
    // is both the token the SDK holds afterwards and the one the callback must receive.
    struct Row {
        const char* name;
        std::optional<Result> result;
        std::optional<std::string> tokenAfter;
        std::string log;
    };
    // The result's fields are the error text, the cancelled flag and the raw response. The error
    // row also carries the raw text "{}", so the error must be tested before the response. The
    // success row has to stay last, because the checks after the loop rely on its token.
    const Row rows[] = {
        {"no result", std::nullopt, std::nullopt, "result is null"},
        {"error", Result{"denied", false, "{}"}, std::nullopt, "Error Response:\ndenied"},
        {"cancelled", Result{"", true, "{\"cancelled\":true}"}, std::nullopt,
         "Cancelled Response:\n{\"cancelled\":true}"},
        {"empty", Result{"", false, ""}, std::nullopt, "Empty Response"},
        {"success", Result{"", false, "{\"token\":1}"}, std::string("abc"), "Success Response:"},
    };
    auto sdk = std::make_shared<ScriptedLoginSdk>();
    FacebookManager* manager = Make(sdk).Get();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(sdk->initialized);
    EXPECT_TRUE(sdk->autoLogDisabled);
    EXPECT_TRUE(logs.Contains("OnInitCompleteCalled IsLoggedIn='False' IsInitialized='True'"));
    sdk->onHideGame(false);
    EXPECT_TRUE(logs.Contains("Is game shown: False"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so a message from an earlier result cannot satisfy this row's
        // check.
        logs.Clear();
        sdk->nextResult = row.result;
        sdk->tokenAfterLogin = row.tokenAfter;
        std::vector<std::optional<std::string>> calls;
        manager->Login([&](const std::optional<std::string>& token) { calls.push_back(token); });
        EXPECT_TRUE(logs.Contains(row.log));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], row.tokenAfter);
        EXPECT_TRUE(sdk->askedPermissions.empty());
    }
    EXPECT_TRUE(manager->IsLoggedIn());
    EXPECT_EQ(manager->GetToken(), std::string("abc"));
}

TEST(FriendsHelperTest, WithoutAStoreClientNobodyIsAFriendAndTheOverlayIsLoggedAsMissing) {
    test_support::HeadlessWorld world;
    engine::LogCapture logs;
    // Asked before any store component exists: the static helper has to answer no even with no
    // friends service to ask.
    EXPECT_FALSE(core::FriendsHelper::IsFriend(76561190000000001ull));
    engine::GameObject* object = engine::GameObject::Create("Global");
    object->AddComponent<core::SteamManager>();
    object->AddComponent<core::SteamInventoryManager>();
    // The friends service is looked up only after this frame, which gives the new components their
    // chance to start and register.
    world.Step();
    auto* friends = core::GameServices<core::IStoreFriendsService>::Get();
    ASSERT_NE(friends, nullptr);
    EXPECT_FALSE(friends->IsFriend(42));
    friends->OpenAddFriendOverlay(76561190000000001ull);
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning,
                              "The store's add-friend overlay is not available in this build (user "
                              "76561190000000001)"));
    EXPECT_NE(core::SteamInventoryManager::Instance(), nullptr);
    engine::Object::DestroyImmediate(object);
    // No frame is stepped after the destruction, so the service must be unregistered as part of
    // it; otherwise the registry would keep a pointer to a dead component.
    EXPECT_EQ(core::GameServices<core::IStoreFriendsService>::Get(), nullptr);
    world.runtime().Shutdown();
}

} // namespace
