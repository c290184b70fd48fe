#include "engine/assets/resources.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/platform/time.h"
#include "engine/runtime.h"
#include "engine/sdl/sdl_audio_output.h"
#include "engine/sdl/sdl_backend.h"
#include "engine/world/game_object.h"
#include "tests/sdl/sdl_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sdl_test {
namespace {

float Rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return samples.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

// A runtime whose backend mixes to an SDL device of the disk driver, which writes what it plays to
// a file; the tests also mix directly to read the level of a known moment.
class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = ::testing::TempDir() + "/sdl_audio_" + std::to_string(::getpid()) + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
        engine::SdlWindowOptions options;
        options.offscreen = true;
        options.width = 64;
        options.height = 64;
        backend = engine::SdlBackend::Create(options);
        ASSERT_NE(backend, nullptr);
        if (backend->deviceAudio() == nullptr) {
            GTEST_SKIP() << "SDL's disk audio driver did not open: " << SDL_GetError();
        }
        clock = std::make_shared<engine::ManualClock>(100.0);
        engine::RuntimeOptions ro;
        ro.clock = clock;
        ro.backend = backend;
        runtime = std::make_unique<engine::Runtime>(ro);
        engine::Resources::SetDataDirectory(DataDir());
    }
    void TearDown() override {
        runtime.reset();
        backend.reset();
        std::remove(file.c_str());
        unsetenv("SDL_AUDIODRIVER");
    }
    void Step() {
        clock->Advance(1.0 / 60.0);
        runtime->Step();
    }
    engine::AudioSource* Source(const char* clip, float volume, bool loop) {
        auto* source = engine::GameObject::Create("Source")->AddComponent<engine::AudioSource>();
        source->playOnAwake = false;
        source->clip = {clip, 1.0f};
        source->volume = volume;
        source->loop = loop;
        return source;
    }
    // Mixes `frames` frames now and returns the left channel.
    std::vector<float> Mix(int frames) { return MixStereo(frames).left; }
    struct Stereo {
        std::vector<float> left;
        std::vector<float> right;
    };
    Stereo MixStereo(int frames) {
        std::vector<float> out(static_cast<std::size_t>(frames) * 2, 0.0f);
        backend->deviceAudio()->Mix(out.data(), frames);
        Stereo s;
        for (int i = 0; i < frames; ++i) {
            s.left.push_back(out[static_cast<std::size_t>(i) * 2]);
            s.right.push_back(out[static_cast<std::size_t>(i) * 2 + 1]);
        }
        return s;
    }
    // Keeps the device's own callback from mixing, so what the test mixes by hand follows on from
    // its previous buffer.
    void HoldDevice() { SDL_PauseAudioDevice(backend->deviceAudio()->device(), 1); }
    engine::AudioListener* Listener(engine::Vector3 at, float yaw) {
        auto* listener = engine::GameObject::Create("Listener")->AddComponent<engine::AudioListener>();
        listener->transform()->SetPosition(at);
        listener->transform()->SetRotation(engine::Quaternion::Euler(0.0f, yaw, 0.0f));
        return listener;
    }
    // A looping positioned tone long enough that no loop edge falls into a measured buffer.
    engine::AudioSource* Positioned(engine::Vector3 at, float spatialBlend) {
        engine::AudioSource* source = Source("Drink", 1.0f, true);
        source->spatialBlend = spatialBlend;
        source->transform()->SetPosition(at);
        return source;
    }

    std::string file;
    std::shared_ptr<engine::SdlBackend> backend;
    std::shared_ptr<engine::ManualClock> clock;
    std::unique_ptr<engine::Runtime> runtime;
};

TEST_F(SdlAudioTest, DevicePlaysTheSourceAtItsLevelAndAQuietGroupIsSilent) {
    constexpr float kSineRms = engine::SdlAudioOutput::kToneAmplitude / 1.41421356f;
    engine::AudioSource* source = Source("ButtonPress", 0.5f, true);
    source->Play();
    Step();
    EXPECT_NEAR(Rms(Mix(4800)), 0.5f * kSineRms, 0.01f);

    // Half the speed plays the same tone an octave lower at the same level.
    source->pitch = 0.5f;
    source->Play();
    Step();
    EXPECT_NEAR(Rms(Mix(4800)), 0.5f * kSineRms, 0.01f);

    // What reached the device's file is not silent once the voice plays (the device wrote silence
    // before it).
    SDL_Delay(150);
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<float> block(4800);
    float loudest = 0.0f;
    while (std::fread(block.data(), sizeof(float), block.size(), f) == block.size()) {
        loudest = std::max(loudest, Rms(block));
    }
    std::fclose(f);
    EXPECT_GT(loudest, 0.05f);

    // Effects at -80 dB: a source through it is silent, one through the music group is not.
    engine::AudioMixer& mixer = engine::AudioSystem::Current()->mixer();
    ASSERT_TRUE(mixer.SetFloat("Effects", engine::AudioMixer::kSilentDb));
    source->outputAudioMixerGroup = mixer.FindGroup("Effects");
    source->Play();
    Step();
    Step();
    EXPECT_EQ(Rms(Mix(4800)), 0.0f);
}

