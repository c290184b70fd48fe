/*
 * Passes transport diagnostics on to the engine log and samples the network state while the game
 * runs. One component looks at the connection's fragment counters every second; the other, active
 * only in the editor, looks at how many pooled readers and writers are in use. Both stay silent
 * while their numbers are within bounds, so a line from them is itself the signal.
 */
#include "server_client/network_diagnostics.h"

#include "core/utilities.h"
#include "engine/base/log.h"
#include "engine/input/input.h"
#include "engine/platform/time.h"
#include "engine/world/game_object.h"
#include "server_client/orvane_network_manager.h"
#include "transport/connection_statistics.h"
#include "transport/message_writer.h"

#include <fmt/format.h>

#include <string>

namespace server_client {

void OrvaneLogAdapter::WriteVerbose(std::string_view message) {
    engine::Log::Info("Verbose from orvane: " + std::string(message));
}

void OrvaneLogAdapter::WriteError(std::string_view message) {
    engine::Log::Error("Error from orvane: " + std::string(message));
}

// Logged at Info level like verbose and info messages, so the text prefix is what tells the three
// apart.
void OrvaneLogAdapter::WriteWarning(std::string_view message) {
    engine::Log::Info("Warning from orvane: " + std::string(message));
}

void OrvaneLogAdapter::WriteInfo(std::string_view message) {
    engine::Log::Info("Info from orvane: " + std::string(message));
}

void LogForwarder::LogError(std::string_view message, const std::exception* exception) {
    core::ErrorReporter::LogError(message, exception);
}

void MessageReaderAnalyzer::Analyze(const transport::MessageReader& reader) {
    engine::Log::Info(
        fmt::format("MessageReader Analysis:\nbuffer.length = {0}\nlength={1}\nPosition={2}\nOffset={3}",
                    reader.BufferLength(), reader.Length(), reader.Position(), reader.Offset()));
}

void OrvaneNetworkDebuger::Awake() {
    // Looked up once; without a manager on the object, the repeating check returns at once each
    // time.
    manager_ = GetComponent<OrvaneNetworkManager>();
    InvokeRepeating([this] { Check(); }, 1.0f, 1.0f);
}

void OrvaneNetworkDebuger::Check() {
    if (manager_ == nullptr) {
        return;
    }
    const auto connection = manager_->GetConnection();
    if (!connection) {
        return;
    }
    const auto& statistics = connection->Statistics();
    const int above = statistics.DatagramsAboveThreshold();
    const int fragmentsReceived = statistics.FragmentedMessagesReceived();
    const int fragmentsSent = statistics.FragmentedMessagesSent();
    // The count of datagrams above the threshold does not trigger a line by itself; it is only
    // printed beside a nonzero fragment count.
    if (fragmentsReceived > 0 || fragmentsSent > 0) {
        engine::Log::Info(fmt::format("Fragmented Messages Detected({0},{1},{2}) ", above, fragmentsReceived,
                                      fragmentsSent));
    }
}

void OrvaneMessagesLeaksDebugger::Start() {
    nextCheck_ = engine::Time::realtimeSinceStartup() + interval;
}

void OrvaneMessagesLeaksDebugger::Update() {
    if (!IsEditor()) {
        return;
    }
    const float now = engine::Time::realtimeSinceStartup();
    // Pressing R reports without waiting and also restarts the interval from that moment.
    if (now < nextCheck_ && !engine::Input::GetKeyDown(engine::Key::R)) {
        return;
    }
    nextCheck_ = now + interval;
    ReportPools();
}

void OrvaneMessagesLeaksDebugger::ReportPools() {
    auto& readers = transport::MessageReader::ReaderPool();
    auto& writers = transport::MessageWriter::WriterPool();
    // One reader and two writers in use are tolerated. A second reader or a third writer is enough
    // to log both pools.
    if (readers.NumberInUse() <= 1 && writers.NumberInUse() <= 2) {
        return;
    }
    engine::Log::Info(fmt::format("Readers: {0}/{1}/{2}", readers.NumberInUse(), readers.Size(),
                                  readers.NumberInUseAndNotInUse()));
    engine::Log::Info(fmt::format("Writers: {0}/{1}/{2}", writers.NumberInUse(), writers.Size(),
                                  writers.NumberInUseAndNotInUse()));
}

} // namespace server_client
