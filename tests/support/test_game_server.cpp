/*
 * Runs a scripted UDP server: each accepted connection becomes a Peer, and each datagram is split
 * into nested messages, recorded, and in scripted mode passed along a chain of scripts until one
 * answers. Answers go out through SendTo, and delayed ones are posted to the network thread. Tests
 * read the records from their own thread, so `mutex_` guards the peers and the records, and
 * Changed wakes WaitFor after each addition. Start must come before Port gives a usable number,
 * and Stop ends the listener and the peers.
 */
#include "tests/support/test_game_server.h"
#include "tests/support/chat_script.h"
#include "tests/support/meta_script.h"

#include "server_client/message_serializer.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/transport_logger.h"

#include <asio/ip/address.hpp>

namespace test_support {
namespace {

// Client tags the script answers.
constexpr std::uint8_t kCreateGame = 2;
constexpr std::uint8_t kJoinAnyGame = 5;
constexpr std::uint8_t kStartGame = 11;
constexpr std::uint8_t kClientVoicePacket = 15;
// Server tags it sends.
constexpr std::uint8_t kFullyConnected = 1;
constexpr std::uint8_t kAccount = 4;
constexpr std::uint8_t kJoinedGame = 5;

// Splits a datagram payload into its nested messages without the client's reader.
std::vector<TestGameServer::Received> SplitMessages(const std::uint8_t* bytes, int length,
                                                    transport::SendOption option) {
    std::vector<TestGameServer::Received> out;
    int at = 0;
    // Each message is a two-byte little-endian length, a tag byte and the payload, and the length
    // leaves out those three header bytes. For 02 00 05 AA BB the size is 2, the tag is 5 and `at`
    // moves on by 5. An empty payload still moves it by 3, so the loop ends.
    while (at + 3 <= length) {
        const int size = bytes[at] | (bytes[at + 1] << 8);
        // A length that runs past the datagram ends the split; the messages already read are kept
        // and the tail is dropped.
        if (at + 3 + size > length) {
            break;
        }
        TestGameServer::Received message;
        message.tag = bytes[at + 2];
        message.payload.assign(bytes + at + 3, bytes + at + 3 + size);
        message.option = option;
        out.push_back(std::move(message));
        at += 3 + size;
    }
    return out;
}

// The connection type's name, for the log.
std::string HandshakeTypeName(server_client::HandshakeConnectionType type) {
    switch (type) {
    case server_client::HandshakeConnectionType::NewUser:
        return "NewUser";
    case server_client::HandshakeConnectionType::ExistingUser:
        return "ExistingUser";
    case server_client::HandshakeConnectionType::Steam:
        return "Steam";
    }
    return "unknown";
}

} // namespace

// The peer's address also serves as its key in the voice relay, so one Peer object must stand for
// one connection throughout.
struct TestGameServer::Peer {
    std::shared_ptr<transport::UdpConnection> connection;
    std::string token; // the account it speaks for: the one it gave, else the one issued to it
};

TestGameServer::TestGameServer() : TestGameServer(Options{}) {}

// `options_` is declared before `menus_` in the class, so it is already filled when `menus_` reads
// from it. Keep that order, since the parameter has been moved from by then.
TestGameServer::TestGameServer(Options options)
    : options_(std::move(options)), thread_(transport::NetworkThread::Create()), menus_(options_.menus) {
    // This must come before the match player is built below, because the player is given this same
    // script.
    if (options_.sharedVoiceLobby && options_.matchScript) {
        // Guests come when they come: the game waits for its creator instead of its own start time.
        options_.matchScript->startAfter.reset();
    }
    if (options_.matchScript) {
        matchPlayer_ = std::make_unique<MatchScriptPlayer>(*options_.matchScript, options_.scriptTimeScale,
                                                           options_.holdScriptEvents,
                                                           [this](const std::string& line) { Log(line); });
    }
    // The relay is given the script's local player id because SharedScriptedLobby compares each
    // joiner's id with it to tell the match's own client from a guest.
    if (options_.sharedVoiceLobby && options_.matchScript) {
        std::vector<int> scripted;
        for (const auto& player : options_.matchScript->players) {
            scripted.push_back(player.id);
        }
        voice_ = std::make_unique<VoiceRelay>(options_.matchScript->localPlayerId, scripted);
    } else if (options_.sharedVoiceLobby) {
        voice_ = std::make_unique<VoiceRelay>();
    }
}

// Handlers and posted work capture `this`, so connections are closed and the thread is shut down
// before the members are destroyed.
TestGameServer::~TestGameServer() {
    Stop();
    thread_->Shutdown();
}

void TestGameServer::Start(const std::string& address, std::uint16_t port) {
    const asio::ip::udp::endpoint endPoint(asio::ip::make_address(address), port);
    listener_ = transport::UdpConnectionListener::Create(endPoint, transport::IPMode::IPv4,
                                                         transport::NullLogger::Instance(), thread_);
    // The handler is added before the listener starts, so the first hello already finds it.
    listener_->AddNewConnectionHandler(
        [this](const transport::NewConnectionEventArgs& args) { OnNewConnection(args); });
    listener_->Start();
    Log("listening on " + address + ":" + std::to_string(Port()));
}

// The listener goes first, then the peers it produced. A second call, such as the destructor's
// after an explicit Stop, finds no listener and an empty list and does nothing. The records stay
// readable afterwards.
void TestGameServer::Stop() {
    if (listener_) {
        listener_->Dispose();
        listener_.reset();
    }
    std::lock_guard lock(mutex_);
    for (auto& peer : peers_) {
        peer->connection->Dispose();
    }
    peers_.clear();
}

// Gives 0 before Start and after Stop. After a Start with port 0 it gives the port the system
// chose.
std::uint16_t TestGameServer::Port() const {
    return listener_ ? listener_->LocalEndPoint().port() : 0;
}

// Lines come from the network thread and also from callers of Start or PlayTimeline, so the
// callback must cope with more than one thread.
void TestGameServer::Log(const std::string& line) const {
    if (options_.log) {
        options_.log(line);
    }
}

// Notifies without holding `mutex_`. A waiter that misses the call loses little, since WaitFor
// looks again after 5 milliseconds.
void TestGameServer::Changed() {
    changed_.notify_all();
}

void TestGameServer::OnNewConnection(const transport::NewConnectionEventArgs& args) {
    server_client::HandshakeData handshake;
    try {
        handshake = server_client::MessageSerializer::ReadHandshake(*args.HandshakeData);
    } catch (const std::exception& e) {
        // A hello that cannot be read is refused before it is counted or recorded, so
        // ConnectionCount and Handshakes leave it out.
        Log(std::string("unreadable handshake: ") + e.what());
        args.Connection->Disconnect("bad handshake");
        return;
    }
    auto peer = std::make_shared<Peer>();
    peer->connection = args.Connection;
    // The peer owns the connection and the connection holds this handler. A strong pointer here
    // would make a cycle that keeps both alive.
    std::weak_ptr<Peer> weak = peer;
    peer->connection->AddDataReceivedHandler([this, weak](transport::DataReceivedEventArgs e) {
        if (auto p = weak.lock()) {
            OnData(p, e);
        } else {
            // The handler has to hand the reader back even when the peer is gone; otherwise OnData
            // does it.
            e.Message->Recycle();
        }
    });
    // The raw pointer is only a key for the relay and is never dereferenced here. Peers stay in
    // `peers_` until Stop, so a later peer cannot take the same address in the meantime.
    peer->connection->AddDisconnectedHandler(
        [this, key = peer.get()](transport::TransportConnection*, const transport::DisconnectedEventArgs& e) {
            if (voice_) {
                voice_->Leave(key);
            }
            {
                std::lock_guard lock(mutex_);
                disconnectReasons_.push_back(e.Reason);
            }
            Changed();
            Log("client disconnected: " + e.Reason);
        });
    std::string token;
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        ++connections_;
        handshakes_.push_back(handshake);
        peers_.push_back(peer);
        // A token counts as known only if this server object issued it. In raw mode nothing is
        // issued, so none is ever known.
        if (const auto* given = std::get_if<std::string>(&handshake.payload)) {
            for (const auto& issued : issuedTokens_) {
                known = known || issued == *given;
            }
        }
        // A client with an unknown token is treated like a new one. With the default prefix the
        // first gets "scripted-token-1" and the second "scripted-token-2"; a return with
        // "scripted-token-1" adds nothing to the list.
        if (options_.scripted && !known) {
            token = options_.tokenPrefix + std::to_string(issuedTokens_.size() + 1);
            issuedTokens_.push_back(token);
        }
        peer->token = known ? std::get<std::string>(handshake.payload) : token;
    }
    Changed();
    Log("client connected with handshake " + HandshakeTypeName(handshake.connectionType));
    if (!options_.scripted) {
        return;
    }
    // After the hello's acknowledgement has gone out, so the client is connected when these arrive.
    thread_->Post(0, [this, peer, token] {
        // The token is empty for a known account, which already has one, so that client's first
        // message is FullyConnected.
        if (!token.empty()) {
            SendTo(peer, ByteBuilder().Message(kAccount, ByteBuilder().U8(0).Str(token)),
                   transport::SendOption::Reliable);
            Log("issued an account token");
        }
        SendTo(peer, ByteBuilder().Message(kFullyConnected, ByteBuilder()), transport::SendOption::Reliable);
        Log("sent FullyConnected");
        // `peer->token` is used rather than the captured `token`, because the latter is empty for
        // a returning account.
        SendTo(peer, economy_.OnFullyConnected(peer->token), transport::SendOption::Reliable);
        Log("sent the inventory");
        SendTo(peer, MetaScript::RankedDataUpdate().Bytes(), transport::SendOption::Reliable);
        Log("sent the ranked data");
    });
}

