#include "app/ftp/log_folder.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Stamp = std::pair<QString, QString>;  // (time, name): the order of "newer"

}  // namespace

void LogFolder::load(const LogTimes& stored, const LogSizes& sizes, const FirstSights& sights)
{
    loaded_ = true;
    stored_ = stored;
    stored_sizes_ = sizes;
    sights_ = sights;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // A name stored without a time was never asked: it is timed as a new one.
        if (!it.value().isEmpty())
            known_.insert(it.key(), Known{it.value(), 0, stored_size(it.key())});
    }
}

void LogFolder::list(const QStringList& names, const LogSizes& sizes)
{
    ++polls_;
    listed_ = names;
    listed_set_ = QSet<QString>(names.cbegin(), names.cend());
    sizes_ = sizes;
    known_.removeIf([this](const auto& entry) { return !listed_set_.contains(entry.key()); });
}

std::optional<qint64> LogFolder::listed_size(const QString& name) const
{
    const auto it = sizes_.constFind(name);
    return it == sizes_.cend() ? std::nullopt : std::optional(*it);
}

std::optional<qint64> LogFolder::stored_size(const QString& name) const
{
    const auto it = stored_sizes_.constFind(name);
    return it == stored_sizes_.cend() ? std::nullopt : std::optional(*it);
}

bool LogFolder::size_differs(const QString& name, const std::optional<qint64>& known) const
{
    const std::optional<qint64> listed = listed_size(name);
    return listed && known && *listed != *known;
}

QStringList LogFolder::to_time(const std::optional<QString>& followed) const
{
    QSet<QString> asked;
    std::vector<std::pair<std::uint64_t, qsizetype>> others;  // (last asked, place in the listing)
    std::optional<Stamp> oldest;
    for (qsizetype i = 0; i < listed_.size(); ++i) {
        const QString& name = listed_.at(i);
        const auto known = known_.constFind(name);
        // A log that grew is timed at once, whatever the round.
        if (name == followed || known == known_.cend() || size_differs(name, known->size)) {
            asked.insert(name);
            continue;
        }
        others.emplace_back(known->asked, i);
        const Stamp stamp{known->time, name};
        if (!stamp.first.isEmpty() && (!oldest || stamp < *oldest))
            oldest = stamp;
    }
    int left = RETIMED_PER_POLL;
    if (oldest && !asked.contains(oldest->second)) {
        asked.insert(oldest->second);
        --left;
    }
    const auto take = std::min<std::size_t>(others.size(), static_cast<std::size_t>(left) + 1);
    std::partial_sort(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(take), others.end());
    for (std::size_t i = 0; i < take && left > 0; ++i) {
        const QString& name = listed_.at(others[i].second);
        if (!asked.contains(name)) {
            asked.insert(name);
            --left;
        }
    }
    QStringList in_order;
    for (const QString& name : listed_) {
        if (asked.remove(name))
            in_order.append(name);
    }
    return in_order;
}

void LogFolder::learn(const QString& name, const QString& time)
{
    known_.insert(name, Known{time, polls_, listed_size(name)});
}

QStringList LogFolder::newest(int count) const
{
    QList<Stamp> stamps;
    for (const QString& name : listed_)
        stamps.append({time_of(name), name});
    std::sort(stamps.begin(), stamps.end(), std::greater<>());
    stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());
    QStringList names;
    for (qsizetype i = 0; i < stamps.size() && i < count; ++i)
        names.append(stamps.at(i).second);
    return names;
}

void LogFolder::saw_first(const FirstSights& sights)
{
    sights_ = sights;
    unsaved_sights_ = sights;
}

QString LogFolder::time_of(const QString& name) const
{
    return known_.value(name).time;
}

QStringList LogFolder::appeared_or_changed() const
{
    QStringList names;
    for (const QString& name : listed_) {
        const auto stored = stored_.constFind(name);
        if (stored == stored_.cend() || *stored != time_of(name) || size_differs(name, stored_size(name)))
            names.append(name);
    }
    return names;
}

QString LogFolder::newest_of(const QStringList& names) const
{
    std::optional<Stamp> newest;
    for (const QString& name : names) {
        const Stamp stamp{time_of(name), name};
        if (!newest || stamp > *newest)
            newest = stamp;
    }
    return newest ? newest->second : QString();
}

QString LogFolder::to_follow(const std::optional<QString>& followed) const
{
    if (stored_.isEmpty() || !followed)
        return newest_of(listed_);
    const QStringList fresh = appeared_or_changed();
    if (!fresh.isEmpty())
        return newest_of(fresh);
    return listed_set_.contains(*followed) ? *followed : newest_of(listed_);
}

QStringList LogFolder::written_since(const QString& saved, const QString& newest) const
{
    if (stored_.isEmpty()) {
        LogTimes times;
        for (const QString& name : listed_)
            times.insert(name, time_of(name));
        return modified_between(times, saved, newest);
    }
    QList<Stamp> fresh;
    for (const QString& name : appeared_or_changed()) {
        if (name != saved && name != newest)
            fresh.append({time_of(name), name});
    }
    std::sort(fresh.begin(), fresh.end());
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    QStringList names;
    for (const Stamp& stamp : fresh)
        names.append(stamp.second);
    return names;
}

LogTimesChange LogFolder::settling(const QStringList& unread) const
{
    LogTimesChange change;
    for (const QString& name : listed_) {
        if (unread.contains(name))
            continue;
        const QString time = time_of(name);
        const auto stored = stored_.constFind(name);
        const std::optional<qint64> size = stored_size(name);
        // A size listed for the first time is stored too (a folder stored by
        // a version that kept none), so that its next change tells.
        if (stored == stored_.cend() || *stored != time || size_differs(name, size)
            || (!size && listed_size(name))) {
            change.put.insert(name, time);
            if (const auto listed = listed_size(name))
                change.sizes.insert(name, *listed);
        }
    }
    for (auto it = stored_.cbegin(); it != stored_.cend(); ++it) {
        if (!listed_set_.contains(it.key()))
            change.gone.append(it.key());
    }
    change.first_sights = unsaved_sights_;
    return change;
}

void LogFolder::settled(const LogTimesChange& change)
{
    for (auto it = change.put.cbegin(); it != change.put.cend(); ++it) {
        stored_.insert(it.key(), it.value());
        if (const auto size = change.sizes.constFind(it.key()); size != change.sizes.cend())
            stored_sizes_.insert(it.key(), *size);
        else
            stored_sizes_.remove(it.key());
    }
    for (const QString& name : change.gone) {
        stored_.remove(name);
        stored_sizes_.remove(name);
    }
    if (!change.first_sights.isEmpty())
        unsaved_sights_.clear();
}

QStringList modified_between(const LogTimes& times, const QString& older, const QString& newer)
{
    const Stamp low{times.value(older), older};
    const Stamp high{times.value(newer), newer};
    if (low.first.isEmpty() || high.first.isEmpty())
        return {};
    QList<Stamp> between;
    for (auto it = times.cbegin(); it != times.cend(); ++it) {
        const Stamp stamp{it.value(), it.key()};
        if (!stamp.first.isEmpty() && low < stamp && stamp < high)
            between.append(stamp);
    }
    std::sort(between.begin(), between.end());
    QStringList names;
    for (const Stamp& stamp : between)
        names.append(stamp.second);
    return names;
}
