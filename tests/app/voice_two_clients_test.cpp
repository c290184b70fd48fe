// Voice between built clients in windows, with SDL's disk audio driver standing in for the sound
// devices: client A's microphone reads a file holding a 440 Hz tone, the test game server of this
// process relays A's voice to the lobby, and the output files of the listeners show what they heard.
#include "core/local_save_storage.h"
#include "engine/assets/preferences.h"
#include "server_client/orvane_network_manager.h"
#include "tests/app/client_process.h"
#include "tests/sdl/x_server.h"
#include "tests/support/headless_world.h"
#include "tests/support/test_game_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using app_tests::ClientProcess;
using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr std::uint8_t kClientVoice = 15;
constexpr double kPi = 3.14159265358979323846;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteSamples(const fs::path& path, const std::vector<float>& samples) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

// An output file of the disk driver (stereo float frames) as one mono track.
std::vector<float> ReadStereoAsMono(const fs::path& path) {
    const std::string bytes = ReadText(path);
    std::vector<float> stereo(bytes.size() / sizeof(float));
    std::memcpy(stereo.data(), bytes.data(), stereo.size() * sizeof(float));
    std::vector<float> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    }
    return mono;
}

struct Window {
    double rms = 0.0;
    double toneShare = 0.0; // of the window's energy, the part at 440 Hz
};

// 100 ms windows: their loudness and how much of it is the 440 Hz tone (Goertzel).
std::vector<Window> Analyse(const std::vector<float>& samples) {
    constexpr std::size_t kWindow = kRate / 10;
    std::vector<Window> windows;
    const double coefficient = 2.0 * std::cos(2.0 * kPi * 440.0 / kRate);
    for (std::size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
        double s1 = 0.0;
        double s2 = 0.0;
        double energy = 0.0;
        for (std::size_t i = start; i < start + kWindow; ++i) {
            const double s0 = samples[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
            energy += static_cast<double>(samples[i]) * samples[i];
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        Window w;
        w.rms = std::sqrt(energy / kWindow);
        // A pure tone of the window's energy gives power = energy * N / 2.
        w.toneShare = energy > 0.0 ? power / (energy * kWindow / 2.0) : 0.0;
        windows.push_back(w);
    }
    return windows;
}

class VoiceTwoClientsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_support::PrivateTempPath("voice_two_clients");
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    bool StartServer() {
        address_ = app_tests::StartOnPrivateLoopback(server_, "127.92.");
        return !address_.empty();
    }

    // A store whose settings speak by voice activation, with every sound but voice at 0.
    fs::path Prefs(const std::string& name, int voiceVolume) {
        const fs::path folder = root_ / name;
        nlohmann::json settings =
            nlohmann::json::parse(ReadText(fs::path(test_support::DataDir()) / "DefaultPCSettingsData.json"));
        settings["VoiceChatSpeakingMode"] = 1;
        settings["ShowGuidePopups"] = false;
        settings["Volumes"] = {
            {"Master", 100}, {"Effects", 0}, {"Music", 0}, {"UI", 0}, {"VoiceChat", voiceVolume},
            {"Ambience", 0}};
        engine::PreferencesStore store(folder);
        store.SetString(core::LocalSaveStorage::SettingsKey, settings.dump());
        return folder;
    }

    std::unique_ptr<ClientProcess> Start(const std::string& name, int voiceVolume,
                                         const fs::path& microphone) {
        return std::make_unique<ClientProcess>(
            std::vector<std::string>{"--server", address_, "--prefs", Prefs(name, voiceVolume).string(),
                                     "--data", test_support::DataDir(), "--window", "640x360",
                                     "--quick-play"},
            root_ / (name + ".log"),
            std::map<std::string, std::string>{{"SDL_AUDIODRIVER", "disk"},
                                               {"SDL_DISKAUDIOFILE", (root_ / (name + ".out")).string()},
                                               {"SDL_DISKAUDIOFILEIN", microphone.string()},
                                               {"ASAN_OPTIONS", "detect_leaks=0"}});
    }

    int VoiceMessages() const {
        int count = 0;
        for (const auto& message : server_.ReceivedMessages()) {
            count += message.tag == kClientVoice;
        }
        return count;
    }

    fs::path root_;
    std::string address_;
    test_support::TestGameServer server_{[] {
        test_support::TestGameServer::Options options;
        options.sharedVoiceLobby = true; // no scripted speech: only A speaks
        return options;
    }()};
};

TEST_F(VoiceTwoClientsTest, AToneIntoOneClientsMicrophoneComesOutOfTheOthersAndNotAtVoiceVolumeZero) {
    sdl_test::XServer& x = sdl_test::XServer::Shared();
    if (!x.available()) {
        GTEST_SKIP() << "No X server for the windows: " << x.reason();
    }
    ASSERT_TRUE(StartServer()) << "no loopback address with a free game server port";
    // Longer than any wait below: the capture file starts when the microphone opens.
    std::vector<float> tone(static_cast<std::size_t>(kRate) * 60);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = 0.3f * static_cast<float>(std::sin(2.0 * kPi * 440.0 * static_cast<double>(i) / kRate));
    }
    WriteSamples(root_ / "tone.raw", tone);
    WriteSamples(root_ / "silence.raw", std::vector<float>(tone.size(), 0.0f));

    auto speaker = Start("a", 100, root_ / "tone.raw");
    auto listener = Start("b", 100, root_ / "silence.raw");
    auto muted = Start("c", 0, root_ / "silence.raw");
    ASSERT_TRUE(speaker->started() && listener->started() && muted->started());
    // Five seconds of A's voice reached the server (and were relayed to B and C). On a loaded machine a
    // stalled frame of A sends its backlog in a burst, part of which the listeners drop as too fast, so
    // the test asks for much more voice than it needs to hear.
    const bool spoke = server_.WaitFor([&] { return VoiceMessages() >= 250; }, ClientProcess::kPatience);
    // A second more for the last frames to play out of the listeners' buffers.
    std::this_thread::sleep_for(1s);
    for (auto* client : {speaker.get(), listener.get(), muted.get()}) {
        client->Signal(SIGTERM);
    }
    for (auto* client : {speaker.get(), listener.get(), muted.get()}) {
        const auto status = client->Wait();
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
    ASSERT_TRUE(spoke) << VoiceMessages() << " voice messages\n" << ReadText(root_ / "a.log");

    const auto heard = Analyse(ReadStereoAsMono(root_ / "b.out"));
    int toneWindows = 0;
    for (const Window& w : heard) {
        toneWindows += w.rms > 0.01 && w.toneShare > 0.8;
    }
    EXPECT_GE(toneWindows, 5) << "B played half a second of A's tone at least\n" << ReadText(root_ / "b.log");

    const auto silent = Analyse(ReadStereoAsMono(root_ / "c.out"));
    ASSERT_FALSE(silent.empty());
    double loudest = 0.0;
    for (const Window& w : silent) {
        loudest = std::max(loudest, w.rms);
    }
    EXPECT_LT(loudest, 1e-3) << "C, at voice volume 0, played nothing audible";
}

} // namespace