void TestGameServer::OnData(const std::shared_ptr<Peer>& peer, const transport::DataReceivedEventArgs& args) {
    transport::MessageReader* reader = args.Message;
    const std::uint8_t* start = std::as_const(*reader).Buffer() + reader->ReadHead();
    const int length = reader->BytesRemaining();
    // SplitMessages copies the payloads, so the reader can be recycled right after it. `start`
    // must not be used beyond that point.
    auto messages = SplitMessages(start, length, args.Option);
    reader->Recycle();
    {
        // Recording comes before scripting, so a test that has seen an answer also finds the
        // request among the received messages.
        std::lock_guard lock(mutex_);
        received_.insert(received_.end(), messages.begin(), messages.end());
    }
    Changed();
    if (options_.scripted) {
        Script(peer, messages);
    }
}

// Handlers are tried in a fixed order: chat, the shared lobby's guest rules, the match script, the
// fixed tags, then the economy and the menus. The first to take a message ends its handling, so
// moving one changes who answers a tag that two of them know.
void TestGameServer::Script(const std::shared_ptr<Peer>& peer, const std::vector<Received>& messages) {
    for (const auto& message : messages) {
        // Without a match script the echo speaks as player 1, the same id the plain lobby join
        // gives. When there is no echo, the message goes on to the later handlers.
        if (auto echo = ChatScript::Answers(message.tag)
                            ? ChatScript::Echo(matchPlayer_ ? matchPlayer_->script().localPlayerId : 1,
                                               message.payload)
                            : std::nullopt) {
            SendTo(peer, echo->Bytes(), transport::SendOption::Reliable);
            continue;
        }
        // This has to come before the match script, which would otherwise answer a guest's
        // requests too.
        if (voice_ && matchPlayer_ && SharedScriptedLobby(peer, message)) {
            continue;
        }
        if (matchPlayer_ && MatchScriptPlayer::Answers(message.tag)) {
            AnswerFromScript(peer, message);
            continue;
        }
        switch (message.tag) {
        case kJoinAnyGame:
        case kCreateGame: {
            const bool creator = message.tag == kCreateGame;
            auto answer = [this, peer, creator](int id) {
                SendTo(peer, JoinedGameMessage(id, creator, "SCRIPT"), transport::SendOption::Reliable);
                Log("sent JoinedGame to a scripted lobby");
            };
            // With a relay the id comes from the shared lobby; without one, each client is player
            // 1 of its own lobby.
            if (voice_) {
                JoinSharedLobby(peer, answer);
            } else {
                answer(1);
            }
            // The timeline goes to the newest connection, which need not be `peer` when several
            // clients are connected.
            if (options_.timelineAfterJoin) {
                PlayTimeline(options_.timelineIntervalMs);
            }
            break;
        }
        case kClientVoicePacket:
            if (voice_) {
                voice_->Relay(peer.get(), message.payload, message.option);
            }
            break;
        case kStartGame:
            // Without a match script the lobby's start answers with the timeline's game start.
            SendTo(peer, TimelineMessages().front().Bytes(), transport::SendOption::Reliable);
            Log("sent the game start");
            break;
        default:
            // The economy is asked first, and the menus only see what it leaves unanswered. A tag
            // neither knows gets no reply, but it has been recorded.
            if (auto economy = economy_.Respond(peer->token, message.tag, message.payload)) {
                SendEconomyAnswer(peer, *economy);
            } else if (auto answer = menus_.Answer(message.tag, message.payload)) {
                SendTo(peer, *answer, transport::SendOption::Reliable);
                Log("answered the menus' request " + std::to_string(message.tag));
                // Byte 2 is the tag of the answer's first nested message, after its two length
                // bytes. The size check keeps the index in range, and later messages in the same
                // answer are not looked at.
                const bool joined = answer->size() > 2 && (*answer)[2] == kJoinedGame;
                // When both options are set the timeline wins and the host-passing script is not
                // played.
                if (joined && options_.timelineAfterJoin) {
                    PlayTimeline(options_.timelineIntervalMs);
                } else if (joined && options_.lobbyScriptAfterJoin) {
                    PlayHostPassing(options_.timelineIntervalMs);
                }
            }
            break;
        }
    }
}

