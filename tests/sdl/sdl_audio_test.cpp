#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/game_object.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "engine/sdl/sdl_audio_output.h"
#include "engine/sdl/sdl_backend.h"
#include "engine/time.h"
#include "tests/sdl/sdl_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    std::vector<float> Mix(int frames) {
        std::vector<float> out(static_cast<std::size_t>(frames) * 2, 0.0f);
        backend->deviceAudio()->Mix(out.data(), frames);
        std::vector<float> left(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            left[static_cast<std::size_t>(i)] = out[static_cast<std::size_t>(i) * 2];
        }
        return left;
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

TEST_F(SdlAudioTest, PositionedSoundFallsWithDistanceAndAShortClipEnds) {
    auto* listenerObject = engine::GameObject::Create("Listener");
    listenerObject->AddComponent<engine::AudioListener>();
    engine::AudioSource* near = Source("ButtonPress", 1.0f, true);
    near->spatialBlend = 1.0f;
    near->transform()->SetPosition({4.0f, 0.0f, 0.0f});
    near->Play();
    Step();
    const float flat = engine::SdlAudioOutput::kToneAmplitude / 1.41421356f;
    EXPECT_NEAR(Rms(Mix(4800)), flat * 0.25f, 0.01f); // a quarter of the level at four units
    near->Stop();

    engine::AudioSource* shortOne = Source("ButtonPress", 1.0f, false);
    shortOne->Play();
    Step();
    Mix(48000 / 5); // longer than the clip's 0.12 s
    EXPECT_EQ(backend->deviceAudio()->playingVoices(), 0u);
}

} // namespace
} // namespace sdl_test
