/*
 * Lets a test run by root act with another user's rights, in a child process through setpriv or by
 * switching this process's effective ids while an object lives.
 */
#include "support/another_user.h"

#include <QProcess>
#include <QTest>

#include <algorithm>

#include <grp.h>
#include <unistd.h>

int run_as_another_user(const QString& script)
{
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/setpriv"));
    process.setArguments({QStringLiteral("--reuid=%1").arg(ANOTHER_USER), QStringLiteral("--regid=%1").arg(ANOTHER_USER),
                          QStringLiteral("--clear-groups"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script});
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    // A failed start, a run of over 60 seconds and an end by a signal all give -1.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

ActingAsOrdinaryUser::ActingAsOrdinaryUser()
{
    // Asked with size 0, getgroups only returns the count.
    groups_.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    QCOMPARE(::getgroups(static_cast<int>(groups_.size()), groups_.data()), static_cast<int>(groups_.size()));
    const gid_t group = UID;
    // The user id changes last: without root's effective id, the two group calls would be refused.
    QCOMPARE(::setgroups(1, &group), 0);
    QCOMPARE(::setegid(group), 0);
    QCOMPARE(::seteuid(UID), 0);
}

ActingAsOrdinaryUser::~ActingAsOrdinaryUser()
{
    // Back to root: the saved user id is still 0.
    if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(groups_.size(), groups_.data()) != 0)
        qFatal("the test could not take its root rights back");
}
