#include "transport/polled_client_connection.h"

#include "transport/connection_statistics.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/udp_client_connection.h"

#include <asio/buffer.hpp>

#include <chrono>
#include <thread>

namespace transport {

namespace {

bool IsClosedError(const std::error_code& error) {
    return error == asio::error::operation_aborted || error == asio::error::bad_descriptor ||
           error == asio::error::shut_down;
}

constexpr int ConnectTickMs = 100;
constexpr const char* TickErrorPrefix = "FixedUpdate: ";

} // namespace

std::shared_ptr<PolledUdpClientConnection>
PolledUdpClientConnection::Create(ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
                                  transport::IPMode mode, std::shared_ptr<NetworkThread> thread) {
    std::shared_ptr<PolledUdpClientConnection> connection(
        new PolledUdpClientConnection(logger, remoteEndPoint, mode, std::move(thread)));
    // The base constructor cannot reach an override of OnStateChanged; report the first state here.
    connection->OnStateChanged(TransportConnectionState::NotConnected);
    return connection;
}

PolledUdpClientConnection::PolledUdpClientConnection(ITransportLogger& logger,
                                                     const asio::ip::udp::endpoint& remoteEndPoint,
                                                     transport::IPMode mode,
                                                     std::shared_ptr<NetworkThread> thread)
    : UdpConnection(logger, thread), thread_(std::move(thread)),
      socket_(UdpConnection::CreateSocket(thread_->Context(), mode)) {
    SetEndPoint(remoteEndPoint);
    SetIPMode(mode);
}

PolledUdpClientConnection::~PolledUdpClientConnection() {
    CloseSocket();
}

asio::ip::udp::endpoint PolledUdpClientConnection::LocalEndPoint() const {
    std::lock_guard lock(socketMutex_);
    std::error_code error;
    return socket_.local_endpoint(error);
}

void PolledUdpClientConnection::ConnectAsync(const std::vector<std::uint8_t>& handshake) {
    if (IsDisposed()) {
        throw InvalidOperationError("A disposed connection cannot connect again");
    }
    SetState(TransportConnectionState::Connecting);
    try {
        std::lock_guard lock(socketMutex_);
        const auto any = IPMode() == transport::IPMode::IPv6 ? asio::ip::address(asio::ip::address_v6::any())
                                                             : asio::ip::address(asio::ip::address_v4::any());
        socket_.bind(asio::ip::udp::endpoint(any, 0));
    } catch (const std::system_error&) {
        SetState(TransportConnectionState::NotConnected);
        throw OrvaneException("A SocketException occurred while binding to the port.",
                              std::current_exception());
    }
    BeforeListening();
    StartListening();
    try {
        SendHello(handshake, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            auto& connection = static_cast<PolledUdpClientConnection&>(*self);
            if (connection.State() != TransportConnectionState::Connecting || connection.IsDisposed()) {
                return;
            }
            connection.InitializeKeepAliveTimer();
            if (connection.ExchangeState(TransportConnectionState::Connecting,
                                         TransportConnectionState::Connected)) {
                connection.OnStateChanged(TransportConnectionState::Connected);
            }
        });
    } catch (const ConnectionClosedError&) {
        // Receiving could not start and the connection has already ended with its reason.
    }
}

void PolledUdpClientConnection::Connect(const std::vector<std::uint8_t>& handshake, int timeoutMs) {
    ConnectAsync(handshake);
    for (int waited = 0; waited < timeoutMs && State() == TransportConnectionState::Connecting;
         waited += ConnectTickMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ConnectTickMs));
        Tick();
    }
}

void PolledUdpClientConnection::Tick() {
    try {
        OnTick();
    } catch (const std::exception& error) {
        Logger().WriteError(std::string(TickErrorPrefix) + error.what());
    }
    try {
        ResendPackets();
    } catch (const std::exception& error) {
        Logger().WriteError(std::string(TickErrorPrefix) + error.what());
    }
}

void PolledUdpClientConnection::StartListening() {
    const int lag = TestLagMs.load();
    if (lag > 0) {
        thread_->Post(lag, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                static_cast<PolledUdpClientConnection&>(*self).BeginReceive();
            }
        });
        return;
    }
    BeginReceive();
}

