/*
 * Checks audio playback without a sound device: sources play through the AudioSystem into a
 * headless output that records plays, stops and changes of volume, position and listener. The
 * tests compare those records. A play or stop is recorded at once, while changes to a playing
 * voice are sent when the world is stepped, which is also how a clip runs out. Tests pick records
 * by index, so the order of plays within a test matters.
 */
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/headless/headless_backend.h"
#include "engine/platform/time.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include <functional>

namespace {

using engine::AudioClip;
using engine::AudioMixer;
using engine::AudioSource;
using engine::GameObject;

// Gives each test one source on an object at (1, 2, 3), routed to the Effects group, in a world
// that has already been stepped once.
class AudioTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        system = engine::AudioSystem::Current();
        ASSERT_NE(system, nullptr);
        object = GameObject::Create("Speaker");
        object->transform()->SetPosition({1, 2, 3});
        // The source has no clip yet, so enabling it here records no play and tests can count from
        // zero.
        source = object->AddComponent<AudioSource>();
        source->outputAudioMixerGroup = system->mixer().FindGroup("Effects");
        ASSERT_NE(source->outputAudioMixerGroup, nullptr);
        world.Step();
    }
    // Returns the live log and not a copy. A reference to one of its elements may not survive the
    // next play, which can make the vector grow.
    const std::vector<engine::HeadlessAudioOutput::Played>& played() { return world.audioLog().played(); }

    engine::AudioSystem* system = nullptr;
    GameObject* object = nullptr;
    AudioSource* source = nullptr;
    const AudioClip drink{"Drink", 1.0f};
};

TEST_F(AudioTest, APlayIsRecordedAndEndsAfterTheClipAtItsPitch) {
    source->clip = drink;
    source->volume = 0.5f;
    source->pitch = 2.0f;
    source->spatialBlend = 1.0f;
    // Taken before Play, because the record must carry the current frame and not that of a later
    // step.
    const int frame = engine::Time::frameCount();
    source->Play();
    ASSERT_EQ(played().size(), 1u);
    const auto& p = played()[0];
    EXPECT_EQ(p.request.clip, "Drink");
    EXPECT_EQ(p.request.group, "Effects");
    EXPECT_EQ(p.request.volume, 0.5f);
    EXPECT_EQ(p.request.pitch, 2.0f);
    EXPECT_EQ(p.request.spatialBlend, 1.0f);
    EXPECT_EQ(p.request.position, (engine::Vector3{1, 2, 3}));
    EXPECT_EQ(p.frame, frame);
    EXPECT_TRUE(source->isPlaying());
    world.Step(0.45);
    EXPECT_TRUE(source->isPlaying());
    world.Step(0.1); // 0.55 s: a one-second clip at double pitch is over
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(world.audioLog().stopped().empty()) << "a clip that ran out was not stopped";
}

TEST_F(AudioTest, StopsAreRecordedAndPlayRestartsTheSourcesOwnClip) {
    source->clip = drink;
    source->Play();
    // Plays are logged in call order: index 0 is the first Play, 1 the one-shot and 2 the restart.
    source->PlayOneShot(AudioClip{"ButtonPress", 0.1f}, 0.5f);
    source->Play(); // replaces the first voice, not the one-shot
    ASSERT_EQ(played().size(), 3u);
    EXPECT_EQ(played()[1].request.volume, 0.5f);
    EXPECT_THAT(world.audioLog().stopped(), ::testing::ElementsAre(played()[0].voice));
    // Stop ends the one-shot as well as the source's own clip, so voices 1 and 2 join voice 0 in
    // the list.
    source->Stop();
    EXPECT_THAT(world.audioLog().stopped(),
                ::testing::ElementsAre(played()[0].voice, played()[1].voice, played()[2].voice));
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, ALoopPlaysUntilStoppedAndTheGameClockDoesNotMatter) {
    source->clip = drink;
    source->loop = true;
    engine::Time::SetTimeScale(0.0f);
    source->Play();
    // Ten frames of 0.5 s make 5 s, five times the clip's length, so only the loop can keep it
    // playing.
    world.StepFrames(10, 0.5);
    EXPECT_TRUE(source->isPlaying());
    source->loop = false;
    source->Play();
    world.Step(1.1);
    EXPECT_FALSE(source->isPlaying()) << "ends on real frame time while the game is paused";
}

