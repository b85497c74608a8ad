#pragma once

#include <QString>

#include <sys/types.h>

#include <vector>

// Another local user of this machine, for tests run as root: uid and gid
// 65534, with no supplementary groups.
inline constexpr uid_t ANOTHER_USER = 65534;

// Runs `script` with /bin/sh as that user and waits for it to end; gives
// its exit status (-1 when it could not be run).
int run_as_another_user(const QString& script);

// While it lives, this process acts as an ordinary user of its own (uid and
// gid 4343, no supplementary groups): what it makes is that user's, and it
// may not read another user's private folders. Every thread acts so; the
// test's root rights come back when it goes.
class ActingAsOrdinaryUser {
public:
    static constexpr uid_t UID = 4343;
    ActingAsOrdinaryUser();
    ~ActingAsOrdinaryUser();
    ActingAsOrdinaryUser(const ActingAsOrdinaryUser&) = delete;
    ActingAsOrdinaryUser& operator=(const ActingAsOrdinaryUser&) = delete;

private:
    std::vector<gid_t> groups_;  // the test's own
};
