#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace engine {

// The components registered with one engine system, in registration order. Members may be added and
// removed at any time, also while the system walks them in its own step: a member removed during a
// walk is not visited after its removal, one added during a walk is visited from the next walk on.
// Removal is O(1): it leaves a hole, and the list is compacted once holes make up half of it (never
// during a walk). Main thread only.
template <class T> class SystemMembers {
public:
    // Adding a member twice keeps it once.
    void Add(T* member) {
        if (member == nullptr || index_.count(member) != 0) {
            return;
        }
        index_.emplace(member, members_.size());
        members_.push_back(member);
    }

    void Remove(T* member) {
        auto it = index_.find(member);
        if (it == index_.end()) {
            return;
        }
        members_[it->second] = nullptr;
        index_.erase(it);
        ++holes_;
        if (walking_ == 0 && holes_ * 2 > members_.size()) {
            Compact();
        }
    }

    bool Contains(const T* member) const { return index_.count(const_cast<T*>(member)) != 0; }
    std::size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }

    template <class F> void ForEach(F&& visit) {
        ++walking_;
        const std::size_t count = members_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (T* m = members_[i]) {
                visit(*m);
            }
        }
        if (--walking_ == 0 && holes_ * 2 > members_.size()) {
            Compact();
        }
    }

private:
    void Compact() {
        std::size_t out = 0;
        for (T* m : members_) {
            if (m != nullptr) {
                index_[m] = out;
                members_[out++] = m;
            }
        }
        members_.resize(out);
        holes_ = 0;
    }

    std::vector<T*> members_;
    std::unordered_map<T*, std::size_t> index_;
    int walking_ = 0;
    std::size_t holes_ = 0;
};

} // namespace engine
