#pragma once

#include "app/core/config.h"

#include <QString>

#include <functional>
#include <memory>

class Store;

// The run's events.db, opened and, when it is older, upgraded. A file whose
// history must be prepared first (Store::history_to_prepare), which takes
// seconds over a long history, is opened on a thread of its own while a
// small window says that the history is being prepared, so a first start
// after an update never looks like a program that does not start; any other
// file opens at once, on the calling thread. A file another program holds
// past the busy timeout is waited for on that thread, the window (and
// standard error) saying so, for as long as the other program holds it.
// `preparing` runs on that thread before the work begins. The opening's
// other errors reach the caller.
std::shared_ptr<Store> open_history(const QString& path, const AppConfig& cfg,
                                    const std::function<void()>& preparing = {});

// The file at `path`, found damaged, mended where the damage lies in its
// indexes alone (index_repair::mend_file), behind the same notice: the
// indexes of a long history take many seconds to build again. Another
// program's lock is waited for as in the opening. Gives whether it was.
bool mend_history(const QString& path);

// The notices shown meanwhile; the second names the file.
inline const QString PREPARING_HISTORY = QStringLiteral("Preparando o histórico de eventos…");
inline const QString WAITING_FOR_HISTORY = QStringLiteral(
    "O histórico de eventos (%1) está em uso por outro programa; o VYR Monitor continua assim que ele o liberar.");
