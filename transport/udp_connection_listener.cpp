#include "transport/udp_connection_listener.h"

#include "transport/message_reader.h"
#include "transport/send_option.h"

#include <asio/buffer.hpp>
#include <asio/socket_base.hpp>

#include <cmath>
#include <limits>

namespace transport {

namespace {

bool IsClosedError(const std::error_code& error) {
    return error == asio::error::operation_aborted || error == asio::error::bad_descriptor ||
           error == asio::error::shut_down;
}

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
    std::error_code ignored;
    socket_.set_option(asio::socket_base::receive_buffer_size(SocketBufferSize), ignored);
    socket_.set_option(asio::socket_base::send_buffer_size(SocketBufferSize), ignored);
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
    std::lock_guard lock(socketMutex_);
    std::error_code error;
    return socket_.local_endpoint(error);
}

void UdpConnectionListener::StartListening() {
    MessageReader* reader = MessageReader::GetSized(UdpConnection::ReceiveBufferSize);
    std::string failure;
    bool socketError = false;
    {
        std::lock_guard lock(socketMutex_);
        if (socketClosed_) {
            reader->Recycle();
            return;
        }
        try {
            std::weak_ptr<UdpConnectionListener> weak = weak_from_this();
            socket_.async_receive_from(asio::buffer(reader->Buffer(), UdpConnection::ReceiveBufferSize),
                                       receiveSender_,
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
            if (IsClosedError(error) || IsDisposed()) {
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
        const asio::ip::udp::endpoint sender = receiveSender_;
        const int n = static_cast<int>(bytesReceived);
        if (n == 0) {
            // An empty datagram is only odd input; pausing here would let anyone slow every peer down.
            reader->Recycle();
            logger_->WriteInfo("Received 0 bytes");
            StartListening();
            return;
        }
        reader->SetLength(n);
        reader->SetOffset(0);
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
    std::shared_ptr<UdpServerConnection> connection;
    bool isNew = false;
    {
        std::lock_guard lock(connectionsMutex_);
        auto found = connections_.find(sender);
        if (found != connections_.end()) {
            connection = found->second;
        }
    }
    if (!connection) {
        if (IsDisposed() || n < 4 || reader->Buffer()[0] != static_cast<std::uint8_t>(UdpSendOption::Hello)) {
            // Not a whole hello, or the listener is closing: an unknown endpoint gets no answer.
            reader->Recycle();
            return;
        }
        // The check is the owner's code: it runs outside the map's lock so that it may use the listener.
        if (const auto accept = AcceptConnection()) {
            std::vector<std::uint8_t> response;
            bool accepted = false;
            try {
                accepted = accept(
                    sender, std::span<const std::uint8_t>(reader->Buffer(), static_cast<std::size_t>(n)),
                    response);
            } catch (...) {
                response.clear(); // a check that fails refuses
            }
            if (!accepted) {
                reader->Recycle();
                if (!response.empty()) {
                    auto bytes = std::make_shared<ByteArray>(std::move(response));
                    SendTo(bytes, static_cast<int>(bytes->size()), sender);
                }
                return;
            }
        }
        std::lock_guard lock(connectionsMutex_);
        auto found = connections_.find(sender);
        if (found != connections_.end()) {
            connection = found->second;
        } else {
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
    if (connections_.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double sum = 0;
    for (const auto& [endPoint, connection] : connections_) {
        sum += connection->AveragePingMs();
    }
    return sum / static_cast<double>(connections_.size());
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
    std::lock_guard lock(socketMutex_);
    if (socketClosed_) {
        return;
    }
    try {
        socket_.async_send_to(asio::buffer(bytes->data(), static_cast<std::size_t>(length)), endPoint,
                              [bytes](const std::error_code&, std::size_t) {});
        Statistics().AddBytesSent(length);
    } catch (const std::exception& error) {
        logger_->WriteError(std::string("Could not send data as a SocketException occurred: ") +
                            error.what());
    }
}

void UdpConnectionListener::SendToSync(const ByteArrayPtr& bytes, int length,
                                       const asio::ip::udp::endpoint& endPoint) {
    if (!bytes || static_cast<int>(bytes->size()) < length) {
        return;
    }
    std::lock_guard lock(socketMutex_);
    if (socketClosed_) {
        return;
    }
    std::error_code ignored;
    socket_.send_to(asio::buffer(bytes->data(), static_cast<std::size_t>(length)), endPoint, 0, ignored);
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
