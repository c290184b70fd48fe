#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

// The components registered with one engine system, walked in creation order (by instance id).
// Members may be added and removed at any time, also while the system walks them in its own step: a
// member removed during a walk is not visited after its removal, one added during a walk is visited
// from the next walk on. Removal is O(1): it leaves a hole, and the list is compacted once holes make
// up half of it (never during a walk). Members usually register in creation order and are appended;
// one that registers out of order (an older object enabled again) has the list sorted once before the
// next walk. Main thread only.
template <class T> class SystemMembers {
public:
    // Adding a member twice keeps it once.
    void Add(T* member) {
        if (member == nullptr || index_.count(member) != 0) {
            return;
        }
        const std::uint64_t id = member->instanceId();
        if (id < lastId_) {
            sorted_ = false;
        }
        lastId_ = std::max(lastId_, id);
        index_.emplace(member, members_.size());
        members_.push_back(member);
        ++version_;
    }

    void Remove(T* member) {
        auto it = index_.find(member);
        if (it == index_.end()) {
            return;
        }
        members_[it->second] = nullptr;
        index_.erase(it);
        ++holes_;
        ++version_;
        if (walking_ == 0 && holes_ * 2 > members_.size()) {
            Compact();
        }
    }

    bool Contains(const T* member) const { return index_.count(const_cast<T*>(member)) != 0; }
    std::size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }
    // Changes with every add and remove: a system that keeps something per member knows when to redo it.
    std::uint64_t version() const { return version_; }

    template <class F> void ForEach(F&& visit) {
        if (walking_ == 0 && !sorted_) {
            Compact();
        }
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
        std::erase(members_, nullptr);
        if (!sorted_) {
            std::sort(members_.begin(), members_.end(),
                      [](const T* a, const T* b) { return a->instanceId() < b->instanceId(); });
            sorted_ = true;
        }
        for (std::size_t i = 0; i < members_.size(); ++i) {
            index_[members_[i]] = i;
        }
        holes_ = 0;
    }

    std::vector<T*> members_;
    std::unordered_map<T*, std::size_t> index_;
    int walking_ = 0;
    std::size_t holes_ = 0;
    std::uint64_t lastId_ = 0;
    bool sorted_ = true;
    std::uint64_t version_ = 0;
};

} // namespace engine