void TestGameServer::JoinSharedLobby(const std::shared_ptr<Peer>& peer,
                                     const std::function<void(int id)>& answer) {
    // The relay's send callback holds the peer weakly, so the lobby does not keep a peer alive and
    // sends to one that is gone are skipped.
    std::weak_ptr<Peer> weak = peer;
    voice_->Join(
        peer.get(),
        [this, weak](const std::vector<std::uint8_t>& bytes, transport::SendOption option) {
            if (auto p = weak.lock()) {
                SendTo(p, bytes, option);
            }
        },
        answer);
    // Zero still plays the tone, as soon as the network thread gets to it; only a negative value
    // turns it off. Each join schedules its own tone.
    if (options_.toneAfterJoinMs >= 0) {
        thread_->Post(options_.toneAfterJoinMs, [this] { SayTone(); });
    }
}

// Both callbacks go to the match player: one sends to the peer that asked, the other runs delayed
// steps on the network thread. The first holds the peer strongly, so events still waiting keep
// their receiver.
void TestGameServer::AnswerFromScript(const std::shared_ptr<Peer>& peer, const Received& message) {
    matchPlayer_->OnRequest(
        message.tag, message.payload,
        [this, peer](const std::vector<std::uint8_t>& bytes) {
            SendTo(peer, bytes, transport::SendOption::Reliable);
        },
        [this](int delayMs, std::function<void()> action) { thread_->Post(delayMs, std::move(action)); });
}

