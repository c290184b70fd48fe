#pragma once

#include "server_client/handshake.h"
#include "tests/support/byte_builder.h"
#include "tests/support/economy_script.h"
#include "tests/support/match_script.h"
#include "tests/support/menu_script.h"
#include "tests/support/voice_relay.h"
#include "transport/network_thread.h"
#include "transport/send_option.h"
#include "transport/udp_connection_listener.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// A stand-in game server for the client's tests and for `make run`, built on the transport's UDP
// listener. Its rules are scripted, not a game's: in scripted mode it reads each hello's handshake,
// gives a new user an account token, declares the session fully connected, answers quick play, join
// by code, join by id and create with a fixed lobby, and can play a fixed timeline of match events.
// In raw mode it answers nothing and only sends the exact bytes a test gives it. Either way it
// records every handshake and every message it receives. Thread-safe; its handlers run on its own
// network thread.
class TestGameServer {
public:
    struct Options {
        bool scripted = true;
        // Each new user gets "<tokenPrefix><n>".
        std::string tokenPrefix = "scripted-token-";
        // Plays the timeline right after each scripted join.
        bool timelineAfterJoin = false;
        int timelineIntervalMs = 50;
        // The menus' answers (browser rows, ...).
        MenuScript::Options menus;
        // Plays the host-passing lobby script right after each scripted join that is not a create.
        bool lobbyScriptAfterJoin = false;
        // Log lines of what it does, for the executable.
        std::function<void(const std::string&)> log;
        // A whole match: quick play and ranked queueing join its game, and its events follow the
        // client's loading, start, return to the lobby and leave. Waits are multiplied by the scale;
        // held events wait for SendNextScriptEvent.
        std::optional<MatchScript> matchScript;
        double scriptTimeScale = 1.0;
        bool holdScriptEvents = false;
        // A lobby several clients share, with its voice relay (see VoiceRelay); scripted player 2
        // says its tone this long after each join (negative: only on demand). With a match script the
        // first client to join plays the match and the others join its lobby as guests, whose match
        // requests go unanswered; the game then starts only on the creator's StartGame.
        bool sharedVoiceLobby = false;
        int toneAfterJoinMs = -1;
    };

    struct Received {
        std::uint8_t tag = 0;
        std::vector<std::uint8_t> payload;
        transport::SendOption option = transport::SendOption::None;
    };

    TestGameServer();
    explicit TestGameServer(Options options);
    ~TestGameServer();
    TestGameServer(const TestGameServer&) = delete;
    TestGameServer& operator=(const TestGameServer&) = delete;

    // Binds (port 0: an ephemeral port) and starts receiving.
    void Start(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    void Stop();
    std::uint16_t Port() const;

    std::vector<server_client::HandshakeData> Handshakes() const;
    // Hellos accepted so far (each is one connection).
    int ConnectionCount() const;
    std::vector<Received> ReceivedMessages() const;
    int CountReceived(std::uint8_t tag) const;
    // The payloads of the messages of `tag` received so far, in order.
    std::vector<std::vector<std::uint8_t>> ReceivedPayloads(std::uint8_t tag) const;
    // The tokens this server issued, in order.
    std::vector<std::string> IssuedTokens() const;
    // Why each connection ended on the server's side, in order ("The remote sent a disconnect request"
    // when the client said goodbye; a time-out otherwise).
    std::vector<std::string> DisconnectReasons() const;
    // Waits (real time) until `predicate` holds; false on time-out.
    bool WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) const;

    // To the newest connection. `messages` are exact nested-message bytes, sent as one datagram.
    bool SendRaw(const std::vector<std::uint8_t>& messages,
                 transport::SendOption option = transport::SendOption::Reliable);
    // A disconnect datagram: bare (09) without a payload, else 09 followed by `payload`.
    bool Disconnect(const std::vector<std::uint8_t>& payload = {});
    // A muted server neither sends nor acknowledges anything: to its peers it is gone.
    void SetMuted(bool muted);
    // Sends the scripted timeline (game start, time of day, a notification, night, game end).
    void PlayTimeline(int intervalMs);
    // Sends the host-passing lobby script (MenuScript::HostPassingMessages), one message per interval.
    void PlayHostPassing(int intervalMs);
    const MenuScript& menus() const { return menus_; }
    // The match script's player (null without a script); SendNext sends a held event.
    MatchScriptPlayer* matchScript() { return matchPlayer_.get(); }
    const EconomyScript& economy() const { return economy_; }
    // The shared lobby's voice relay (null without sharedVoiceLobby).
    VoiceRelay* voiceRelay() { return voice_.get(); }
    // Scripted player 2 says its tone to every client of the shared lobby; with `flood` scripted
    // player 3 floods them meanwhile at ten times the frame rate.
    void SayTone(bool flood = false);

    // The platform user id of the scripted lobby's prisoner (the guard has none).
    static constexpr std::uint64_t kScriptedPrisonerPlatformId = 76561190000000003ULL;

    // Scripted messages, as nested-message bytes.
    static ByteBuilder JoinedGameMessage(int localPlayerId, bool creator, const std::string& inviteCode);
    static std::vector<ByteBuilder> TimelineMessages();

private:
    struct Peer;
    void OnNewConnection(const transport::NewConnectionEventArgs& args);
    void OnData(const std::shared_ptr<Peer>& peer, const transport::DataReceivedEventArgs& args);
    void Script(const std::shared_ptr<Peer>& peer, const std::vector<Received>& messages);
    // Joins `peer` to the shared lobby; `answer` sends its JoinedGame with the id it got.
    void JoinSharedLobby(const std::shared_ptr<Peer>& peer, const std::function<void(int id)>& answer);
    // The shared lobby's part of a match script: true when it answered (or dropped) `message`.
    // The match script's answer to a request, sent back to the peer that asked.
    void AnswerFromScript(const std::shared_ptr<Peer>& peer, const Received& message);
    bool SharedScriptedLobby(const std::shared_ptr<Peer>& peer, const Received& message);
    void SendTo(const std::shared_ptr<Peer>& peer, const std::vector<std::uint8_t>& messages,
                transport::SendOption option);
    void SendEconomyAnswer(const std::shared_ptr<Peer>& peer, const EconomyScript::Answer& answer);
    std::shared_ptr<Peer> Newest() const;
    // One message per interval to the newest connection.
    void PlayMessages(const std::vector<ByteBuilder>& messages, int intervalMs);
    void Log(const std::string& line) const;
    void Changed();

    Options options_;
    std::shared_ptr<transport::NetworkThread> thread_;
    std::shared_ptr<transport::UdpConnectionListener> listener_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::shared_ptr<Peer>> peers_;
    std::vector<server_client::HandshakeData> handshakes_;
    std::vector<Received> received_;
    std::vector<std::string> issuedTokens_;
    std::vector<std::string> disconnectReasons_;
    int connections_ = 0;
    std::atomic<bool> muted_{false};
    MenuScript menus_;
    std::unique_ptr<MatchScriptPlayer> matchPlayer_;
    EconomyScript economy_;
    std::unique_ptr<VoiceRelay> voice_;
};

} // namespace test_support