TEST_F(SdlAudioTest, AShortClipEnds) {
    engine::AudioSource* shortOne = Source("ButtonPress", 1.0f, false);
    shortOne->Play();
    Step();
    Mix(48000 / 5); // longer than the clip's 0.12 s
    EXPECT_EQ(backend->deviceAudio()->playingVoices(), 0u);
}

// The RMS of an unattenuated centred tone in one channel.
constexpr float kFlat = engine::SdlAudioOutput::kToneAmplitude / 1.41421356f;

TEST_F(SdlAudioTest, PositionedVoicesArePannedToTheListenersSideAndFallWithDistance) {
    struct Case {
        const char* what;
        engine::Vector3 listenerAt;
        float yaw;     // the listener's turn about the up axis, degrees
        bool listener; // false: the listener is disabled after its pose was heard
        engine::Vector3 source;
        float spatialBlend;
        float left; // expected level of each channel, in flat levels
        float right;
    };
    // Two units away is half the level; fully to one side is all of it in that channel at 1.41.
    const Case cases[] = {
        {"right of the listener", {0, 0, 0}, 0, true, {2, 0, 0}, 1.0f, 0.0f, 0.7071f},
        {"left of the listener", {0, 0, 0}, 0, true, {-2, 0, 0}, 1.0f, 0.7071f, 0.0f},
        {"straight ahead", {0, 0, 0}, 0, true, {0, 0, 2}, 1.0f, 0.5f, 0.5f},
        {"ahead of a listener turned right", {0, 0, 0}, 90, true, {2, 0, 0}, 1.0f, 0.5f, 0.5f},
        {"right of a listener turned right", {0, 0, 0}, 90, true, {0, 0, -2}, 1.0f, 0.0f, 0.7071f},
        {"left of a listener that moved past it", {10, 0, 0}, 0, true, {8, 0, 0}, 1.0f, 0.7071f, 0.0f},
        // Half positioned: level 0.5 + 0.5 / 2, pan halfway to the right (67.5 degrees of 90).
        {"half positioned to the right", {0, 0, 0}, 0, true, {2, 0, 0}, 0.5f, 0.4059f, 0.9799f},
        {"flat to the right", {0, 0, 0}, 0, true, {2, 0, 0}, 0.0f, 1.0f, 1.0f},
        {"no listener: distance from where it was, centred",
         {1, 0, 0},
         0,
         false,
         {3, 0, 0},
         1.0f,
         0.5f,
         0.5f},
    };
    HoldDevice();
    for (const Case& c : cases) {
        engine::AudioListener* listener = Listener(c.listenerAt, c.yaw);
        Step();
        if (!c.listener) {
            listener->SetEnabled(false);
        }
        engine::AudioSource* source = Positioned(c.source, c.spatialBlend);
        source->Play();
        Step();
        MixStereo(1024); // the buffer in which a pose given after the start is ramped to
        const Stereo heard = MixStereo(4800);
        EXPECT_NEAR(Rms(heard.left), c.left * kFlat, 0.01f) << c.what;
        EXPECT_NEAR(Rms(heard.right), c.right * kFlat, 0.01f) << c.what;
        engine::GameObject::Destroy(source->gameObject());
        engine::GameObject::Destroy(listener->gameObject());
        Step();
    }
}

TEST_F(SdlAudioTest, APlayingVoiceFollowsMovesAndTurnsWithoutAJump) {
    struct Case {
        const char* what;
        std::function<void(engine::AudioSource*, engine::AudioListener*)> change;
        float left; // expected level of each channel after the change, in flat levels
        float right;
    };
    const Case cases[] = {
        {"the source moves from one to four units away",
         [](engine::AudioSource* s, engine::AudioListener*) {
             s->transform()->SetPosition({0, 0, 4});
         },
         0.25f, 0.25f},
        {"the listener backs away to four units",
         [](engine::AudioSource*, engine::AudioListener* l) {
             l->transform()->SetPosition({0, 0, -3});
         },
         0.25f, 0.25f},
        {"the listener turns its right side to the source",
         [](engine::AudioSource*, engine::AudioListener* l) {
             l->transform()->SetRotation(engine::Quaternion::Euler(0, -90, 0));
         },
         0.0f, 1.4142f},
    };
    HoldDevice();
    constexpr int kBuffer = 4800;
    constexpr int kTenth = kBuffer / 10;
    auto part = [](const std::vector<float>& channel, int from) {
        return Rms(std::vector<float>(channel.begin() + from, channel.begin() + from + kTenth));
    };
    for (const Case& c : cases) {
        engine::AudioListener* listener = Listener({0, 0, 0}, 0);
        engine::AudioSource* source = Positioned({0, 0, 1}, 1.0f);
        source->Play();
        Step();
        MixStereo(1024);
        const Stereo before = MixStereo(kBuffer);
        EXPECT_NEAR(Rms(before.left), kFlat, 0.01f) << c.what;
        EXPECT_NEAR(Rms(before.right), kFlat, 0.01f) << c.what;

        c.change(source, listener);
        Step();
        // The buffer after the change ramps from the old level to the new one.
        const Stereo ramp = MixStereo(kBuffer);
        EXPECT_NEAR(part(ramp.left, 0), kFlat * (1.0f + 0.05f * (c.left - 1.0f)), 0.01f) << c.what;
        EXPECT_NEAR(part(ramp.right, 0), kFlat * (1.0f + 0.05f * (c.right - 1.0f)), 0.01f) << c.what;
        EXPECT_NEAR(part(ramp.left, kBuffer - kTenth), kFlat * (c.left + 0.05f * (1.0f - c.left)), 0.01f)
            << c.what;
        EXPECT_NEAR(part(ramp.right, kBuffer - kTenth), kFlat * (c.right + 0.05f * (1.0f - c.right)), 0.01f)
            << c.what;
        // And the voice stays at the new level while it plays.
        const Stereo after = MixStereo(kBuffer);
        EXPECT_NEAR(Rms(after.left), c.left * kFlat, 0.01f) << c.what;
        EXPECT_NEAR(Rms(after.right), c.right * kFlat, 0.01f) << c.what;
        engine::GameObject::Destroy(source->gameObject());
        engine::GameObject::Destroy(listener->gameObject());
        Step();
    }
}

} // namespace
} // namespace sdl_test

