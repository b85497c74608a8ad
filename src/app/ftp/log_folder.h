#pragma once

#include "app/ftp/log_times.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What a robot's worker knows of its log folder from one poll to the next:
// the modification text last learned for each matching name, and the folder
// as events.db holds it with the robot's position (the names, texts and
// listed sizes of the poll whose position was stored last). Against the
// latter a poll tells the files that appeared or changed since, whatever
// their times say: a controller whose clock went back stamps its newer files
// as older ones, and one whose times count minutes keeps the time of a file
// that grew; a listed size that differs tells the change as well.
//
// A poll asks the time of the followed file, of the names never timed, of
// those whose listed size changed since their time was asked, and of
// RETIMED_PER_POLL of the others, so its cost stays flat however many old
// logs the folder keeps, a log that grows is timed at once wherever its time
// puts it, and a name reused by a ring of logs is found within a bounded
// number of polls.
//
// Where no folder is stored yet (a robot's first poll, a file written by an
// older version), every name is timed and the newest by time is followed,
// the files read on a rotation being those whose times lie between.
//
// What the newest files held when the program first saw the folder is kept
// too (their first bytes and sizes), so that lines that stood in them then
// are not taken for new ones when such a file is read anew later, whatever
// it is named or timed by then.
class LogFolder {
public:
    // Names re-timed at each poll besides the followed one and those never timed.
    static constexpr int RETIMED_PER_POLL = 4;
    // The newest files whose first sight is kept: a folder's older logs
    // are not written any more.
    static constexpr int FIRST_SIGHT_FILES = 16;

    // What events.db holds of the folder; once, before the first poll.
    void load(const LogTimes& stored, const LogSizes& sizes = {}, const FirstSights& sights = {});
    bool loaded() const { return loaded_; }
    // Nothing of the folder is stored: the program has not seen it yet.
    bool unseen() const { return loaded_ && stored_.isEmpty() && sights_.isEmpty(); }

    // One poll's matching names, in listing order, with the sizes the
    // listing gave (none when it gives none); names no longer listed are forgotten.
    void list(const QStringList& names, const LogSizes& sizes = {});
    // Of the names listed, in listing order, those whose time this poll
    // asks: `followed`, every name never timed, every name whose listed size
    // differs from the one listed when its time was asked, and
    // RETIMED_PER_POLL of the others: the one of the oldest time (a ring of
    // logs reuses it next), then those asked longest ago.
    QStringList to_time(const std::optional<QString>& followed) const;
    // The server's answer for `name` at this poll.
    void learn(const QString& name, const QString& time);
    // The size the listing gave `name`, absent when it gave none.
    std::optional<qint64> listed_size(const QString& name) const;
    // The FIRST_SIGHT_FILES newest names listed, newest first by time, then by name.
    QStringList newest(int count = FIRST_SIGHT_FILES) const;

    // The folder as the program first saw it (stored, or seen at this poll).
    const FirstSights& first_sights() const { return sights_; }
    // What this poll saw of the folder the program had not seen before; stored with its position.
    void saw_first(const FirstSights& sights);

    // The file to follow now, `followed` being the one followed so far. When
    // files appeared or changed (in time or listed size) since the stored
    // poll: the newest by time of those. When none did: `followed` while it is listed. Otherwise, and
    // where no folder is stored: the newest listed, by time, then by name (a
    // refused time ranks lowest).
    QString to_follow(const std::optional<QString>& followed) const;
    // The other files that may hold lines not read yet when reading moves
    // from `saved` to `newest` (the same name included), oldest first: those
    // that appeared or changed since the stored poll; where no folder is
    // stored, those modified after `saved` and before `newest`.
    QStringList written_since(const QString& saved, const QString& newest) const;

    // What storing this poll's position changes in the stored folder: every
    // name as the poll saw it, but those of `unread` (files whose turn comes
    // at a later poll) as they were, so they still count as new or changed.
    LogTimesChange settling(const QStringList& unread) const;
    // That change was stored.
    void settled(const LogTimesChange& change);

    const LogTimes& stored() const { return stored_; }
    const LogSizes& stored_sizes() const { return stored_sizes_; }

private:
    struct Known {
        QString time;
        std::uint64_t asked = 0;  // the poll that last asked it; 0: none since the program started
        std::optional<qint64> size = {};  // listed when its time was asked (or as stored)
    };

    QString time_of(const QString& name) const;
    // Whether the listing gives `name` a size other than `known` (false when either is unknown).
    bool size_differs(const QString& name, const std::optional<qint64>& known) const;
    std::optional<qint64> stored_size(const QString& name) const;
    // Listed names that are not stored, or whose time or listed size differs from the stored one.
    QStringList appeared_or_changed() const;
    // The newest of names by (time, name); the first of two identical ones.
    QString newest_of(const QStringList& names) const;

    bool loaded_ = false;
    QStringList listed_;
    QSet<QString> listed_set_;
    LogSizes sizes_;  // as listed at this poll
    QHash<QString, Known> known_;
    LogTimes stored_;
    LogSizes stored_sizes_;
    FirstSights sights_;
    FirstSights unsaved_sights_;  // seen at a poll whose position is not stored yet
    std::uint64_t polls_ = 0;
};

// Of the files whose modification texts are known, those modified after
// `older` and before `newer`, oldest first, ordered by (text, name) as
// locate() orders them; none when either of the two has no text.
QStringList modified_between(const LogTimes& times, const QString& older, const QString& newer);
