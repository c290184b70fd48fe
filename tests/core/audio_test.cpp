/*
 * Asks the audio managers of one game object for sounds and checks which play requests reach the
 * headless output's log. A test makes its request, steps the world by hand and then compares the
 * logged clip, group, volume or position with the sources still attached to the object. Time moves
 * only through those steps, so delays and clip ends fall on known frames. The refusal paths are
 * checked through captured log text and the number of sources left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/audio_manager.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/scene/template_registry.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

namespace {

using core::AudioLayer;
using core::SoundEffect;

// The audio managers of the first scene over the game mixer, with the headless output recording.
class AudioTest : public test_support::HeadlessWorldTest {
protected:
    // The two layers get different volumes, 1.0 and 0.5, so a test can tell from the played volume
    // whether the layer's factor was applied. The log is cleared last, so the counts in the tests
    // start from zero.
    void SetUp() override {
        auto& mixer = engine::AudioSystem::Current()->mixer();
        object_ = engine::GameObject::Create("Audio");
        manager_ = object_->AddComponent<core::AudioManager>();
        manager_->audioLayersData = {{AudioLayer::UI, mixer.FindGroup("UI"), 1.0f},
                                     {AudioLayer::Effects, mixer.FindGroup("Effects"), 0.5f}};
        effects_ = object_->AddComponent<core::AudioEffectsManager>();
        effects_->audioClips = core::AudioEffectsManager::CatalogueClips();
        world.audioLog().ClearLog();
    }

    // Counts the sources on the shared object whether or not they are still sounding; a source
    // leaves the count only when it is removed. A positioned sound lives on an object of its own
    // and is not counted.
    std::size_t Sources() const { return object_->GetComponents<engine::AudioSource>().size(); }
    const std::vector<engine::HeadlessAudioOutput::Played>& Played() { return world.audioLog().played(); }

    engine::GameObject* object_ = nullptr;
    core::AudioManager* manager_ = nullptr;
    core::AudioEffectsManager* effects_ = nullptr;
};

TEST_F(AudioTest, EveryEffectHasAClipInTheCatalogue) {
    // Comparing with the enum's count makes an effect added without a clip row fail here.
    EXPECT_EQ(effects_->audioClips.size(), static_cast<std::size_t>(core::SoundEffectCount));
    for (const auto& row : effects_->audioClips) {
        EXPECT_EQ(row.clip.name, core::ToString(row.clipType));
        EXPECT_GT(row.clip.length, 0.0f) << row.clip.name;
        EXPECT_FLOAT_EQ(row.volume, 0.99f);
    }
}

TEST_F(AudioTest, EffectsInOneFramePlayOnTheirOwnSourcesWhichGoSoonAfterTheyEnd) {
    effects_->PlaySound(SoundEffect::ButtonPress, AudioLayer::UI); // 0.12 s
    effects_->PlaySound(SoundEffect::NewMessage, AudioLayer::UI);  // 0.4 s
    // Both sources exist as soon as the calls return, while the play requests are read only after
    // a step.
    EXPECT_EQ(Sources(), 2u);
    world.Step(0.01);
    ASSERT_EQ(Played().size(), 2u);
    EXPECT_NE(Played()[0].voice, Played()[1].voice);
    EXPECT_EQ(Played()[0].request.clip, "ButtonPress");
    EXPECT_EQ(Played()[0].request.group, "UI");
    EXPECT_FLOAT_EQ(Played()[0].request.volume, 0.99f);

    double elapsed = 0.01;
    // The counts are sampled inside the loop and judged after it, because each one matters only at
    // its own moment.
    std::size_t sourcesAt[2] = {};
    while (elapsed < 0.6) {
        world.Step(0.01);
        elapsed += 0.01;
        // The window is half a step to either side, since repeated additions of 0.01 rarely give
        // exactly 0.23. That moment is 0.11 s after the 0.12 s clip ends, so one source is gone
        // and the 0.4 s clip still holds the other.
        if (std::abs(elapsed - 0.23) < 0.005) {
            sourcesAt[0] = Sources(); // 0.12 s clip ended, within 0.1 s it is gone
        }
        // Here 0.51 s is 0.11 s after the end of the 0.4 s clip, so the second source must be gone
        // as well.
        if (std::abs(elapsed - 0.51) < 0.005) {
            sourcesAt[1] = Sources();
        }
    }
    EXPECT_EQ(sourcesAt[0], 1u);
    EXPECT_EQ(sourcesAt[1], 0u);
}

TEST_F(AudioTest, ADelayedEffectPlaysLaterAtTheRowTimesTheLayerVolume) {
    effects_->PlaySound(SoundEffect::Drink, 0.5f, AudioLayer::Effects);
    // 24 frames of 0.02 s stop just short of the 0.5 s delay; the two further frames below reach
    // 0.52 s, so the sound must start between the two checks.
    world.StepFrames(24, 0.02); // 0.48 s
    EXPECT_TRUE(Played().empty());
    world.StepFrames(2, 0.02);
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_EQ(Played()[0].request.clip, "Drink");
    EXPECT_EQ(Played()[0].request.group, "Effects");
    // The row's 0.99 times the layer's 0.5 gives 0.495; the UI test sees a plain 0.99 because its
    // layer factor is 1.
    EXPECT_FLOAT_EQ(Played()[0].request.volume, 0.99f * 0.5f);
}

TEST_F(AudioTest, PositionedEffectsAndMissingLayers) {
    // The factory names its object Audio3D, and the searches by name below rely on that to see the
    // spawned object appear and vanish.
    engine::TemplateRegistry::Register("Audio3D", [] {
        auto* object = engine::GameObject::Create("Audio3D");
        object->AddComponent<engine::AudioSource>()->spatialBlend = 1.0f;
        return object;
    });
    manager_->audio3DTemplate = engine::Template{"Audio3D"};
    effects_->Player3DSound(SoundEffect::DoorOpen, AudioLayer::Effects, {3, 0, 4});
    world.Step(0.01);
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_EQ(Played()[0].request.position, (engine::Vector3{3, 0, 4}));
    EXPECT_NE(engine::GameObject::Find("Audio3D"), nullptr);
    // 100 frames of 0.02 s add 2 s, which has to outlast the door clip and the delay before its
    // object is removed.
    world.StepFrames(100, 0.02);
    EXPECT_EQ(engine::GameObject::Find("Audio3D"), nullptr) << "the whole object goes when the sound ends";

    // Effects is the last row of the layer list, so popping it leaves UI usable. The Win request
    // further down can then fail only because of the emptied clip list, which keeps the two errors
    // apart.
    manager_->audioLayersData.pop_back();
    engine::LogCapture log;
    effects_->PlaySound(SoundEffect::Drink, AudioLayer::Effects);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing audio layer"));
    effects_->audioClips.clear();
    effects_->PlaySound(SoundEffect::Win, AudioLayer::UI);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing sound effect Win"));
    // Neither refused request may leave a source behind on the object.
    EXPECT_EQ(Sources(), 0u);
}

TEST_F(AudioTest, TheMusicLoopStopsAtOnceAndStartsInTheNextFrame) {
    auto* music = object_->AddComponent<core::AudioMusicManager>();
    music->audioSource = object_->AddComponent<engine::AudioSource>();
    // Keeps the source from starting by itself, so the playing state below reflects only what the
    // music manager does.
    music->audioSource->playOnAwake = false;
    music->loopClip = engine::AudioClip{"MainMenuMusic", 2.0f};
    music->SetMainMenuState(true);
    // Switching the state on does not start the source within the call; the next step does.
    EXPECT_FALSE(music->audioSource->isPlaying());
    world.Step(0.1);
    EXPECT_TRUE(music->audioSource->isPlaying());
    // 3 s of frames on top of the first 0.1 s run past the end of the 2 s clip, so a second play
    // request must have been logged.
    world.StepFrames(30, 0.1); // past the clip's end: restarted
    EXPECT_TRUE(music->audioSource->isPlaying());
    EXPECT_GE(Played().size(), 2u);
    music->SetMainMenuState(false);
    EXPECT_FALSE(music->audioSource->isPlaying());
    // Taken after the stop. The following 3 s are longer than the clip, so a restart that was
    // still pending would raise the count.
    const auto playedBefore = Played().size();
    world.StepFrames(30, 0.1);
    EXPECT_FALSE(music->audioSource->isPlaying());
    EXPECT_EQ(Played().size(), playedBefore);
}

TEST_F(AudioTest, UsingAnItemPlaysItsSound) {
    struct Case {
        std::uint8_t item;
        // Expects exactly one new source for the item.
        bool drink;
        // Expects the error about a missing clip. Items 6 and 43 have neither flag: they are
        // silent and log nothing, unlike item 7.
        bool missing;
    };
    const Case cases[] = {
        {13, true, false}, {18, true, false}, {6, false, false}, {43, false, false}, {7, false, true}};
    for (const auto& c : cases) {
        engine::LogCapture log;
        // The world is not stepped between rows, so sources from earlier rows are still there.
        // Item 18, for example, starts at one source and ends at two, and only the difference
        // counts.
        const auto before = Sources();
        core::UseItemSounds::PlayForItem(c.item);
        EXPECT_EQ(Sources() - before, c.drink ? 1u : 0u) << int(c.item);
        EXPECT_EQ(log.Contains(engine::LogLevel::Error, "Missing use item audio clip!"), c.missing)
            << int(c.item);
    }
}

TEST_F(AudioTest, TheNewestManagerIsTheInstance) {
    engine::LogCapture log;
    auto* second = engine::GameObject::Create("Audio 2")->AddComponent<core::AudioManager>();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Instance already exists!"));
    // A second manager is reported as an error but still takes over as the instance.
    EXPECT_EQ(core::AudioManager::Instance(), second);
    engine::GameObject::Create("Effects 2")->AddComponent<core::AudioEffectsManager>();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "There can be only one instance of this object"));
}

} // namespace
