/*
 * Keeps SHA-1 HMAC objects per thread under a random key that a timer can replace. A caller gets
 * its own thread's entry, created on first use; rotation publishes a new key, then moves the
 * objects of each entry one slot older. The mutex guards the map, while each slot has its own
 * lock, so callers read a slot after the map is unlocked.
 */
#include "secure_transport/threaded_hmac_helper.h"

#include <sstream>

namespace secure_transport {

namespace {

// Runs when the last reference to a key goes, so a replaced key is wiped only after a CreateHmac
// still reading it has finished. The const_cast is allowed because SetNewKey creates the vector
// non-const.
struct WipedKey {
    void operator()(const std::vector<std::uint8_t>* key) const {
        auto* bytes = const_cast<std::vector<std::uint8_t>*>(key);
        CryptoRandom::Clear(*bytes);
        delete key;
    }
};

} // namespace

ThreadedHmacHelper::ThreadedHmacHelper(transport::ITransportLogger& logger,
                                       std::shared_ptr<IRandomGenerator> random, bool startTimer)
    : logger_(logger), random_(std::move(random)) {
    SetNewKey();
    if (startTimer) {
        rotationTimer_ = std::make_unique<PeriodicTimer>(std::chrono::milliseconds(RotationIntervalMs),
                                                         std::chrono::milliseconds(RotationIntervalMs),
                                                         [this] { RotateKeys(); });
    }
}

ThreadedHmacHelper::~ThreadedHmacHelper() {
    Dispose();
}

void ThreadedHmacHelper::Dispose() {
    if (rotationTimer_) {
        rotationTimer_->Stop();
    }
    std::lock_guard lock(threadsMutex_);
    hmacsByThread_.clear();
}

void ThreadedHmacHelper::SetNewKey() {
    auto* key = new std::vector<std::uint8_t>(KeySize);
    // Takes ownership before the bytes are drawn, so a throwing generator leaks nothing, and the
    // key is published only once filled.
    std::shared_ptr<const std::vector<std::uint8_t>> owned(key, WipedKey());
    random_->GetBytes(*key);
    currentKey_.store(std::move(owned));
}

std::shared_ptr<const Hmac> ThreadedHmacHelper::CreateHmac() const {
    const auto key = currentKey_.load();
    return std::make_shared<const Hmac>("SHA1", *key);
}

ThreadedHmacHelper::ThreadHmacs& ThreadedHmacHelper::GetHmacsForThread() {
    const auto id = std::this_thread::get_id();
    std::lock_guard lock(threadsMutex_);
    auto found = hmacsByThread_.find(id);
    if (found != hmacsByThread_.end()) {
        // The entry sits behind a unique_ptr, so this reference stays valid when other threads'
        // insertions rehash the map.
        return *found->second;
    }
    auto entry = std::make_unique<ThreadHmacs>();
    // A new thread's previous MAC uses the current key too.
    entry->current.store(CreateHmac());
    entry->previous.store(CreateHmac());
    auto [placed, added] = hmacsByThread_.emplace(id, std::move(entry));
    if (!added) {
        std::ostringstream text;
        text << "Cannot add threadHmacs for thread " << id
             << " during GetHmacsForThread! Should never happen!";
        logger_.WriteError(text.str());
    }
    return *placed->second;
}

std::shared_ptr<const Hmac> ThreadedHmacHelper::CurrentHmac() {
    return GetHmacsForThread().current.load();
}

std::shared_ptr<const Hmac> ThreadedHmacHelper::PreviousHmac() {
    return GetHmacsForThread().previous.load();
}

void ThreadedHmacHelper::RotateKeys() {
    SetNewKey();
    std::lock_guard lock(threadsMutex_);
    for (auto& [id, hmacs] : hmacsByThread_) {
        // Oldest slot first, or a MAC would be overwritten before it moved on. With current K2 and
        // previous K1, a rotation to K3 leaves expired K1, previous K2, current K3.
        hmacs->expired.store(hmacs->previous.load());
        hmacs->previous.store(hmacs->current.load());
        hmacs->current.store(CreateHmac());
    }
}

} // namespace secure_transport
