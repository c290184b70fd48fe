/*
 * Runs the whole voice path on headless devices: samples fed to a microphone are encoded and
 * handed to a sender callback as packets, and a second Comms takes such packets, buffers them per
 * player and plays them on an audio stream. Time passes through Update, which is given the length
 * of the step, so the tests feed or receive first and then update, mostly once per 20 ms frame.
 * What was sent, played and logged is recorded and compared. The later tests put bad input, a
 * flood, mixer changes and a lossy network on the receiving side.
 */
#include "voice/comms.h"

#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/headless/headless_backend.h"
#include "tests/support/headless_world.h"

#include "tone.h"

#include <map>
#include <random>

#include <gtest/gtest.h>

namespace {

using voice::Comms;
using Bytes = std::vector<std::uint8_t>;

constexpr double kFrame = voice::kFrameSeconds;

// A talker with a headless microphone: what it sends is collected.
struct Talker {
    // The callbacks capture this, so a Talker must stay at the address where it was built; copying
    // or moving it would leave them writing into the old object.
    explicit Talker(const std::string& name, std::vector<std::string> to) : comms(&backend.audio()) {
        comms.SetLocalPlayerName(name);
        comms.SetRecipients(std::move(to));
        comms.SetSender([this](Bytes b) { sent.push_back(std::move(b)); });
        comms.onVoiceActivationStart = [this] { events.push_back("start"); };
        comms.onVoiceActivationStop = [this] { events.push_back("stop"); };
    }
    // Feeds `samples` in device-sized pieces, one main-thread frame of 20 ms each.
    void Say(const std::vector<float>& samples) {
        for (std::size_t at = 0; at < samples.size(); at += voice::kFrameSamples) {
            backend.headlessMicrophone().Feed(samples.data() + at,
                                              std::min(voice::kFrameSamples, samples.size() - at));
            comms.Update(kFrame);
        }
    }
    // Declared before comms, which is given the address of its audio in the constructor; members
    // are built in this order and destroyed in reverse, so the backend outlives its user.
    engine::HeadlessBackend backend;
    Comms comms;
    std::vector<Bytes> sent;
    std::vector<std::string> events;
};

std::vector<float> Silence(double seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * voice::kSampleRate), 0.0f);
}

// The microphone's tone goes out as one packet per 20 ms frame while voice is active, addressed to
// the recipients; silence stays off the wire and activation starts and stops once.
TEST(Comms, MicrophoneFramesAreSentWhileVoiceIsActive) {
    Talker a("alice", {"bob", "carol"});
    ASSERT_TRUE(a.comms.OpenMicrophone(a.backend.microphone()));
    a.Say(Silence(0.2));
    EXPECT_TRUE(a.sent.empty());
    a.Say(voice_test::Tone(0.5));
    // One second is 50 quiet frames, which must outlast the hang-over or the stop event would not
    // come.
    a.Say(Silence(1.0));
    EXPECT_EQ(a.events, (std::vector<std::string>{"start", "stop"}));
    // 25 tone frames and the detector's hang-over of quiet ones.
    ASSERT_EQ(a.sent.size(), 25u + voice::ActivityDetector::kDefaultHangoverFrames);
    for (std::size_t i = 0; i < a.sent.size(); ++i) {
        const auto p = voice::ReadPacket(a.sent[i]);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->sender, "alice");
        // Numbering starts at 0 with the first packet sent: the ten silent frames before the tone
        // use up no numbers.
        EXPECT_EQ(p->sequence, i);
        EXPECT_EQ(p->recipients, (std::vector<std::string>{"bob", "carol"}));
        EXPECT_TRUE(voice::Decoder::IsFrame(p->frame));
    }
}

