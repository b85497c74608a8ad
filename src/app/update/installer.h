#pragma once

#include "app/update/release.h"
#include "platform/process_start.h"

#include <QString>
#include <QStringList>

#include <functional>

// Bringing a release file to this PC and handing the installer over: a file is
// accepted only when its length and SHA-256 equal the verified manifest's, and
// only a file accepted so is ever started.
namespace updater {

// Told after each block written: bytes so far, and the announced size.
using ProgressCallback = std::function<void(qint64 done, qint64 total)>;
// Asked before each block and while one is awaited: true once the user wants
// to stop.
using CancelCheck = std::function<bool()>;
// Starts a program detached from ours.
using Launcher = std::function<void(const platform::StartableFile& program, const QStringList& arguments)>;

// The temporary folder's "VYRMonitor-atualizacao" (not created here).
QString download_dir();

// The file's SHA-256 in lowercase hexadecimal; OSError when it cannot be read.
QString sha256_file(const QString& path);

// Downloads `info` into `dest` (download_dir() when empty), a folder only
// this user may touch, and returns the verified file's path. The folder is
// held, and made this user's alone, before anything in it is looked at.
// Where another user has the name download_dir() (a temporary folder others
// may write in), the download goes into a new folder of this user's own
// beside it, whose name nobody can have taken first. A
// matching file already there is returned without a request only when
// nobody else can have made or changed it: this user's own regular file,
// with no other name and no write right for anyone else, hashed from the
// file opened. Work files of downloads cut short (by a crash or a forced
// exit) that are this user's and a day old are removed. The transfer must be
// over within the feed's time-out plus info.size at net::FLOOR_RATE, else it
// fails as a time-out. Throws UpdateError in Portuguese, Cancelled once
// `cancelled` says so, OSError for the folder (a link at its path, or
// another user's folder at `dest`, told as such), an existing file that
// cannot be read or the final rename.
QString download(const FileInfo& info, const QString& dest = {}, const ProgressCallback& progress = {},
                 const CancelCheck& cancelled = {});

// Whether this is the distributed build (fixed when it is built).
bool packaged();

// Whether this copy was set up by the installer: its uninstaller
// "unins000.exe" is a file in the program folder (or in `program_dir`).
bool installed();
bool installed_in(const QString& program_dir);

// Starts the installer at `path` with INSTALLER_ARGS and returns at once.
// Only a path that download() returned is started; any other gives
// UpdateError. What starts is the very file download() verified, held open
// since: whatever stands at `path` by then, a folder above it swapped
// included, is not. OSError when the process cannot be started.
void run_installer(const QString& path);

// Replaces what starts the installer (an empty one restores the platform's);
// returns the one replaced.
Launcher use_launcher(Launcher launcher);

}  // namespace updater