void PolledUdpClientConnection::BeginReceive() {
    MessageReader* reader = MessageReader::GetSized(ReceiveBufferSize);
    std::string failure;
    {
        std::lock_guard lock(socketMutex_);
        if (socketClosed_) {
            reader->Recycle();
            return;
        }
        try {
            // Held weakly: a connection its owner has let go of is closed by its destructor, and the
            // aborted receive then only gives its reader back.
            std::weak_ptr<UdpConnection> weak = weak_from_this();
            socket_.async_receive_from(asio::buffer(reader->Buffer(), ReceiveBufferSize), receiveSender_,
                                       [weak, reader](const std::error_code& error, std::size_t n) {
                                           if (auto self = weak.lock()) {
                                               static_cast<PolledUdpClientConnection&>(*self).ReadCallback(
                                                   reader, error, n);
                                           } else {
                                               reader->Recycle();
                                           }
                                       });
            return;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    reader->Recycle();
    DisconnectInternal(InternalErrors::SocketExceptionReceive,
                       "Socket exception while reading data: " + failure);
}

void PolledUdpClientConnection::ReadCallback(MessageReader* reader, const std::error_code& error,
                                             std::size_t bytesReceived) {
    try {
        if (error) {
            reader->Recycle();
            if (IsClosedError(error)) {
                return;
            }
            if (error == asio::error::connection_refused) {
                StartListening();
                return;
            }
            DisconnectInternal(InternalErrors::SocketExceptionReceive,
                               "Socket exception while reading data: " + error.message());
            return;
        }
        const asio::ip::udp::endpoint sender = receiveSender_;
        const int n = static_cast<int>(bytesReceived);
        reader->SetLength(n);
        if (!SameEndPoint(sender, EndPoint())) {
            reader->Recycle();
            foreignDropped_.fetch_add(1);
            Logger().WriteVerbose("Dropped a datagram from " + sender.address().to_string() + ":" +
                                  std::to_string(sender.port()) + ", which is not the server");
            StartListening();
            return;
        }
        if (n == 0) {
            reader->Recycle();
            DisconnectInternal(InternalErrors::ReceivedZeroBytes, "Received 0 bytes");
            return;
        }
        StartListening();
        const int dropRate = TestDropRate.load();
        if (dropRate > 0 && NextDropCounter() % dropRate == 0) {
            reader->Recycle();
            return;
        }
        HandleReceive(reader, n);
    } catch (const std::exception& failure) {
        Logger().WriteError(std::string("Error while handling a datagram: ") + failure.what());
    } catch (...) {
        Logger().WriteError("Error while handling a datagram");
    }
}

void PolledUdpClientConnection::WriteBytesToConnection(const ByteArrayPtr& bytes, int length) {
    const int lag = TestLagMs.load();
    if (lag <= 0) {
        WriteBytesToConnectionNow(bytes, length);
        return;
    }
    thread_->Post(lag, [weak = weak_from_this(), bytes, length] {
        if (auto self = weak.lock()) {
            try {
                static_cast<PolledUdpClientConnection&>(*self).WriteBytesToConnectionNow(bytes, length);
            } catch (...) {
            }
        }
    });
}

void PolledUdpClientConnection::WriteBytesToConnectionNow(const ByteArrayPtr& bytes, int length) {
    Statistics().LogDatagramSent(length);
    std::string failure;
    {
        std::lock_guard lock(socketMutex_);
        if (socketClosed_) {
            throw ConnectionClosedError();
        }
        try {
            std::weak_ptr<UdpConnection> weak = weak_from_this();
            socket_.async_send_to(
                asio::buffer(bytes->data(), static_cast<std::size_t>(length)), EndPoint(),
                [weak, bytes](const std::error_code& error, std::size_t) {
                    if (!error || IsClosedError(error) || error == asio::error::connection_refused) {
                        return;
                    }
                    if (auto self = weak.lock()) {
                        try {
                            static_cast<PolledUdpClientConnection&>(*self).DisconnectInternal(
                                InternalErrors::SocketExceptionSend,
                                "Could not send data as a SocketException occurred: " + error.message());
                        } catch (...) {
                        }
                    }
                });
            return;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    DisconnectInternal(InternalErrors::SocketExceptionSend,
                       "Could not send data as a SocketException occurred: " + failure);
}

void PolledUdpClientConnection::WriteBytesToConnectionSync(const ByteArrayPtr& bytes, int length) {
    std::lock_guard lock(socketMutex_);
    if (socketClosed_) {
        return;
    }
    socket_.send_to(asio::buffer(bytes->data(), static_cast<std::size_t>(length)), EndPoint());
    Statistics().LogDatagramSent(length);
}

bool PolledUdpClientConnection::SendDisconnect(MessageWriter* writer) {
    CheckDisconnectWriter(writer);
    {
        std::lock_guard lock(disconnectMutex_);
        if (State() == TransportConnectionState::NotConnected) {
            return false;
        }
        SetState(TransportConnectionState::NotConnected);
    }
    const ByteArrayPtr datagram = BuildDisconnectDatagram(writer);
    try {
        WriteBytesToConnectionSync(datagram, static_cast<int>(datagram->size()));
    } catch (...) {
    }
    return true;
}

void PolledUdpClientConnection::CloseSocket() {
    std::lock_guard lock(socketMutex_);
    if (socketClosed_) {
        return;
    }
    socketClosed_ = true;
    std::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_both, ignored);
    socket_.close(ignored);
}

void PolledUdpClientConnection::Dispose(bool disposing) {
    if (disposing) {
        try {
            SendDisconnect(nullptr);
        } catch (...) {
        }
    }
    CloseSocket();
    UdpConnection::Dispose(disposing);
}

} // namespace transport