TEST(Comms, NothingIsSentMutedOrToNobodyOrWithoutAMicrophone) {
    Talker muted("alice", {"bob"});
    muted.comms.OpenMicrophone(muted.backend.microphone());
    muted.comms.SetMuted(true);
    muted.Say(voice_test::Tone(0.5));
    EXPECT_TRUE(muted.sent.empty());
    EXPECT_EQ(muted.comms.captureRing().size(), 0u) << "muted still drains the microphone";
    muted.comms.SetMuted(false);
    muted.Say(voice_test::Tone(0.1));
    // 0.1 s is five frames, and exactly five packets go out, so nothing said while muted is kept
    // and sent afterwards.
    EXPECT_EQ(muted.sent.size(), 5u);

    Talker nobody("alice", {});
    nobody.comms.OpenMicrophone(nobody.backend.microphone());
    nobody.Say(voice_test::Tone(0.5));
    EXPECT_TRUE(nobody.sent.empty());
    EXPECT_EQ(nobody.events, (std::vector<std::string>{"start"}))
        << "activation follows the voice all the same";

    engine::LogCapture log;
    Talker deaf("alice", {"bob"});
    deaf.backend.headlessMicrophone().SetPresent(false);
    EXPECT_FALSE(deaf.comms.OpenMicrophone(deaf.backend.microphone()));
    EXPECT_FALSE(deaf.comms.OpenMicrophone(nullptr));
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
    deaf.Say(voice_test::Tone(0.2));
    EXPECT_TRUE(deaf.sent.empty());

    // Closing stops the sink: later samples go nowhere and activation ends.
    Talker closing("alice", {"bob"});
    closing.comms.OpenMicrophone(closing.backend.microphone());
    closing.Say(voice_test::Tone(0.1));
    closing.comms.CloseMicrophone();
    EXPECT_FALSE(closing.backend.headlessMicrophone().isOpen());
    // No silence was fed, so the stop comes from closing itself and does not wait for the
    // hang-over.
    EXPECT_EQ(closing.events, (std::vector<std::string>{"start", "stop"}));
}

// One client's tone reaches another's VoiceChat stream: with no loss the samples played are exactly
// a plain decoder's output of the frames sent; the speaker shows as speaking, then stops after the
// hang-over.
TEST(Comms, ReceivedVoicePlaysOnItsStreamAndShowsSpeaking) {
    Talker a("alice", {"bob"});
    a.comms.OpenMicrophone(a.backend.microphone());
    engine::HeadlessBackend bBackend;
    Comms b(&bBackend.audio());
    b.SetLocalPlayerName("bob");
    b.AddPlayer("alice");

    const std::vector<float> tone = voice_test::Tone(1.0);
    // Opus decoding depends on the frames before, so the reference gets the same packets in the
    // same order as b; only then can the samples be compared for equality.
    voice::Decoder reference;
    std::vector<float> expected;
    bool spoke = false;
    for (std::size_t i = 0; i < tone.size() / voice::kFrameSamples; ++i) {
        a.backend.headlessMicrophone().Feed(tone.data() + i * voice::kFrameSamples, voice::kFrameSamples);
        a.comms.Update(kFrame);
        for (const Bytes& packet : a.sent) {
            b.Receive(packet);
            voice::Frame f;
            ASSERT_TRUE(reference.Decode(voice::ReadPacket(packet)->frame, f));
            expected.insert(expected.end(), f.begin(), f.end());
        }
        a.sent.clear();
        b.Update(kFrame);
        spoke = spoke || b.IsSpeaking("alice");
    }
    EXPECT_TRUE(spoke);
    // One second with no packets lets b play what it still holds, conceal a short tail and let the
    // speaking flag run out.
    for (int i = 0; i < 50; ++i) {
        b.Update(kFrame);
    }
    EXPECT_FALSE(b.IsSpeaking("alice"));

    const engine::VoiceId stream = b.FindPlayer("alice")->stream();
    ASSERT_NE(stream, 0u);
    const auto& played = bBackend.headlessAudio().played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].request.group, "VoiceChat");
    EXPECT_EQ(played[0].request.spatialBlend, 0.0f) << "no avatar position: flat";
    const std::vector<float>& heard = bBackend.headlessAudio().streamSamples(stream);
    // 50 frames of tone are followed by the longest run of concealed frames the buffer allows,
    // after which nothing more is written; the comparison below therefore covers just the decoded
    // part.
    ASSERT_EQ(heard.size(), expected.size() + voice::JitterBuffer::kMaxConcealedRun * voice::kFrameSamples);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.begin()));

    b.RemovePlayer("alice");
    EXPECT_FALSE(bBackend.headlessAudio().IsPlaying(stream));
}