bool TestGameServer::SharedScriptedLobby(const std::shared_ptr<Peer>& peer, const Received& message) {
    const int scriptedId = matchPlayer_->script().localPlayerId;
    if (message.tag == kJoinAnyGame) {
        // If the script's local player is 1, the client given id 1 gets the match script's own
        // answer and one given another id gets a guest's JoinedGame. `message` is captured by
        // reference, so the answer has to run before Join returns.
        JoinSharedLobby(peer, [this, peer, &message, scriptedId](int id) {
            if (id == scriptedId) {
                AnswerFromScript(peer, message);
                return;
            }
            SendTo(peer, matchPlayer_->GuestJoinedGame(id).Bytes(), transport::SendOption::Reliable);
            Log("sent JoinedGame to player " + std::to_string(id) + ", a guest of the shared lobby");
        });
        return true;
    }
    // The match script plays one client's game: a guest's requests of it would replay that game.
    const int id = voice_->IdOf(peer.get());
    // An id of 0 means the peer has not joined the lobby, so its requests go on to the match
    // script. For a guest, true drops the request unanswered, while tags the match script does not
    // know, such as voice, still pass.
    return id != 0 && id != scriptedId && MatchScriptPlayer::Answers(message.tag);
}

void TestGameServer::SendEconomyAnswer(const std::shared_ptr<Peer>& peer,
                                       const EconomyScript::Answer& answer) {
    std::vector<std::shared_ptr<Peer>> to{peer};
    if (answer.toEveryone) {
        // The list is copied under the lock and the sending happens after it is released, so a
        // slow or failing send does not block the handlers that need `mutex_`.
        std::lock_guard lock(mutex_);
        to = peers_;
    }
    for (const auto& each : to) {
        SendTo(each, answer.messages, transport::SendOption::Reliable);
    }
    Log(answer.what);
}

