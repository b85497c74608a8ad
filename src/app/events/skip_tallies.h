#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// How many copies of each line stored before a read anew in pieces the
// read's pieces have skipped so far, by the line's raw hash. A robot's
// worker keeps them from piece to piece, so a piece looks its lines up in
// memory; events.db keeps each piece's changes in one row of their own
// (encode/decode), from which a worker that takes up a read it did not
// hold rebuilds them.
class SkipTallies {
public:
    // A line's raw hash (40 hexadecimal digits of SHA-1) as its 20 bytes.
    using Key = std::array<unsigned char, 20>;
    struct Tally {
        Key key{};
        std::uint32_t skipped = 0;  // none skipped: no tally
    };
    // Each key once, in no order.
    using Changes = std::vector<Tally>;

    static Key key_of(const QString& raw_hash);

    // Whether they count the read anew that began after row `began_after`.
    bool count_read(std::int64_t began_after) const { return read_ == began_after; }
    // Count that read from nothing skipped.
    void begin(std::int64_t began_after);
    // They count no read.
    void forget();

    // The copies of the line skipped so far.
    std::uint32_t skipped(const Key& key) const;
    // A piece's changes: they replace the tallies of their keys.
    void apply(const Changes& changes);
    // The rows of events.db the read's pieces wrote so far, the next one's number.
    std::int64_t pieces() const { return pieces_; }
    void counted_piece(std::int64_t piece) { pieces_ = std::max(pieces_, piece + 1); }

    std::size_t size() const { return count_; }
    // What they hold in memory, in bytes.
    std::size_t bytes() const { return slots_.capacity() * sizeof(Tally); }

    // A piece's changes as the one row events.db keeps of them, and back.
    static QByteArray encode(const Changes& changes);
    static Changes decode(const QByteArray& row);

private:
    // The slot of `key`, or the empty one where it would go.
    std::size_t slot_of(const Key& key) const;
    void grow();

    std::optional<std::int64_t> read_;
    std::int64_t pieces_ = 0;
    // Open addressing by the key's first bytes (a hash already), at most
    // three quarters full; a slot of none skipped is empty.
    std::vector<Tally> slots_;
    std::size_t count_ = 0;
};
