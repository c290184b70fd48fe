#include "transport/udp_connection_listener.h"

#include "transport/client_socket_connection.h"
#include "transport/message_reader.h"
#include "transport/send_option.h"

#include <asio/buffer.hpp>
#include <asio/socket_base.hpp>

#include <cmath>
#include <limits>

namespace transport {

namespace {

constexpr int ErrorPauseMs = 10;

} // namespace

std::shared_ptr<UdpConnectionListener> UdpConnectionListener::Create(const asio::ip::udp::endpoint& endPoint,
                                                                     transport::IPMode mode,
                                                                     ITransportLogger& logger,
                                                                     std::shared_ptr<NetworkThread> thread) {
    std::shared_ptr<UdpConnectionListener> listener(
        new UdpConnectionListener(endPoint, mode, logger, std::move(thread)));
    listener->ArmResendTimer();
    return listener;
}

UdpConnectionListener::UdpConnectionListener(const asio::ip::udp::endpoint& endPoint, transport::IPMode mode,
                                             ITransportLogger& logger, std::shared_ptr<NetworkThread> thread)
    : NetworkConnectionListener(endPoint, mode), logger_(&logger), thread_(std::move(thread)),
      socket_(UdpConnection::CreateSocket(thread_->Context(), mode)) {
    PrepareDatagramSocket(socket_, SocketBufferSize);
}

UdpConnectionListener::~UdpConnectionListener() {
    {
        std::lock_guard lock(resendMutex_);
        if (resendTimer_) {
            resendTimer_->Stop();
        }
    }
    std::lock_guard lock(socketMutex_);
    std::error_code ignored;
    socket_.close(ignored);
}

void UdpConnectionListener::Start() {
    {
        std::lock_guard lock(socketMutex_);
        try {
            socket_.bind(EndPoint());
        } catch (const std::system_error&) {
            throw OrvaneException("Could not start listening as a SocketException occurred",
                                  std::current_exception());
        }
    }
    StartListening();
}

asio::ip::udp::endpoint UdpConnectionListener::LocalEndPoint() const {
    std::shared_lock lock(socketMutex_);
    std::error_code error;
    return socket_.local_endpoint(error);
}

void UdpConnectionListener::StartListening() {
    MessageReader* reader = MessageReader::GetForReceive(UdpConnection::ReceiveBufferSize);
    std::string failure;
    bool socketError = false;
    {
        std::shared_lock lock(socketMutex_);
        if (socketClosed_) {
            reader->Recycle();
            return;
        }
        try {
            std::weak_ptr<UdpConnectionListener> weak = weak_from_this();
            socket_.async_receive_from(
                asio::buffer(reader->ReceiveBuffer(), UdpConnection::ReceiveBufferSize), receiveSender_,
                [weak, reader](const std::error_code& error, std::size_t n) {
                    if (auto self = weak.lock()) {
                        self->ReadCallback(reader, error, n);
                    } else {
                        reader->Recycle();
                    }
                });
            return;
        } catch (const std::system_error& error) {
            failure = error.what();
            socketError = true;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    reader->Recycle();
    if (socketError) {
        logger_->WriteError("Socket Ex in StartListening: " + failure);
        thread_->Post(ErrorPauseMs, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->StartListening();
            }
        });
        return;
    }
    logger_->WriteError("Stopped due to: " + failure);
}

void UdpConnectionListener::ReadCallback(MessageReader* reader, const std::error_code& error,
                                         std::size_t bytesReceived) {
    try {
        if (error) {
            reader->Recycle();
            if (IsSocketClosedError(error) || IsDisposed()) {
                return;
            }
            if (error == asio::error::not_connected) {
                InvokeInternalError(InternalErrors::ConnectionDisconnected);
                return;
            }
            if (error == asio::error::connection_refused) {
                // A port-unreachable report about some peer; it says nothing about this socket.
                StartListening();
                return;
            }
            logger_->WriteError("Socket Ex " + std::to_string(error.value()) +
                                " in ReadCallback: " + error.message());
            thread_->Post(ErrorPauseMs, [weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->StartListening();
                }
            });
            return;
        }
        const int n = static_cast<int>(bytesReceived);
        reader->CompleteReceive(n);
        const asio::ip::udp::endpoint sender = receiveSender_;
        if (n == 0) {
            // An empty datagram is only odd input; pausing here would let anyone slow every peer down.
            reader->Recycle();
            logger_->WriteInfo("Received 0 bytes");
            StartListening();
            return;
        }
        StartListening();
        try {
            ProcessDatagram(reader, n, sender);
        } catch (const std::exception& failure) {
            logger_->WriteError(std::string("Error while handling a datagram: ") + failure.what());
        }
    } catch (const std::exception& failure) {
        logger_->WriteError(std::string("Stopped due to: ") + failure.what());
    } catch (...) {
        logger_->WriteError("Stopped due to: unknown error");
    }
}

