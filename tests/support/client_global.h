#pragma once

#include <cstdint>

namespace engine {
class GameObject;
}

namespace test_support {

// The program's persistent global object as the client builds it (translations, the connection and
// network managers, settings, the menu music, the economy, the global manager), connecting to
// 127.0.0.1:`port` with short reconnect delays. Kept across scene loads.
engine::GameObject* MakeClientGlobal(std::uint16_t port);

} // namespace test_support
