#pragma once

#include "engine/world/component.h"
#include "transport/message_reader.h"
#include "transport/transport_logger.h"

#include <exception>
#include <string_view>

namespace server_client {

class OrvaneNetworkManager;

// Routes the transport's reports into the program's log. Warnings go to the information level on
// purpose: the transport's warnings are routine on a lossy link.
class OrvaneLogAdapter final : public transport::ITransportLogger {
public:
    void WriteVerbose(std::string_view message) override;
    void WriteError(std::string_view message) override;
    void WriteWarning(std::string_view message) override;
    void WriteInfo(std::string_view message) override;
};

// One call for the protocol code to report an error (with its exception, when there is one).
class LogForwarder {
public:
    static void LogError(std::string_view message, const std::exception* exception = nullptr);
};

class MessageReaderAnalyzer {
public:
    // Logs the reader's buffer length, length, position and offset as one text.
    static void Analyze(const transport::MessageReader& reader);
};

// Watches the server connection's statistics once a second and reports fragmented messages.
// Sits next to the connection manager on its object.
class OrvaneNetworkDebuger : public engine::Component {
public:
    void Awake() override;
    // One check; public so that it can be driven directly.
    void Check();

private:
    OrvaneNetworkManager* manager_ = nullptr;
};

// Reports pooled readers and writers still taken, every 10 s or on the R key. Only inside the
// engine's editor, which this build does not have, so on every build here it stays silent.
class OrvaneMessagesLeaksDebugger : public engine::Component {
public:
    float interval = 10.0f;
    // True when running inside the engine's editor.
    static bool IsEditor() { return false; }
    void Start() override;
    void Update() override;
    // Logs the pool counts when more than 1 reader or more than 2 writers are taken.
    static void ReportPools();

private:
    float nextCheck_ = 0.0f;
};

} // namespace server_client
