#pragma once

#include <cstdint>

namespace engine {

// Edits of the component fields whose results engine systems keep (collider sizes, renderer bounds,
// object names and layers): a system compares the count with the one it last saw and looks its
// members over again only when something was edited since. One count for the process, main thread
// only: an edit anywhere costs each system one look that may find nothing.
class FieldEdits {
public:
    static std::uint64_t count() { return count_; }
    static void Note() { ++count_; }

private:
    static inline std::uint64_t count_ = 0;
};

// A public field that reads as its value and counts every assignment as an edit.
template <class V> class TrackedField {
public:
    TrackedField() = default;
    TrackedField(V value) : value_(value) {} // implicit: it is written like the plain field it stands for
    TrackedField(const TrackedField&) = default;
    TrackedField& operator=(const TrackedField& other) {
        value_ = other.value_;
        FieldEdits::Note();
        return *this;
    }
    TrackedField& operator=(V value) {
        value_ = value;
        FieldEdits::Note();
        return *this;
    }
    operator V() const { return value_; }
    V get() const { return value_; }

private:
    V value_{};
};

} // namespace engine
