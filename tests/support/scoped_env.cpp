/*
 * Saves an environment variable, changes it, and restores it on destruction.
 */
#include "support/scoped_env.h"

#include <QtGlobal>

ScopedEnv::ScopedEnv(const char* name, const std::optional<QByteArray>& value)
    : name_(name)
{
    // Read before the change; a variable that was unset stays distinct from an empty one.
    if (qEnvironmentVariableIsSet(name))
        former_ = qgetenv(name);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (former_)
        qputenv(name_.constData(), *former_);
    else
        qunsetenv(name_.constData());
}
