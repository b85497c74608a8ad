#include "app/events/skip_tallies.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr std::size_t KEY_BYTES = std::tuple_size_v<SkipTallies::Key>;
constexpr std::size_t ROW_BYTES = KEY_BYTES + sizeof(std::uint32_t);

bool key_less(const SkipTallies::Tally& a, const SkipTallies::Tally& b)
{
    return a.key < b.key;
}

}  // namespace

SkipTallies::Key SkipTallies::key_of(const QString& raw_hash)
{
    const QByteArray bytes = QByteArray::fromHex(raw_hash.toLatin1());
    Key key{};
    std::memcpy(key.data(), bytes.constData(), std::min<std::size_t>(KEY_BYTES, static_cast<std::size_t>(bytes.size())));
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
    tallies_ = {};
}

std::uint32_t SkipTallies::skipped(const Key& key) const
{
    const auto found = std::lower_bound(tallies_.begin(), tallies_.end(), Tally{key, 0}, key_less);
    return found != tallies_.end() && found->key == key ? found->skipped : 0;
}

void SkipTallies::apply(const Changes& changes)
{
    if (changes.empty())
        return;
    std::vector<Tally> merged;
    merged.reserve(tallies_.size() + changes.size());
    auto old = tallies_.cbegin();
    for (const Tally& change : changes) {
        while (old != tallies_.cend() && old->key < change.key)
            merged.push_back(*old++);
        if (old != tallies_.cend() && old->key == change.key)
            ++old;
        merged.push_back(change);
    }
    std::copy(old, tallies_.cend(), std::back_inserter(merged));
    tallies_ = std::move(merged);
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
    Changes changes(static_cast<std::size_t>(row.size()) / ROW_BYTES);
    const char* at = row.constData();
    for (Tally& tally : changes) {
        std::memcpy(tally.key.data(), at, KEY_BYTES);
        tally.skipped = qFromLittleEndian<std::uint32_t>(at + KEY_BYTES);
        at += ROW_BYTES;
    }
    return changes;
}
