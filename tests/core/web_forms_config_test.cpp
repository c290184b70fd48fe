// The web forms' configuration asset, the system browser's refusals and the device block.
#include "core/system_information.h"
#include "core/web_forms_config.h"
#include "engine/base/log.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

namespace {

class WebFormsConfigTest : public test_support::HeadlessWorldTest {};

TEST_F(WebFormsConfigTest, TheShippedAssetNamesEveryAddressAndField) {
    const core::WebFormsConfig config = core::WebFormsConfig::Load();
    // A member that is absent or of the wrong type is left empty by the loader, so an empty string
    // here means the asset lacks that entry. A new string member of the config has to be added to
    // this list to be covered.
    for (const std::string* value :
         {&config.feedbackPostUrl, &config.feedbackField, &config.feedbackFormUrl, &config.reportPostUrl,
          &config.reportFields.reporterPlatformId, &config.reportFields.reporterName,
          &config.reportFields.reportedPlatformId, &config.reportFields.reportedName,
          &config.reportFields.reason, &config.reportFields.details, &config.links.desktopStore,
          &config.links.phoneStore, &config.links.community, &config.links.support, &config.links.news,
          &config.links.otherGame}) {
        EXPECT_FALSE(value->empty());
    }
    // The shipped posts go to the test game server's form receiver.
    EXPECT_EQ(config.feedbackPostUrl.rfind("http://127.0.0.1:23457/", 0), 0u);
    EXPECT_EQ(config.reportPostUrl.rfind("http://127.0.0.1:23457/", 0), 0u);
}

TEST_F(WebFormsConfigTest, ABadMemberKeepsItsDefaultAndTheOthersRead) {
    engine::LogCapture log;
    // Two members have the wrong type, a number and a list where text is expected. Each keeps its
    // empty default and logs one error, while its neighbours "f" and "r" are still read, even
    // inside the same nested object.
    const auto config = core::WebFormsConfig::FromJson(
        R"({"feedbackPostUrl": 7, "feedbackField": "f", "reportFields": {"reason": "r", "details": []}})");
    EXPECT_EQ(config.feedbackPostUrl, "");
    EXPECT_EQ(config.feedbackField, "f");
    EXPECT_EQ(config.reportFields.reason, "r");
    EXPECT_EQ(config.reportFields.details, "");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
    // Text that cannot be parsed gives a config of defaults and does not throw. This comes after
    // the error count above, so anything it logs cannot change that count.
    EXPECT_EQ(core::WebFormsConfig::FromJson("not json").feedbackField, "");
}

TEST_F(WebFormsConfigTest, TheBrowserOpensOnlyWebPagesAndLogsEach) {
    engine::LogCapture log;
    // Opened() is a static list that may already hold entries from elsewhere in the process, so
    // the test compares with its size at the start.
    const std::size_t before = core::SystemBrowser::Opened().size();
    EXPECT_TRUE(core::SystemBrowser::OpenURL("https://example.com/a"));
    // Refused inputs are a local file, a script address, a text shaped like a command-line option,
    // and the empty text.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "--help", ""}) {
        EXPECT_FALSE(core::SystemBrowser::OpenURL(refused)) << refused;
    }
    // Five calls were made but just one entry was added, so refused addresses leave no trace in
    // the list.
    ASSERT_EQ(core::SystemBrowser::Opened().size(), before + 1);
    EXPECT_EQ(core::SystemBrowser::Opened().back(), "https://example.com/a");
    EXPECT_TRUE(log.Contains("Opening https://example.com/a"));
}

TEST(DeviceInformationBlockTest, ListsEveryValueInItsPlace) {
    // Members left unset show their defaults in the block: "unknown" for the graphics device and
    // its version, 0 for sizes and False for flags.
    core::SystemInformation info;
    info.deviceModel = "Box";
    info.deviceType = "Desktop";
    info.operatingSystem = "Linux 6.1 x86_64";
    info.systemMemoryMB = 16000;
    info.processorCount = 8;
    info.processorType = "Cpu X";
    info.platform = "Linux";
    info.screenWidth = 1920;
    info.screenHeight = 1080;
    info.screenDpi = 96.5f;
    info.supportsShadows = true;
    // The whole text is compared, so label order and spacing count. Labels up to the shadow line
    // are followed directly by their value, while those from the platform line on have a space in
    // between. Flags are written as True and False.
    EXPECT_EQ(
        core::DeviceInformationBlock(info, "1.2.3.4"),
        "version=1.2.3.4\nSYSTEM INFO\n[system info]Box\n[type]Desktop\n[os version]Linux 6.1 x86_64"
        "\n[system memory size]16000\n[graphic device name]unknown (version unknown)\n[graphic memory size]0"
        "\n[graphic max texSize]0\n[graphic shader level]0\n[support compute shader]False\n[support "
        "gyro]False"
        "\n[support accelero]False\n[processor count]8\n[processor type]Cpu X\n[support 3d texture]False"
        "\n[support shadow]True\n[platform] Linux\n[screen size] 1920 x 1080\n[screen pixel density dpi] 96.5"
        "\n[input:touch support] False\n[input:multi touch enabled] False");
    // The machine's own source fills what it can learn and leaves the rest unknown.
    const core::SystemInformation machine = core::MachineSystemInformation().Read();
    // These values differ from one machine to the next, so the test asks only that they were
    // found.
    EXPECT_GT(machine.processorCount, 0);
    EXPECT_GT(machine.systemMemoryMB, 0);
    EXPECT_EQ(machine.graphicsDeviceName, "unknown");
}

} // namespace