TEST_F(AudioTest, DisablingOrDestroyingStopsAndADisabledSourceDoesNotPlay) {
    engine::LogCapture log;
    source->clip = drink;
    source->Play();
    source->SetEnabled(false);
    // Nothing is stepped between disabling and this check: the voice stops at once.
    EXPECT_THAT(world.audioLog().stopped(), ::testing::ElementsAre(played()[0].voice));
    source->Play();
    EXPECT_EQ(played().size(), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Can't play a disabled audio source: Speaker"));
    source->SetEnabled(true);
    source->Play();
    const engine::VoiceId last = played().back().voice;
    GameObject::Destroy(object);
    world.Step();
    ASSERT_FALSE(world.audioLog().stopped().empty());
    EXPECT_EQ(world.audioLog().stopped().back(), last) << "a destroyed source's voice is stopped";
}

TEST_F(AudioTest, PlayOnAwakePlaysWhenTheSourceIsEnabled) {
    GameObject* other = GameObject::Create("Ambience");
    // The object is inactive before the source is added, so the clip can be set before the source
    // is first enabled. On an active object the source would be enabled with nothing to play.
    other->SetActive(false);
    auto* loop = other->AddComponent<AudioSource>();
    loop->clip = AudioClip{"InGameAmbience", 96.0f};
    EXPECT_TRUE(played().empty());
    other->SetActive(true);
    // Activating the object starts the clip by itself, without a call to Play or a step.
    ASSERT_EQ(played().size(), 1u);
    EXPECT_EQ(played()[0].request.clip, "InGameAmbience");
    EXPECT_TRUE(loop->isPlaying());
}

TEST_F(AudioTest, GroupVolumesInDecibelsReachThePlay) {
    // A group's volume is multiplied by its parent's, which adds their decibels. For -20 dB on
    // Master and about -6.02 dB on Effects this gives 0.1 x 0.5 = 0.05.
    struct Case {
        float masterDb;
        float effectsDb;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f},
        {0.0f, 20.0f * std::log10(0.5f), 0.5f},
        {-20.0f, 20.0f * std::log10(0.5f), 0.05f},
        {0.0f, -80.0f, 0.0f},
        {-200.0f, 0.0f, 0.0f}, // below the floor is silence, not an error
    };
    source->clip = drink;
    AudioMixer& mixer = system->mixer();
    for (const Case& c : cases) {
        ASSERT_TRUE(mixer.SetFloat("Master", c.masterDb));
        ASSERT_TRUE(mixer.SetFloat("Effects", c.effectsDb));
        source->Play();
        EXPECT_NEAR(played().back().request.groupVolume, c.expected, 1e-5f)
            << c.masterDb << " " << c.effectsDb;
    }
    float db = 0.0f;
    ASSERT_TRUE(mixer.GetFloat("Master", db));
    // The last case set Master to -200 dB, and it reads back as the floor: the mixer limits the
    // value it keeps.
    EXPECT_EQ(db, AudioMixer::kSilentDb);
    // An unknown parameter name is reported through the return value.
    EXPECT_FALSE(mixer.SetFloat("Voices", 0.0f));
    for (const char* name : {"Master", "Effects", "Music", "UI", "VoiceChat", "Ambience"}) {
        EXPECT_TRUE(mixer.GetFloat(name, db)) << name;
    }
}

TEST_F(AudioTest, VolumeChangesReachAPlayingVoiceOnce) {
    source->clip = AudioClip{"MainMenuMusic", 142.0f};
    source->loop = true;
    source->Play();
    world.Step();
    // A step in which nothing changed sends nothing.
    EXPECT_TRUE(world.audioLog().volumeChanges().empty());
    ASSERT_TRUE(system->mixer().SetFloat("Master", -20.0f));
    source->volume = 0.5f;
    world.StepFrames(3);
    // Both changes were made before the next step, so they go out as one record, and the two
    // frames after it add none.
    ASSERT_EQ(world.audioLog().volumeChanges().size(), 1u);
    const auto& change = world.audioLog().volumeChanges()[0];
    EXPECT_EQ(change.voice, played()[0].voice);
    // The source's volume and its group's are sent side by side, 0.5 and 0.1, and not as their
    // product 0.05.
    EXPECT_EQ(change.volume, 0.5f);
    EXPECT_NEAR(change.groupVolume, 0.1f, 1e-6f);
}

