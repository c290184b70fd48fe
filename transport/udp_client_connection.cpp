#include "transport/udp_client_connection.h"

#include "transport/connection_statistics.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"

#include <asio/buffer.hpp>

#include <chrono>

namespace transport {

namespace {

asio::ip::address Normalised(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return address;
}

// A closed or cancelled socket ends its operations with these; they are not network failures.
bool IsClosedError(const std::error_code& error) {
    return error == asio::error::operation_aborted || error == asio::error::bad_descriptor ||
           error == asio::error::shut_down;
}

} // namespace

bool SameEndPoint(const asio::ip::udp::endpoint& a, const asio::ip::udp::endpoint& b) {
    return a.port() == b.port() && Normalised(a.address()) == Normalised(b.address());
}

std::shared_ptr<UdpClientConnection>
UdpClientConnection::Create(ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
                            transport::IPMode mode, std::shared_ptr<NetworkThread> thread) {
    std::shared_ptr<UdpClientConnection> connection(
        new UdpClientConnection(logger, remoteEndPoint, mode, std::move(thread)));
    // The base constructor cannot reach this class's OnStateChanged, so the first state is reported here.
    connection->OnStateChanged(TransportConnectionState::NotConnected);
    connection->StartResendTimer();
    connection->InitializeKeepAliveTimer();
    return connection;
}

UdpClientConnection::UdpClientConnection(ITransportLogger& logger,
                                         const asio::ip::udp::endpoint& remoteEndPoint,
                                         transport::IPMode mode, std::shared_ptr<NetworkThread> thread)
    : UdpConnection(logger, thread), thread_(std::move(thread)),
      socket_(UdpConnection::CreateSocket(thread_->Context(), mode)) {
    SetEndPoint(remoteEndPoint);
    SetIPMode(mode);
}

UdpClientConnection::~UdpClientConnection() {
    CloseSocket();
}

asio::ip::udp::endpoint UdpClientConnection::LocalEndPoint() const {
    std::lock_guard lock(socketMutex_);
    std::error_code error;
    return socket_.local_endpoint(error);
}

void UdpClientConnection::OnStateChanged(TransportConnectionState state) {
    {
        std::lock_guard lock(connectMutex_);
        connectEventSet_ = state != TransportConnectionState::Connecting;
    }
    connectChanged_.notify_all();
}

bool UdpClientConnection::WaitOnConnect(int timeoutMs) {
    std::unique_lock lock(connectMutex_);
    return connectChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                                    [this] { return connectEventSet_; });
}

void UdpClientConnection::ConnectAsync(const std::vector<std::uint8_t>& handshake) {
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
    StartListeningForData();
    try {
        SendHello(handshake, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                static_cast<UdpClientConnection&>(*self).OnHelloAcknowledged();
            }
        });
    } catch (const ConnectionClosedError&) {
        // Receiving could not start and the connection has already ended with its reason.
    }
}

void UdpClientConnection::Connect(const std::vector<std::uint8_t>& handshake, int timeoutMs) {
    ConnectAsync(handshake);
    if (!WaitOnConnect(timeoutMs) && State() == TransportConnectionState::Connecting) {
        Dispose();
        throw OrvaneException("Connection attempt timed out.");
    }
}

void UdpClientConnection::OnHelloAcknowledged() {
    // Only a connection still connecting becomes connected: a late acknowledgement must not revive
    // one that has ended meanwhile.
    if (ExchangeState(TransportConnectionState::Connecting, TransportConnectionState::Connected)) {
        OnStateChanged(TransportConnectionState::Connected);
        InitializeKeepAliveTimer();
    }
}

void UdpClientConnection::StartListeningForData() {
    const int lag = TestLagMs.load();
    if (lag > 0) {
        thread_->Post(lag, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                static_cast<UdpClientConnection&>(*self).BeginReceive();
            }
        });
        return;
    }
    BeginReceive();
}

