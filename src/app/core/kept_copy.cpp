/*
 * Sets a file aside under a free, time-stamped name in its own folder, by copying or by renaming.
 * Both routes get the target from stamped_name(), which tests candidates against what is on disk
 * at that moment. A copy that fails part way is removed, and a move that fails is undone step by
 * step, so the caller gets either the new path or an OSError.
 */
#include "app/core/kept_copy.h"

#include "app/util/errors.h"
#include "platform/files.h"
#include "platform/system_error.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>
#include <vector>

namespace kept_copy {
namespace {

const QString STAMP = QStringLiteral("yyyyMMdd_HHmmss");

bool taken(const QString& name, const QStringList& side_suffixes)
{
    // exists() follows links and is false for one whose target is gone, so isSymLink() is needed
    // to count such a name as taken.
    if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
        return true;
    for (const QString& suffix : side_suffixes)
        if (QFileInfo::exists(name + suffix) || QFileInfo(name + suffix).isSymLink())
            return true;
    return false;
}

}  // namespace

QString stamped_name(const QString& path, const QDateTime& when, const QStringList& side_suffixes)
{
    const QFileInfo info(path);
    // Cut from the text as given, separator included, so a relative path stays relative and a bare
    // name gives an empty folder.
    const QString folder = path.left(path.size() - info.fileName().size());
    // A name such as ".config" has an empty base, so the whole name becomes the base and no
    // extension is added: ".config_20261227_120000". For "a.tar.gz" the stamp goes before ".gz".
    const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    const QString extension = info.suffix().isEmpty() || info.completeBaseName().isEmpty()
        ? QString()
        : QStringLiteral(".") + info.suffix();
    const QString stamped = folder + base + u'_' + when.toString(STAMP);
    QString name = stamped + extension;
    for (int n = 2; taken(name, side_suffixes); ++n)
        name = stamped + u'_' + QString::number(n) + extension;
    return name;
}

QString copy_aside(const QString& path, const QDateTime& when)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw OSError(EACCES, QStringLiteral("Não foi possível ler '%1': %2").arg(path, in.errorString()));
    const QByteArray bytes = in.readAll();
    // readAll() returns what it got even after an error, so only error() tells a broken read from
    // a short file.
    if (in.error() != QFileDevice::NoError)
        throw OSError(EIO, QStringLiteral("Não foi possível ler '%1': %2").arg(path, in.errorString()));
    const QString copy = stamped_name(path, when);
    QFile out;
    try {
        platform::create_private_file(copy, out);
        if (out.write(bytes) != bytes.size())
            throw OSError(EIO, QStringLiteral("Não foi possível gravar '%1': %2").arg(copy, out.errorString()));
        // Must succeed before the path is returned, since the caller may then overwrite the
        // original.
        platform::flush_to_disk(out, copy);
        out.close();
    } catch (const platform::SystemError& e) {
        // Closed first, as Windows does not normally delete a file that is still open.
        out.close();
        QFile::remove(copy);
        throw OSError(e.code(), e.message());
    } catch (const OSError&) {
        out.close();
        QFile::remove(copy);
        throw;
    }
    return copy;
}

QString move_aside(const QString& path, const QDateTime& when, const QStringList& side_suffixes)
{
    // The suffixes are passed on so that the targets of the side files are free too, not just that
    // of the main file.
    const QString target = stamped_name(path, when, side_suffixes);
    // The side files first: a database moved without them would leave them
    // to the file made next at its name.
    std::vector<std::pair<QString, QString>> moves;
    for (const QString& suffix : side_suffixes)
        if (QFileInfo::exists(path + suffix))
            moves.emplace_back(path + suffix, target + suffix);
    // Last in the list, so the main file still has its old name if a side file cannot be moved.
    moves.emplace_back(path, target);
    std::vector<std::pair<QString, QString>> done;
    for (const auto& [from, to] : moves) {
        try {
            platform::replace_file(from, to);
            done.emplace_back(from, to);
        } catch (const platform::SystemError& e) {
            // Undone newest first. The failed pair is not in the list, because a pair is added
            // only after its rename. An error while undoing does not stop the loop, and the caller
            // is told of the first error.
            for (auto it = done.rbegin(); it != done.rend(); ++it) {
                try {
                    platform::replace_file(it->second, it->first);
                } catch (const platform::SystemError&) {
                    // Left under its new name, beside the others: nothing is lost.
                }
            }
            throw OSError(e.code(), e.message());
        }
    }
    return target;
}

}  // namespace kept_copy