TEST_F(AudioTest, MovesOfAPositionedVoiceAndOfTheListenerReachTheOutput) {
    const auto& log = world.audioLog();
    GameObject* camera = GameObject::Create("Camera");
    camera->AddComponent<engine::AudioListener>();
    GameObject* cart = GameObject::Create("Cart");
    object->SetParent(cart);
    source->clip = drink;
    source->loop = true;
    source->spatialBlend = 1.0f;
    source->Play();
    world.Step();
    EXPECT_TRUE(log.positionChanges().empty()) << "a voice that stays where it started is not sent again";
    ASSERT_EQ(log.listenerChanges().size(), 1u);
    // The first step reports the listener even though it has not moved, so that the output knows
    // one exists. The camera still has the default pose.
    EXPECT_EQ(log.listenerChanges()[0].listener, engine::ListenerPose{});

    object->transform()->SetPosition({4, 0, 0});
    camera->transform()->SetPosition({0, 1, 0});
    camera->transform()->SetRotation(engine::Quaternion::Euler(0, 90, 0));
    world.Step();
    // Read after the step, this is the frame in which the moves were sent.
    const int moved = engine::Time::frameCount();
    world.StepFrames(2);                       // nothing moves: nothing more is sent
    cart->transform()->SetPosition({0, 0, 2}); // the voice's world position follows its parent
    world.Step();
    ASSERT_EQ(log.positionChanges().size(), 2u);
    EXPECT_EQ(log.positionChanges()[0].voice, played()[0].voice);
    EXPECT_EQ(log.positionChanges()[0].position, (engine::Vector3{4, 0, 0}));
    EXPECT_EQ(log.positionChanges()[0].frame, moved);
    // The source keeps its offset (4, 0, 0) from the cart, so moving the cart to (0, 0, 2) puts it
    // at (4, 0, 2).
    EXPECT_EQ(log.positionChanges()[1].position, (engine::Vector3{4, 0, 2}));
    // The cart does not carry the camera, so its move adds no listener record.
    ASSERT_EQ(log.listenerChanges().size(), 2u);
    const auto& turned = log.listenerChanges()[1];
    ASSERT_TRUE(turned.listener.has_value());
    EXPECT_EQ(turned.listener->position, (engine::Vector3{0, 1, 0}));
    EXPECT_TRUE(
        engine::Quaternion::ApproxEqual(turned.listener->rotation, engine::Quaternion::Euler(0, 90, 0)));
    EXPECT_EQ(turned.frame, moved);

    GameObject::Destroy(camera);
    world.Step();
    ASSERT_EQ(log.listenerChanges().size(), 3u);
    EXPECT_FALSE(log.listenerChanges()[2].listener.has_value())
        << "the output hears that no listener is left";
    // The loss of the listener is sent once; a further step must not repeat it.
    world.Step();
    EXPECT_EQ(log.listenerChanges().size(), 3u);
}

TEST_F(AudioTest, OnlyPlayingPositionedVoicesAreFollowed) {
    // Each row starts a voice, lets end() change its state and then moves the source. No position
    // may be sent in any of them.
    struct Case {
        const char* what;
        float spatialBlend;
        bool loop;
        std::function<void()> end; // what happens to the voice before its source moves
    };
    const Case cases[] = {
        {"a flat voice", 0.0f, true, [] {}},
        {"a stopped voice", 1.0f, true, [&] { source->Stop(); }},
        {"a finished voice", 1.0f, false, [&] { world.Step(1.4); }},
        {"the voice of a disabled source", 1.0f, true, [&] { source->SetEnabled(false); }},
    };
    // Otherwise enabling the source again at the end of a pass would start a voice of its own.
    source->playOnAwake = false;
    source->clip = drink;
    float x = 10.0f;
    for (const Case& c : cases) {
        source->spatialBlend = c.spatialBlend;
        source->loop = c.loop;
        source->Play();
        world.Step();
        c.end();
        // Drops what was recorded so far, so that only the move below can leave a position record.
        world.audioLog().ClearLog();
        // x grows with each pass, from 11 to 14, so the object really moves every time.
        object->transform()->SetPosition({x += 1.0f, 0, 0});
        world.StepFrames(2);
        EXPECT_TRUE(world.audioLog().positionChanges().empty()) << c.what;
        // Undoes the state of this case for the next one. Stop is needed too, as the flat looping
        // voice is still playing.
        source->SetEnabled(true);
        source->Stop();
    }
}