void TestGameServer::SendTo(const std::shared_ptr<Peer>& peer, const std::vector<std::uint8_t>& messages,
                            transport::SendOption option) {
    transport::MessageWriter* writer = transport::MessageWriter::Get(option);
    writer->Write(std::span<const std::uint8_t>(messages));
    // A failed send is logged and goes no further, so the writer is still recycled and a loop over
    // several peers carries on with the next.
    try {
        peer->connection->Send(*writer);
    } catch (const std::exception& e) {
        Log(std::string("send failed: ") + e.what());
    }
    writer->Recycle();
}

// Peers are appended as they connect, so the last is the newest. Null means none has connected
// since the start or the last Stop.
std::shared_ptr<TestGameServer::Peer> TestGameServer::Newest() const {
    std::lock_guard lock(mutex_);
    return peers_.empty() ? nullptr : peers_.back();
}

bool TestGameServer::SendRaw(const std::vector<std::uint8_t>& messages, transport::SendOption option) {
    auto peer = Newest();
    if (!peer) {
        return false;
    }
    SendTo(peer, messages, option);
    return true;
}

// True means there was a connection to close, not that the client received the datagram.
bool TestGameServer::Disconnect(const std::vector<std::uint8_t>& payload) {
    auto peer = Newest();
    if (!peer) {
        return false;
    }
    if (payload.empty()) {
        peer->connection->Disconnect("scripted disconnect");
        return true;
    }
    transport::MessageWriter* writer = transport::MessageWriter::Get(transport::SendOption::None);
    writer->Write(std::span<const std::uint8_t>(payload));
    peer->connection->Disconnect("scripted disconnect", writer);
    // The writer is still owned here after Disconnect, so it is recycled here, as in SendTo.
    writer->Recycle();
    return true;
}

void TestGameServer::SetMuted(bool muted) {
    muted_.store(muted);
    if (listener_) {
        listener_->SendTestDropRate.store(muted ? 1 : -1);
    }
}

// Does nothing without a shared lobby. The relay gets the network thread as its timer, so this
// call returns without waiting for the tone to finish.
void TestGameServer::SayTone(bool flood) {
    if (voice_) {
        voice_->SayTone(
            [this](int delayMs, std::function<void()> work) { thread_->Post(delayMs, std::move(work)); },
            flood);
        Log("scripted player 2 says its tone");
    }
}

// The messages are only queued here, so the log line appears before the first of them has gone
// out.
void TestGameServer::PlayTimeline(int intervalMs) {
    PlayMessages(TimelineMessages(), intervalMs);
    Log("playing the timeline");
}

void TestGameServer::PlayHostPassing(int intervalMs) {
    PlayMessages(MenuScript::HostPassingMessages(), intervalMs);
    Log("playing the host-passing script");
}

// The receiver is chosen once, at the call; a client that connects while the messages are playing
// does not take over the rest.
void TestGameServer::PlayMessages(const std::vector<ByteBuilder>& messages, int intervalMs) {
    auto peer = Newest();
    if (!peer) {
        return;
    }
    int delay = 0;
    for (const auto& message : messages) {
        // Delays are counted from the call and add up. At 50 milliseconds the six timeline
        // messages are due at 50, 100 and so on up to 300, which keeps them in order.
        delay += intervalMs;
        // The bytes are copied because the caller's list is usually a temporary that is gone when
        // the posted work runs.
        std::vector<std::uint8_t> bytes = message.Bytes();
        thread_->Post(delay, [this, peer, bytes] { SendTo(peer, bytes, transport::SendOption::Reliable); });
    }
}