namespace sdl_test {
namespace {

// A streamed voice plays what was pushed, at its group's gain, then silence until more comes; it
// ends only when stopped, and its queue takes no more than it holds.
TEST_F(SdlAudioTest, AStreamedVoicePlaysWhatWasPushed) {
    HoldDevice();
    engine::SdlAudioOutput& out = *backend->deviceAudio();
    engine::VoiceRequest request;
    request.group = "VoiceChat";
    request.groupVolume = 0.5f;
    const engine::VoiceId stream = out.PlayStream(request);
    ASSERT_NE(stream, 0u);
    std::vector<float> pushed(1500);
    for (std::size_t i = 0; i < pushed.size(); ++i) {
        pushed[i] = std::sin(static_cast<float>(i) * 0.05f) * 0.4f;
    }
    EXPECT_EQ(out.PushStream(stream, pushed.data(), pushed.size()), pushed.size());
    const Stereo first = MixStereo(1024);
    const Stereo second = MixStereo(1024);
    for (std::size_t i = 0; i < 2048; ++i) {
        const float heard = i < 1024 ? first.left[i] : second.left[i - 1024];
        const float right = i < 1024 ? first.right[i] : second.right[i - 1024];
        const float expected = i < pushed.size() ? pushed[i] * 0.5f : 0.0f;
        ASSERT_NEAR(heard, expected, 1e-6f) << i;
        ASSERT_NEAR(right, expected, 1e-6f) << i;
    }
    EXPECT_EQ(out.playingVoices(), 1u) << "an empty stream keeps playing";
    EXPECT_EQ(out.PushStream(stream, pushed.data(), 1), 1u);
    EXPECT_NEAR(Mix(4)[0], pushed[0] * 0.5f, 1e-6f);

    const std::vector<float> lots(static_cast<std::size_t>(engine::SdlAudioOutput::kStreamSeconds * 48000) +
                                  100);
    EXPECT_EQ(out.PushStream(stream, lots.data(), lots.size()), lots.size() - 100);
    out.Stop(stream);
    EXPECT_EQ(out.playingVoices(), 0u);
    EXPECT_EQ(out.PushStream(stream, pushed.data(), 1), 0u);
}

// With the disk driver's capture file, the microphone delivers the file's samples.
TEST_F(SdlAudioTest, TheMicrophoneDeliversTheCaptureFile) {
    const std::string input = file + ".in";
    std::vector<float> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] =
            0.3f * std::sin(2.0f * static_cast<float>(M_PI) * 440.0f * static_cast<float>(i) / 48000.0f);
    }
    FILE* f = std::fopen(input.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(tone.data(), sizeof(float), tone.size(), f);
    std::fclose(f);
    setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);

    engine::Microphone* microphone = backend->microphone();
    ASSERT_NE(microphone, nullptr);
    std::mutex mutex;
    std::vector<float> captured;
    ASSERT_TRUE(microphone->Open([&](const float* samples, std::size_t count) {
        std::lock_guard lock(mutex);
        captured.insert(captured.end(), samples, samples + count);
    }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (captured.size() >= 4800) {
                break;
            }
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no samples from the capture file";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    microphone->Close();
    EXPECT_FALSE(microphone->isOpen());
    const std::size_t seen = captured.size();
    for (std::size_t i = 0; i < 4800; ++i) {
        ASSERT_NEAR(captured[i], tone[i], 1e-6f) << i;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(captured.size(), seen) << "nothing arrives once closed";
    unsetenv("SDL_DISKAUDIOFILEIN");
    std::remove(input.c_str());
}

} // namespace
} // namespace sdl_test