void UdpClientConnection::BeginReceive() {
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
                                               static_cast<UdpClientConnection&>(*self).ReadCallback(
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
    // The owner must hear of a connection that can no longer receive.
    DisconnectInternal(InternalErrors::SocketExceptionReceive,
                       "Socket exception while reading data: " + failure);
}

void UdpClientConnection::ReadCallback(MessageReader* reader, const std::error_code& error,
                                       std::size_t bytesReceived) {
    try {
        if (error) {
            reader->Recycle();
            if (IsClosedError(error)) {
                return;
            }
            if (error == asio::error::connection_refused) {
                // A port-unreachable report; the hello's own time-out decides about a dead server.
                StartListeningForData();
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
            StartListeningForData();
            return;
        }
        if (n == 0) {
            reader->Recycle();
            DisconnectInternal(InternalErrors::ReceivedZeroBytes, "Received 0 bytes");
            return;
        }
        StartListeningForData();
        const int dropRate = TestDropRate.load();
        if (dropRate > 0 && NextDropCounter() % dropRate == 0) {
            reader->Recycle();
            return;
        }
        dataReceivedRaw_.Invoke(static_cast<const std::uint8_t*>(reader->Buffer()), n);
        HandleReceive(reader, n);
    } catch (const std::exception& failure) {
        Logger().WriteError(std::string("Error while handling a datagram: ") + failure.what());
    } catch (...) {
        Logger().WriteError("Error while handling a datagram");
    }
}

void UdpClientConnection::WriteBytesToConnection(const ByteArrayPtr& bytes, int length) {
    const int lag = TestLagMs.load();
    if (lag <= 0) {
        WriteBytesToConnectionNow(bytes, length);
        return;
    }
    thread_->Post(lag, [weak = weak_from_this(), bytes, length] {
        if (auto self = weak.lock()) {
            try {
                static_cast<UdpClientConnection&>(*self).WriteBytesToConnectionNow(bytes, length);
            } catch (...) {
            }
        }
    });
}

void UdpClientConnection::WriteBytesToConnectionNow(const ByteArrayPtr& bytes, int length) {
    dataSentRaw_.Invoke(static_cast<const std::uint8_t*>(bytes->data()), length);
    Statistics().LogDatagramSent(length);
    std::string failure;
    {
        std::lock_guard lock(socketMutex_);
        if (socketClosed_) {
            throw ConnectionClosedError();
        }
        try {
            std::weak_ptr<UdpConnection> weak = weak_from_this();
            socket_.async_send_to(asio::buffer(bytes->data(), static_cast<std::size_t>(length)), EndPoint(),
                                  [weak, bytes](const std::error_code& error, std::size_t) {
                                      if (auto self = weak.lock()) {
                                          static_cast<UdpClientConnection&>(*self).SendCallback(error);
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

void UdpClientConnection::SendCallback(const std::error_code& error) {
    if (!error || IsClosedError(error) || error == asio::error::connection_refused) {
        return;
    }
    try {
        DisconnectInternal(InternalErrors::SocketExceptionSend,
                           "Could not send data as a SocketException occurred: " + error.message());
    } catch (...) {
    }
}

bool UdpClientConnection::SendDisconnect(MessageWriter* writer) {
    CheckDisconnectWriter(writer);
    {
        std::lock_guard lock(disconnectMutex_);
        if (State() == TransportConnectionState::NotConnected) {
            return false;
        }
        SetState(TransportConnectionState::NotConnected);
    }
    const ByteArrayPtr datagram = BuildDisconnectDatagram(writer);
    std::lock_guard lock(socketMutex_);
    if (!socketClosed_) {
        // Synchronous, so that it leaves before the socket closes.
        std::error_code ignored;
        socket_.send_to(asio::buffer(*datagram), EndPoint(), 0, ignored);
        if (!ignored) {
            Statistics().LogDatagramSent(static_cast<int>(datagram->size()));
        }
    }
    return true;
}

void UdpClientConnection::CloseSocket() {
    std::lock_guard lock(socketMutex_);
    if (socketClosed_) {
        return;
    }
    socketClosed_ = true;
    std::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_both, ignored);
    socket_.close(ignored);
}

void UdpClientConnection::Dispose(bool disposing) {
    if (disposing) {
        try {
            SendDisconnect(nullptr);
        } catch (...) {
        }
    }
    CloseSocket();
    OnStateChanged(State());
    UdpConnection::Dispose(disposing);
}

} // namespace transport
