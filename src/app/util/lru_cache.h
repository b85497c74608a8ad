#pragma once

#include <QHash>

#include <iterator>
#include <list>
#include <utility>

// A map that holds at most `capacity` entries: storing one more drops the
// entry used least recently (looked up or stored). For caches of data a peer
// hands out, so that what a long life gathers stays bounded.
template <typename Key, typename Value>
class LruCache {
public:
    explicit LruCache(qsizetype capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

    // The entry for key, now the most recently used; null when there is none.
    // The pointer stays valid until the next put().
    const Value* find(const Key& key)
    {
        const auto it = index_.constFind(key);
        if (it == index_.cend())
            return nullptr;
        entries_.splice(entries_.begin(), entries_, *it);
        return &entries_.front().second;
    }

    // Stores or replaces the entry for key as the most recently used.
    void put(const Key& key, Value value)
    {
        if (const auto it = index_.constFind(key); it != index_.cend()) {
            (*it)->second = std::move(value);
            entries_.splice(entries_.begin(), entries_, *it);
            return;
        }
        entries_.emplace_front(key, std::move(value));
        index_.insert(key, entries_.begin());
        if (static_cast<qsizetype>(entries_.size()) > capacity_) {
            index_.remove(entries_.back().first);
            entries_.pop_back();
        }
    }

    qsizetype size() const { return static_cast<qsizetype>(entries_.size()); }
    qsizetype capacity() const { return capacity_; }

private:
    using Entries = std::list<std::pair<Key, Value>>;

    qsizetype capacity_;
    Entries entries_;  // most recently used first
    QHash<Key, typename Entries::iterator> index_;
};