// Packets this client must not play: each dropped, at most one log line a second, the speaker who
// is in the game unaffected.
TEST(Comms, UncheckedSendersAndBadInputAreDropped) {
    voice::Encoder encoder;
    const Bytes frame = encoder.Encode(voice_test::FrameAt(voice_test::Tone(0.02), 0));
    auto packet = [&](std::string from, std::vector<std::string> to, std::uint16_t seq, Bytes f) {
        return voice::WritePacket({std::move(from), seq, std::move(to), std::move(f)});
    };
    struct Case {
        const char* name;
        Bytes bytes;
        bool logged;
    };
    // A packet meant for others is ordinary traffic and is dropped without a warning, while the
    // rest are logged. The long one claims nine recipients but carries only bob.
    const std::vector<Case> cases = {
        {"sender not in the game", packet("mallory", {"bob"}, 0, frame), true},
        {"the local player as sender", packet("bob", {"bob"}, 0, frame), true},
        {"not addressed to us", packet("alice", {"carol"}, 0, frame), false},
        {"short header", {0x01, 0x05, 'a'}, true},
        {"unknown version", {0x07, 0x05, 'a', 'l', 'i', 'c', 'e', 0, 0, 0, 0x08}, true},
        {"recipients past the end", {0x01, 0x05, 'a', 'l', 'i', 'c', 'e', 0, 0, 9, 3, 'b', 'o', 'b'}, true},
        {"not Opus", packet("alice", {"bob"}, 0, {0x03}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture log;
        engine::HeadlessBackend backend;
        Comms b(&backend.audio());
        b.SetLocalPlayerName("bob");
        b.AddPlayer("alice");
        b.Receive(c.bytes);
        b.Receive(c.bytes);
        EXPECT_EQ(b.FindPlayer("alice")->buffer().buffered(), 0u);
        EXPECT_EQ(log.Count(engine::LogLevel::Warning), c.logged ? 1u : 0u) << "once a second at most";
        // The log limit runs on the time given to Update, so this step of a full second allows the
        // next warning without any real waiting.
        b.Update(1.0);
        b.Receive(c.bytes);
        EXPECT_EQ(log.Count(engine::LogLevel::Warning), c.logged ? 2u : 0u);
        // A good packet still goes through.
        b.Receive(packet("alice", {"bob"}, 0, frame));
        // The good packet has sequence 0 like the refused ones from alice, so a count of 1 also
        // shows that a refused packet does not occupy its number.
        EXPECT_EQ(b.FindPlayer("alice")->buffer().buffered(), 1u);
    }
}

// One player sending at ten times the frame rate is cut to its rate; another speaker's output is
// sample-equal to a run without the flood.
TEST(Comms, AFloodLeavesOtherSpeakersAlone) {
    voice::Encoder aliceEncoder;
    // A separate encoder keeps eve's frame from changing the state behind alice's packets, which
    // are encoded once and used in both runs.
    voice::Encoder floodEncoder;
    const std::vector<float> tone = voice_test::Tone(1.0);
    std::vector<Bytes> alice;
    for (std::size_t i = 0; i < 50; ++i) {
        alice.push_back(voice::WritePacket({"alice",
                                            static_cast<std::uint16_t>(i),
                                            {"bob"},
                                            aliceEncoder.Encode(voice_test::FrameAt(tone, i))}));
    }
    const Bytes noise = floodEncoder.Encode(voice_test::FrameAt(voice_test::Tone(0.02, 1000.0), 0));
    auto run = [&](bool flood) {
        engine::HeadlessBackend backend;
        Comms b(&backend.audio());
        b.SetLocalPlayerName("bob");
        b.AddPlayer("alice");
        b.AddPlayer("eve");
        std::uint16_t seq = 0;
        for (const Bytes& p : alice) {
            b.Receive(p);
            for (int k = 0; flood && k < 10; ++k) {
                // Each packet gets a new sequence number, so the flood cannot be dismissed as
                // duplicates and has to meet the rate limit.
                b.Receive(voice::WritePacket({"eve", seq++, {"bob"}, noise}));
            }
            b.Update(kFrame);
            if (flood) {
                EXPECT_LE(b.FindPlayer("eve")->buffer().buffered(), voice::JitterBuffer::kMaxFrames);
            }
        }
        if (flood) {
            // Its rate plus the burst got through, no more.
            const auto& s = b.FindPlayer("eve")->buffer().stats();
            // Whatever passed the rate limit ends in one of these counters or is still buffered,
            // so the sum is the number let through.
            const int accepted = s.decoded + s.late + s.duplicates + s.overflowed +
                                 static_cast<int>(b.FindPlayer("eve")->buffer().buffered());
            // 50 updates of 20 ms make one second, in which eve sends 500 packets; about 50 plus
            // the burst may pass, with one to spare for rounding.
            EXPECT_LE(accepted, 50 + static_cast<int>(Comms::kBurstFrames) + 1);
            EXPECT_GE(accepted, 50);
        }
        // The auto return type yields a copy, needed because the backend that holds the samples
        // ends with this call.
        return backend.headlessAudio().streamSamples(b.FindPlayer("alice")->stream());
    };
    engine::LogCapture log;
    const std::vector<float> clean = run(false);
    const std::vector<float> flooded = run(true);
    ASSERT_FALSE(clean.empty());
    EXPECT_EQ(flooded, clean);
    EXPECT_TRUE(log.ContainsPart("\"eve\" sends faster than it can speak"));
}

// The stream goes through the runtime's VoiceChat group: its volume reaches the output, at the
// start and when it changes; a positioned speaker is heard from its place.
TEST(Comms, VoiceChatVolumeAndPositionReachTheStream) {
    test_support::HeadlessWorld world;
    auto* audio = world.system<engine::AudioSystem>();
    ASSERT_NE(audio, nullptr);
    // Set before a stream exists, to cover the start; -20 dB is a gain of 10^(-20/20) = 0.1, and
    // the 0 dB set later is 1.0.
    ASSERT_TRUE(audio->mixer().SetFloat("VoiceChat", -20.0f));
    Comms b(&world.backend().audio());
    b.SetLocalPlayerName("bob");
    b.AddPlayer("alice").SetPosition(engine::Vector3{3.0f, 0.0f, 4.0f});
    voice::Encoder encoder;
    const std::vector<float> tone = voice_test::Tone(0.2);
    for (std::size_t i = 0; i < 10; ++i) {
        b.Receive(voice::WritePacket(
            {"alice", static_cast<std::uint16_t>(i), {"bob"}, encoder.Encode(voice_test::FrameAt(tone, i))}));
    }
    b.Update(kFrame);
    const auto& played = world.audioLog().played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_NEAR(played[0].request.groupVolume, 0.1f, 1e-4f);
    EXPECT_EQ(played[0].request.spatialBlend, 1.0f);
    EXPECT_EQ(played[0].request.position, (engine::Vector3{3.0f, 0.0f, 4.0f}));

    audio->mixer().SetFloat("VoiceChat", 0.0f);
    b.FindPlayer("alice")->SetPosition(engine::Vector3{1.0f, 0.0f, 0.0f});
    // The new volume and position reach the running stream; the count of two started streams at
    // the end shows that neither change restarted it.
    b.Update(kFrame);
    ASSERT_FALSE(world.audioLog().volumeChanges().empty());
    EXPECT_NEAR(world.audioLog().volumeChanges().back().groupVolume, 1.0f, 1e-4f);
    ASSERT_FALSE(world.audioLog().positionChanges().empty());
    EXPECT_EQ(world.audioLog().positionChanges().back().position, (engine::Vector3{1.0f, 0.0f, 0.0f}));

    // Losing its avatar makes the voice flat: a positioned stream cannot be, so it restarts.
    const engine::VoiceId positioned = b.FindPlayer("alice")->stream();
    b.FindPlayer("alice")->SetPosition(std::nullopt);
    b.Update(kFrame);
    EXPECT_FALSE(world.audioLog().IsPlaying(positioned));
    ASSERT_EQ(world.audioLog().played().size(), 2u);
    EXPECT_EQ(world.audioLog().played().back().request.spatialBlend, 0.0f);
}

TEST(SpeakingFlag, HangsOverShortPauses) {
    voice::SpeakingFlag flag(0.25);
    EXPECT_FALSE(flag.speaking());
    flag.Update(true, 0.02);
    EXPECT_TRUE(flag.speaking());
    for (int i = 0; i < 12; ++i) {
        flag.Update(false, 0.02); // 240 ms of pause
    }
    EXPECT_TRUE(flag.speaking());
    // Starts the 0.25 s over. Without it the next twelve steps would bring the pause to 0.48 s;
    // with it they reach 0.24 s, and the thirteenth step, at 0.26 s, turns the flag off.
    flag.Update(true, 0.02);
    for (int i = 0; i < 12; ++i) {
        flag.Update(false, 0.02);
    }
    EXPECT_TRUE(flag.speaking());
    flag.Update(false, 0.02);
    EXPECT_FALSE(flag.speaking());
}

} // namespace

namespace {

// Five seconds of a tone over a bad network (10 % lost, 5 % twice, each 0-80 ms late, on a manual
// clock): playback is continuous (one frame per frame sent, and the short concealed tail), nothing
// plays twice and the sound stays close to the tone.
TEST(Comms, AToneSurvivesALossyNetwork) {
    Talker a("alice", {"bob"});
    a.comms.OpenMicrophone(a.backend.microphone());
    engine::HeadlessBackend bBackend;
    Comms b(&bBackend.audio());
    b.SetLocalPlayerName("bob");
    b.AddPlayer("alice");

    // The seed fixes the engine's numbers, but the distributions may turn them into different
    // values on another standard library, so the checks below use bounds or counts kept by the
    // test.
    std::mt19937 random(112);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_real_distribution<double> delay(0.0, 0.08);
    std::multimap<double, Bytes> inFlight; // by arrival time
    const std::vector<float> tone = voice_test::Tone(5.0);
    const std::size_t frames = tone.size() / voice::kFrameSamples;
    int lost = 0;
    int doubled = 0;
    double now = 0.0;
    for (std::size_t i = 0; i < frames + 50; ++i) {
        if (i < frames) {
            a.backend.headlessMicrophone().Feed(tone.data() + i * voice::kFrameSamples, voice::kFrameSamples);
            a.comms.Update(kFrame);
            for (Bytes& p : a.sent) {
                if (chance(random) < 0.10) {
                    ++lost;
                    continue;
                }
                if (chance(random) < 0.05) {
                    ++doubled;
                    // The copy goes in before the original is moved from; in the other order it
                    // would be made from a moved-from vector.
                    inFlight.emplace(now + delay(random), p);
                }
                inFlight.emplace(now + delay(random), std::move(p));
            }
            a.sent.clear();
        }
        // The clock moves before delivery: a packet sent at 0.00 with a delay of 0.05 s arrives in
        // the third round, when now is 0.06.
        now += kFrame;
        while (!inFlight.empty() && inFlight.begin()->first <= now) {
            b.Receive(inFlight.begin()->second);
            inFlight.erase(inFlight.begin());
        }
        b.Update(kFrame);
    }
    ASSERT_GT(lost, 10);
    ASSERT_GT(doubled, 5);
    const voice::RemotePlayer& alice = *b.FindPlayer("alice");
    const auto& stats = alice.buffer().stats();
    // A second copy can come while the first is buffered or after it was played, so both counters
    // are needed to find them all.
    EXPECT_EQ(stats.duplicates + stats.late, doubled)
        << "every second copy dropped, and no first copy came too late";
    const std::vector<float>& heard = bBackend.headlessAudio().streamSamples(alice.stream());
    const double playedFrames = static_cast<double>(heard.size()) / voice::kFrameSamples;
    EXPECT_NEAR(playedFrames, static_cast<double>(frames + voice::JitterBuffer::kMaxConcealedRun), 1.0);
    EXPECT_GT(stats.recovered, 0);
    // Leaves out the first 100 ms, where the codec settles, and the concealed tail past the tone's
    // length.
    const std::vector<float> steady(heard.begin() + 4800,
                                    heard.begin() + static_cast<std::ptrdiff_t>(tone.size()));
    EXPECT_GT(voice_test::BestCorrelation(tone, steady, 4800 + 960), 0.8);
}

} // namespace