// Builds the local player's part first and then the two scripted players, ids 2 and 3. The order
// of the calls is the wire layout, so a field cannot be moved or left out without shifting all
// that follow.
ByteBuilder TestGameServer::JoinedGameMessage(int localPlayerId, bool creator,
                                              const std::string& inviteCode) {
    ByteBuilder payload;
    payload.Packed(localPlayerId)
        .NoSkins()
        .Packed(8)
        .Bool(false)
        .Bool(false)
        .Str(inviteCode)
        .U8(1)
        .Bool(true)
        .Settings();
    payload.U8(creator ? 1 : 0);
    payload.Packed(2)
        .Str("Scripted Guard")
        .Movement(1, 0, 2, 90, 0, 0, false)
        .NoSkins()
        .Bool(false)
        .Bool(false);
    // The true flag announces the platform id that follows it. The guard's entry has false there
    // and goes straight to its last flag. The prisoner's last flag is set only when the client
    // joined a lobby it did not create.
    payload.Packed(3)
        .Str("Scripted Prisoner")
        .Movement(-1, 0, 4, 180, 0, 0, false)
        .NoSkins()
        .Bool(true)
        .U64(kScriptedPrisonerPlatformId)
        .Bool(!creator);
    return ByteBuilder().Message(kJoinedGame, payload);
}

// The game start must stay first, because Script answers a StartGame request with the front of
// this list.
std::vector<ByteBuilder> TestGameServer::TimelineMessages() {
    std::vector<ByteBuilder> out;
    // Game start: seed, no explore mode, no concrete walls; the local player is a prisoner.
    out.push_back(ByteBuilder().Message(10, ByteBuilder()
                                                .Packed(1234)
                                                .Bool(false)
                                                .Packed(0)
                                                .Packed(1)
                                                .U8(1)
                                                .U8(0)
                                                .Packed(2)
                                                .U8(0)
                                                .U8(0)
                                                .Packed(3)
                                                .U8(1)
                                                .U8(1)));
    out.push_back(ByteBuilder().Message(20, ByteBuilder().Bool(true).Packed(120).U8(1))); // day 1 begins
    out.push_back(ByteBuilder().Message(14, ByteBuilder().U8(5)));                        // inventory full
    out.push_back(ByteBuilder().Message(20, ByteBuilder().Bool(false).Packed(60).U8(1))); // night 1
    out.push_back(ByteBuilder().Message(25, ByteBuilder().U8(0).U8(1))); // days passed, 1 escaped
    out.push_back(ByteBuilder().Message(8, ByteBuilder().U8(4)));        // kicked: game finished
    return out;
}

// This and the other record readers return copies made under the lock, so a test can go through
// them while the network thread adds more.
std::vector<server_client::HandshakeData> TestGameServer::Handshakes() const {
    std::lock_guard lock(mutex_);
    return handshakes_;
}

int TestGameServer::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::vector<TestGameServer::Received> TestGameServer::ReceivedMessages() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// Counts over all connections since the server was created, as nothing clears the records. To
// check for a new message, compare with an earlier count.
int TestGameServer::CountReceived(std::uint8_t tag) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& message : received_) {
        count += message.tag == tag ? 1 : 0;
    }
    return count;
}

std::vector<std::vector<std::uint8_t>> TestGameServer::ReceivedPayloads(std::uint8_t tag) const {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::uint8_t>> payloads;
    for (const auto& message : received_) {
        if (message.tag == tag) {
            payloads.push_back(message.payload);
        }
    }
    return payloads;
}

std::vector<std::string> TestGameServer::IssuedTokens() const {
    std::lock_guard lock(mutex_);
    return issuedTokens_;
}

std::vector<std::string> TestGameServer::DisconnectReasons() const {
    std::lock_guard lock(mutex_);
    return disconnectReasons_;
}

// The predicate runs without `mutex_` held, so it may call the locking readers such as
// CountReceived. It is tested before the deadline, so even a zero timeout gives it one chance to
// succeed.
bool TestGameServer::WaitFor(const std::function<bool()>& predicate,
                             std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::unique_lock lock(mutex_);
        // The short wait also covers conditions that no Changed call announces, such as state kept
        // by the test itself. The result of the wait is ignored because the loop tests the
        // predicate again anyway.
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace test_support