TEST_F(AudioTest, TheLatestEnabledListenerIsTheOneInUse) {
    auto* first = GameObject::Create("Camera")->AddComponent<engine::AudioListener>();
    auto* second = GameObject::Create("Player")->AddComponent<engine::AudioListener>();
    // The listener enabled last wins. When it is disabled the earlier one takes over, and with
    // none left the system returns null. Each change shows at once, without a step.
    EXPECT_EQ(system->listener(), second);
    second->SetEnabled(false);
    EXPECT_EQ(system->listener(), first);
    GameObject::Destroy(first->gameObject());
    EXPECT_EQ(system->listener(), nullptr);
}

TEST(AudioMixerTest, MalformedDescriptionsAreRefused) {
    engine::LogCapture log;
    // In order: empty text, an array in place of an object, no "parameters" list, a parent listed
    // after its child, a group name used twice, and a parameter for an unknown group.
    for (const char* text :
         {"", "[]", R"({"groups": []})", R"({"groups": [{"name": "A", "parent": "B"}, {"name": "B"}],
                                                               "parameters": []})",
          R"({"groups": [{"name": "A"}, {"name": "A"}], "parameters": []})",
          R"({"groups": [{"name": "A"}], "parameters": [{"name": "P", "group": "B"}]})"}) {
        EXPECT_EQ(AudioMixer::FromJson(text), nullptr) << text;
    }
    // One error for each of the six texts: a refusal is neither silent nor logged twice.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 6u);
}

TEST(AudioMixerTest, DecibelConversions) {
    // The logarithm of 0 is minus infinity, so silence is given the floor of -80 dB instead.
    EXPECT_EQ(engine::LinearToDecibels(0.0f), -80.0f);
    EXPECT_NEAR(engine::LinearToDecibels(0.5f), -6.0206f, 1e-3f);
    EXPECT_NEAR(engine::DecibelsToLinear(-20.0f), 0.1f, 1e-6f);
    // The plain formula gives 10^(-80/20) = 0.0001 here; the floor has to be exactly 0, so that
    // silence survives the way there and back.
    EXPECT_EQ(engine::DecibelsToLinear(-80.0f), 0.0f);
}

TEST_F(AudioTest, NonFiniteVolumeAndPitchBecomeFiniteWhenAVoiceStartsOrChanges) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float pitch;
        float expectedPitch;
        // The clip's one second divided by the size of the pitch in use. NaN falls back to pitch 1
        // and so to 1 s; an infinite pitch is limited to kMaxPitch and keeps its sign, which does
        // not affect the duration.
        double endsAfter; // seconds
    };
    for (const Case& c :
         {Case{kNaN, 1.0f, 1.0}, Case{kInf, AudioSource::kMaxPitch, 1.0 / AudioSource::kMaxPitch},
          Case{-kInf, -AudioSource::kMaxPitch, 1.0 / AudioSource::kMaxPitch}}) {
        SCOPED_TRACE(c.pitch);
        source->clip = drink;
        source->volume = kNaN;
        source->pitch = c.pitch;
        // The logs keep growing over the three cases, so the checks compare with the counts from
        // before this play.
        const std::size_t before = played().size();
        const std::size_t changes = world.audioLog().volumeChanges().size();
        source->Play();
        ASSERT_EQ(played().size(), before + 1);
        EXPECT_EQ(played().back().request.volume, 0.0f);
        EXPECT_EQ(played().back().request.pitch, c.expectedPitch);
        // NaN is unequal even to itself, so comparing the raw volume with the last one sent would
        // report a change in every frame. The frames last just 1 ms, to leave the voice playing
        // meanwhile.
        world.StepFrames(3, 0.001);
        EXPECT_EQ(world.audioLog().volumeChanges().size(), changes) << "a NaN volume is sent again";
        // With the 3 ms already stepped, this lands just past the end of the clip, so rounding
        // cannot leave the voice playing.
        world.Step(c.endsAfter);
        EXPECT_FALSE(source->isPlaying()) << "the voice outlives its clip";
        // An infinite volume is limited to full volume, 1, whereas NaN above became silence.
        source->volume = kInf;
        source->pitch = 1.0f;
        source->Play();
        EXPECT_EQ(played().back().request.volume, 1.0f);
        source->Stop();
    }
}

} // namespace
