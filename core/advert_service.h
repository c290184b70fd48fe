#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace core {

// How a shown advert ended, as the advert service reports it.
enum class AdvertShowCompletionState : std::uint8_t {
    SKIPPED = 0,
    COMPLETED = 1,
    UNKNOWN = 2,
};

// The answers of one initialisation, load or show. A callback left empty is not called. The service
// calls them on the main thread, never from inside the call that started the work.
struct AdvertInitializationListener {
    std::function<void()> complete;
    std::function<void(const std::string& errorKind, const std::string& message)> failed;
};

struct AdvertLoadListener {
    std::function<void(const std::string& unit)> loaded;
    std::function<void(const std::string& unit, const std::string& errorKind, const std::string& message)>
        failed;
};

struct AdvertShowListener {
    std::function<void(const std::string& unit)> started;
    std::function<void(const std::string& unit)> clicked;
    std::function<void(const std::string& unit, AdvertShowCompletionState state)> completed;
    std::function<void(const std::string& unit, const std::string& errorKind, const std::string& message)>
        failed;
};

// The rewarded-advert service of the platform. Registered in GameServices by the provider the
// configuration picks; with none registered there are no adverts.
class IAdvertService {
public:
    virtual ~IAdvertService() = default;
    virtual bool IsInitialized() const = 0;
    virtual void Initialize(const std::string& gameId, bool testMode,
                            AdvertInitializationListener listener) = 0;
    virtual void Load(const std::string& unit, AdvertLoadListener listener) = 0;
    virtual void Show(const std::string& unit, AdvertShowListener listener) = 0;
};

} // namespace core
