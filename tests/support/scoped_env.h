#pragma once

#include <QByteArray>

#include <optional>

// Sets (or, with no value, unsets) an environment variable for the life of
// the object and puts the former value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray name_;
    std::optional<QByteArray> former_;
};
