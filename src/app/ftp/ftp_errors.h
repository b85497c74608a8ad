#pragma once

#include "app/util/errors.h"

// The failures an FTP server's answers cause. Each carries the complete reply
// text (the lines of a multi-line reply joined by line feeds) as its message.
// Network failures are not among them: those are OSError (time-outs
// included) and net::ConnectionClosedError, from app/net/socket.h.

// The base: also raised as itself for a reply or listing line that is too
// long and for a retrieval too large to hold in memory.
class FtpError : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "FtpError"; }
};

// A reply of class 4: the server may accept the same request later.
class FtpTransientError : public FtpError {
public:
    using FtpError::FtpError;
    const char* type_name() const noexcept override { return "FtpTransientError"; }
};

// A reply of class 5: the server refuses the request.
class FtpPermanentError : public FtpError {
public:
    using FtpError::FtpError;
    const char* type_name() const noexcept override { return "FtpPermanentError"; }
};

// An accepted reply of another class than the step requires.
class FtpReplyError : public FtpError {
public:
    using FtpError::FtpError;
    const char* type_name() const noexcept override { return "FtpReplyError"; }
};

// An answer that cannot be read as an FTP reply.
class FtpProtocolError : public FtpError {
public:
    using FtpError::FtpError;
    const char* type_name() const noexcept override { return "FtpProtocolError"; }
};

// A listing longer than the caller's bound. The transfer was given up and the
// control connection stays in step, so the session can go on; the reply text
// names the bound.
class ListingTooLarge : public FtpProtocolError {
public:
    using FtpProtocolError::FtpProtocolError;
};
