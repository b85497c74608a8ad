/*
 * Holds skip counts in a linear-probing hash table and packs them into bytes and back. begin
 * empties the table for a new read, apply overwrites counts piece by piece, and skipped looks them
 * up. Stored pieces must be applied in ascending order, because the last count given for a key
 * stands.
 */
#include "app/events/skip_tallies.h"

#include <QtEndian>

#include <cstring>
#include <utility>

namespace {

constexpr std::size_t KEY_BYTES = std::tuple_size_v<SkipTallies::Key>;
constexpr std::size_t ROW_BYTES = KEY_BYTES + sizeof(std::uint32_t);
constexpr std::size_t LEAST_SLOTS = 1024;

// A digit of a raw hash, written in lower case (QByteArray::toHex).
int hex_digit(char16_t c)
{
    return c <= u'9' ? c - u'0' : c - u'a' + 10;
}

}  // namespace

SkipTallies::Key SkipTallies::key_of(const QString& raw_hash)
{
    // Read in place: a line's first copy in a piece costs no allocation.
    Key key{};
    // A shorter string leaves the remaining bytes zero; the digits a3 give 10 << 4 | 3, or 163.
    const std::size_t digits = std::min<std::size_t>(2 * KEY_BYTES, static_cast<std::size_t>(raw_hash.size()));
    for (std::size_t i = 0; i + 1 < digits; i += 2)
        key[i / 2] = static_cast<unsigned char>(hex_digit(raw_hash[static_cast<qsizetype>(i)].unicode()) << 4
                                                | hex_digit(raw_hash[static_cast<qsizetype>(i + 1)].unicode()));
    return key;
}

void SkipTallies::begin(std::int64_t began_after)
{
    forget();
    read_ = began_after;
}

void SkipTallies::forget()
{
    read_.reset();
    pieces_ = 0;
    slots_ = {};
    count_ = 0;
}

std::size_t SkipTallies::slot_of(const Key& key) const
{
    std::uint64_t hash = 0;
    std::memcpy(&hash, key.data(), sizeof hash);
    // The size is 1024 or a doubling of it, so the mask wraps the probe, which ends because apply
    // keeps some slots free. An empty table must not get here.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        if (slots_[at].skipped == 0 || slots_[at].key == key)
            return at;
    }
}

std::uint32_t SkipTallies::skipped(const Key& key) const
{
    return slots_.empty() ? 0 : slots_[slot_of(key)].skipped;
}

void SkipTallies::grow()
{
    std::vector<Tally> old = std::exchange(slots_, std::vector<Tally>(std::max(LEAST_SLOTS, 2 * slots_.size())));
    for (const Tally& tally : old) {
        if (tally.skipped != 0)
            slots_[slot_of(tally.key)] = tally;
    }
}

void SkipTallies::apply(const Changes& changes)
{
    for (const Tally& change : changes) {
        // Storing zero would mark the slot empty and cut off keys probed past it.
        if (change.skipped == 0)
            continue;
        // With 1024 slots, the 769th key gives 3076 > 3072 and doubles them first; with none, the
        // first key makes 1024.
        if (4 * (count_ + 1) > 3 * slots_.size())
            grow();
        Tally& slot = slots_[slot_of(change.key)];
        if (slot.skipped == 0)
            ++count_;
        slot = change;
    }
}

QByteArray SkipTallies::encode(const Changes& changes)
{
    QByteArray row(static_cast<qsizetype>(changes.size() * ROW_BYTES), Qt::Uninitialized);
    char* at = row.data();
    for (const Tally& tally : changes) {
        std::memcpy(at, tally.key.data(), KEY_BYTES);
        qToLittleEndian(tally.skipped, at + KEY_BYTES);
        at += ROW_BYTES;
    }
    return row;
}

SkipTallies::Changes SkipTallies::decode(const QByteArray& row)
{
    // A trailing part of a row is dropped: 50 bytes give two tallies of 24.
    Changes changes(static_cast<std::size_t>(row.size()) / ROW_BYTES);
    const char* at = row.constData();
    for (Tally& tally : changes) {
        std::memcpy(tally.key.data(), at, KEY_BYTES);
        tally.skipped = qFromLittleEndian<std::uint32_t>(at + KEY_BYTES);
        at += ROW_BYTES;
    }
    return changes;
}
