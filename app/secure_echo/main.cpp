// secure_echo: a small peer for trying the secure datagram layer from outside.
//
//   secure_echo listen --port P --cert CERT.pem --key KEY.pem [--seconds N]
//   secure_echo connect --server HOST:P --pin CERT.pem [--message TEXT] [--count K]
//
// `listen` runs the DTLS listener on 127.0.0.1:P and echoes every message with its send option;
// `connect` pins the server's certificate, sends TEXT K times as reliable messages and prints each
// echo on its own line. Exit codes: 0 success, 1 failure (the reason on standard error), 2 usage.
#include "secure_transport/dtls_client_connection.h"
#include "secure_transport/dtls_connection_listener.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"

#include <asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::atomic<bool> stopRequested{false};

void OnSignal(int) {
    stopRequested.store(true);
}

int Usage() {
    std::cerr << "usage: secure_echo listen --port P --cert CERT.pem --key KEY.pem [--seconds N]\n"
                 "       secure_echo connect --server HOST:P --pin CERT.pem [--message TEXT] [--count K]\n";
    return 2;
}

// --name value pairs after the command; nullopt when malformed.
std::optional<std::map<std::string, std::string>> ParseOptions(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 2; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name.rfind("--", 0) != 0 || i + 1 >= argc) {
            return std::nullopt;
        }
        options[name.substr(2)] = argv[i + 1];
    }
    return options;
}

std::optional<int> ParseNumber(const std::string& text, int minimum, int maximum) {
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        if (used != text.size() || value < minimum || value > maximum) {
            return std::nullopt;
        }
        return static_cast<int>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void Send(transport::TransportConnection& connection, std::span<const std::uint8_t> payload,
          transport::SendOption option) {
    transport::MessageWriter* writer = transport::MessageWriter::Get(option);
    writer->Write(payload);
    connection.Send(*writer);
    writer->Recycle();
}

int Listen(const std::map<std::string, std::string>& options) {
    if (!options.count("port") || !options.count("cert") || !options.count("key")) {
        return Usage();
    }
    const auto port = ParseNumber(options.at("port"), 0, 65535);
    std::optional<int> seconds;
    if (options.count("seconds")) {
        seconds = ParseNumber(options.at("seconds"), 0, 1 << 30);
    }
    if (!port || (options.count("seconds") && !seconds)) {
        return Usage();
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    try {
        auto listener = secure_transport::DtlsConnectionListener::Create(
            2,
            asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(*port)),
            transport::NullLogger::Instance());
        listener->SetCertificate(secure_transport::Certificate::FromPemFile(options.at("cert")),
                                 secure_transport::PrivateKey::FromPemFile(options.at("key")));
        listener->AddNewConnectionHandler([](const transport::NewConnectionEventArgs& e) {
            std::weak_ptr<transport::UdpConnection> weak = e.Connection;
            e.Connection->AddDataReceivedHandler([weak](transport::DataReceivedEventArgs args) {
                const auto payload = args.Message->Payload();
                const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
                args.Message->Recycle();
                if (auto connection = weak.lock()) {
                    Send(*connection, bytes, args.Option);
                }
            });
        });
        listener->Start();
        std::cout << "listening 127.0.0.1:" << listener->LocalEndPoint().port() << std::endl;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds.value_or(0));
        while (!stopRequested.load() && (!seconds || std::chrono::steady_clock::now() < until)) {
            std::this_thread::sleep_for(20ms);
        }
        listener->Dispose();
    } catch (const std::exception& error) {
        std::cerr << "secure_echo: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

int Connect(const std::map<std::string, std::string>& options) {
    if (!options.count("server") || !options.count("pin")) {
        return Usage();
    }
    const std::string server = options.at("server");
    const auto colon = server.rfind(':');
    if (colon == std::string::npos) {
        return Usage();
    }
    const auto port = ParseNumber(server.substr(colon + 1), 1, 65535);
    int count = 1;
    if (options.count("count")) {
        const auto parsed = ParseNumber(options.at("count"), 1, 1000000);
        if (!parsed) {
            return Usage();
        }
        count = *parsed;
    }
    if (!port) {
        return Usage();
    }
    const std::string message = options.count("message") ? options.at("message") : "hello";
    try {
        asio::io_context context;
        asio::ip::udp::resolver resolver(context);
        const auto results =
            resolver.resolve(asio::ip::udp::v4(), server.substr(0, colon), server.substr(colon + 1));
        if (results.empty()) {
            std::cerr << "secure_echo: cannot resolve " << server << "\n";
            return 1;
        }
        std::mutex mutex;
        std::vector<std::string> echoes;
        std::optional<std::string> ended;
        // A network thread of our own, joined before the program ends (and before the state its
        // handlers write goes), so that nothing it holds outlives main.
        auto thread = transport::NetworkThread::Create();
        struct Join {
            std::shared_ptr<transport::NetworkThread> thread;
            ~Join() { thread->Shutdown(); }
        } join{thread};
        auto client = secure_transport::DtlsClientConnection::Create(transport::NullLogger::Instance(),
                                                                     results.begin()->endpoint(),
                                                                     transport::IPMode::IPv4, {}, thread);
        client->SetValidServerCertificates({secure_transport::Certificate::FromPemFile(options.at("pin"))});

        client->AddDataReceivedHandler([&](transport::DataReceivedEventArgs e) {
            const auto payload = e.Message->Payload();
            std::lock_guard lock(mutex);
            echoes.emplace_back(payload.begin(), payload.end());
            e.Message->Recycle();
        });
        client->AddDisconnectedHandler(
            [&](transport::TransportConnection*, const transport::DisconnectedEventArgs& e) {
                std::lock_guard lock(mutex);
                ended = e.Reason.empty() ? std::string("disconnected") : e.Reason;
            });
        client->ConnectAsync({});

        std::size_t printed = 0;
        bool sent = false;
        auto lastProgress = std::chrono::steady_clock::now();
        for (;;) {
            client->Tick();
            std::vector<std::string> fresh;
            std::optional<std::string> failure;
            {
                std::lock_guard lock(mutex);
                fresh.assign(echoes.begin() + static_cast<long>(printed), echoes.end());
                failure = ended;
            }
            for (const auto& echo : fresh) {
                std::cout << echo << "\n";
            }
            if (!fresh.empty()) {
                std::cout.flush();
                printed += fresh.size();
                lastProgress = std::chrono::steady_clock::now();
            }
            if (printed >= static_cast<std::size_t>(count)) {
                client->Disconnect("done");
                return 0;
            }
            if (failure) {
                std::cerr << "secure_echo: " << *failure << "\n";
                return 1;
            }
            if (!sent && client->State() == transport::TransportConnectionState::Connected) {
                const std::span<const std::uint8_t> bytes(
                    reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
                for (int i = 0; i < count; ++i) {
                    Send(*client, bytes, transport::SendOption::Reliable);
                }
                sent = true;
                lastProgress = std::chrono::steady_clock::now();
            }
            if (std::chrono::steady_clock::now() - lastProgress > 10s) {
                std::cerr << "secure_echo: no progress for 10 s"
                          << (sent ? "" : " (the handshake did not complete)") << "\n";
                client->Dispose();
                return 1;
            }
            std::this_thread::sleep_for(10ms);
        }
    } catch (const std::exception& error) {
        std::cerr << "secure_echo: " << error.what() << "\n";
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        return Usage();
    }
    if (command == "listen") {
        return Listen(*options);
    }
    if (command == "connect") {
        return Connect(*options);
    }
    return Usage();
}