void UdpConnectionListener::ProcessDatagram(MessageReader* reader, int n,
                                            const asio::ip::udp::endpoint& sender) {
    const auto lookUp = [this, &sender] {
        std::lock_guard lock(connectionsMutex_);
        auto found = connections_.find(sender);
        return found != connections_.end() ? found->second : nullptr;
    };
    std::shared_ptr<UdpServerConnection> connection = lookUp();
    bool isNew = false;
    if (!connection) {
        std::lock_guard newLock(newConnectionMutex_);
        connection = lookUp();
        if (!connection) {
            // A closing listener, or a datagram that is not an acceptable hello: an unknown endpoint
            // gets no connection (only a refusing check's own response).
            if (IsDisposed() || !AcceptsHello(sender, std::as_const(*reader).Buffer(), n,
                                              [&](std::vector<std::uint8_t> response) {
                                                  auto bytes =
                                                      std::make_shared<ByteArray>(std::move(response));
                                                  SendTo(bytes, static_cast<int>(bytes->size()), sender);
                                              })) {
                reader->Recycle();
                return;
            }
            std::lock_guard lock(connectionsMutex_);
            if (IsDisposed()) {
                // Disposal has taken its list of connections, or is about to.
                reader->Recycle();
                return;
            }
            connection = UdpServerConnection::Create(shared_from_this(), sender, IPMode(), *logger_, thread_);
            if (!connections_.emplace(sender, connection).second) {
                reader->Recycle();
                throw OrvaneException("Failed to add a connection. This should never happen.");
            }
            isNew = true;
        }
    }
    if (isNew) {
        reader->SetLength(n - 4);
        reader->SetOffset(4);
        reader->SetPosition(0);
        InvokeNewConnection(reader, connection);
    }
    connection->HandleReceive(reader, n);
}

void UdpConnectionListener::ArmResendTimer() {
    std::lock_guard lock(resendMutex_);
    if (IsDisposed()) {
        return;
    }
    if (!resendTimer_) {
        resendTimer_ = thread_->CreateTimer();
    }
    resendTimer_->Start(UdpConnection::ResendIntervalMs, 0, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        std::vector<std::shared_ptr<UdpServerConnection>> connections;
        {
            std::lock_guard lock(self->connectionsMutex_);
            for (auto& [endPoint, connection] : self->connections_) {
                connections.push_back(connection);
            }
        }
        for (auto& connection : connections) {
            try {
                connection->ResendPackets();
            } catch (...) {
            }
        }
        self->ArmResendTimer();
    });
}

int UdpConnectionListener::ConnectionCount() const {
    std::lock_guard lock(connectionsMutex_);
    return static_cast<int>(connections_.size());
}

double UdpConnectionListener::AveragePing() const {
    std::lock_guard lock(connectionsMutex_);
    return MeanAveragePing(connections_);
}

int UdpConnectionListener::SendQueueLength() const {
    throw NotImplementedError("This listener has no send queue");
}

int UdpConnectionListener::ReceiveQueueLength() const {
    throw NotImplementedError("This listener has no receive queue");
}

void UdpConnectionListener::SendTo(const ByteArrayPtr& bytes, int length,
                                   const asio::ip::udp::endpoint& endPoint) {
    if (!bytes || static_cast<int>(bytes->size()) < length) {
        return;
    }
    const int dropRate = SendTestDropRate.load();
    if (dropRate > 0 && (sendDropCounter_.fetch_add(1) + 1) % dropRate == 0) {
        return;
    }
    std::shared_lock lock(socketMutex_);
    if (socketClosed_) {
        return;
    }
    // Straight from the calling thread; only a full send buffer hands the datagram to the network thread.
    const auto buffer = asio::buffer(bytes->data(), static_cast<std::size_t>(length));
    std::error_code error;
    socket_.send_to(buffer, endPoint, 0, error);
    if (IsWouldBlock(error)) {
        try {
            socket_.async_send_to(buffer, endPoint, [bytes](const std::error_code&, std::size_t) {});
            error.clear();
        } catch (const std::exception& startFailure) {
            logger_->WriteError(std::string("Could not send data as a SocketException occurred: ") +
                                startFailure.what());
            return;
        }
    }
    if (error && error != asio::error::connection_refused) {
        logger_->WriteError("Could not send data as a SocketException occurred: " + error.message());
        return;
    }
    Statistics().AddBytesSent(length);
}

void UdpConnectionListener::SendToSync(const ByteArrayPtr& bytes, int length,
                                       const asio::ip::udp::endpoint& endPoint) {
    if (!bytes || static_cast<int>(bytes->size()) < length) {
        return;
    }
    std::shared_lock lock(socketMutex_);
    if (socketClosed_) {
        return;
    }
    std::error_code ignored;
    SendToWaiting(socket_, bytes->data(), static_cast<std::size_t>(length), endPoint, ignored);
    Statistics().AddBytesSent(length);
}

void UdpConnectionListener::RemoveConnection(const asio::ip::udp::endpoint& endPoint) {
    std::shared_ptr<UdpServerConnection> removed;
    std::lock_guard lock(connectionsMutex_);
    auto found = connections_.find(endPoint);
    if (found != connections_.end()) {
        removed = std::move(found->second);
        connections_.erase(found);
    }
    // `removed` is released after the lock: its last reference may be this one.
}

void UdpConnectionListener::Dispose(bool disposing) {
    std::vector<std::shared_ptr<UdpServerConnection>> connections;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto& [endPoint, connection] : connections_) {
            connections.push_back(connection);
        }
    }
    for (auto& connection : connections) {
        try {
            connection->Dispose();
        } catch (...) {
        }
    }
    {
        std::lock_guard lock(socketMutex_);
        socketClosed_ = true;
        std::error_code ignored;
        socket_.shutdown(asio::socket_base::shutdown_both, ignored);
        socket_.close(ignored);
    }
    {
        std::lock_guard lock(resendMutex_);
        if (resendTimer_) {
            resendTimer_->Stop();
            resendTimer_.reset();
        }
    }
    ConnectionListener::Dispose(disposing);
}

} // namespace transport
