/*
 * Plays an FTP server on its own thread, one client at a time. A received line is recorded, then
 * answered by the first scripted rule whose prefix it starts with, or else by a small built-in
 * server over the files the test added. Both ways end in send_reply(), which also runs the data
 * connection and tells the session whether to go on, fall mute or close. The test's thread and the
 * peer's share the files, rules, greeting and recorded commands under one mutex, which is released
 * before anything is sent.
 */
#include "support/scripted_ftp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// Waits are cut into slices of this length so that they notice stopping_ soon, which keeps
// destruction quick.
constexpr int TICK_MS = 20;
constexpr int DATA_ACCEPT_MS = 5000;

// Replies go out at once, not held back for the client's acknowledgement.
int accept_quick(int listener)
{
    const int fd = ::accept(listener, nullptr, nullptr);
    const int on = 1;
    if (fd >= 0)
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return fd;
}

}  // namespace

ScriptedFtpPeer::Reply ScriptedFtpPeer::Reply::lines(const QStringList& lines)
{
    Reply reply;
    for (const QString& line : lines)
        reply.raw += line.toLatin1() + "\r\n";
    return reply;
}

// The bytes go out as given, with no line ending added, so a test can end the connection in the
// middle of a line.
ScriptedFtpPeer::Reply ScriptedFtpPeer::Reply::closing(const QByteArray& raw)
{
    Reply reply;
    reply.raw = raw;
    reply.close = true;
    return reply;
}

ScriptedFtpPeer::Reply ScriptedFtpPeer::Reply::silence()
{
    Reply reply;
    reply.silent = true;
    return reply;
}

// Having data at all, even empty, makes the reply a transfer: the data connection is still
// accepted and closed, then `after` follows on the control connection.
ScriptedFtpPeer::Reply ScriptedFtpPeer::Reply::transfer(const QByteArray& data, const QByteArray& after)
{
    Reply reply;
    reply.raw = "150 Here it comes\r\n";
    reply.data = data;
    reply.after = after;
    return reply;
}

// A pause of zero or less sends everything at once. With a pause, `bytes` must be positive, or the
// sending loop would not advance.
ScriptedFtpPeer::Reply ScriptedFtpPeer::Reply::trickled(const QByteArray& raw, int every_ms, qsizetype bytes)
{
    Reply reply;
    reply.raw = raw;
    reply.trickle_ms = every_ms;
    reply.trickle_bytes = bytes;
    return reply;
}

ScriptedFtpPeer::Reply ScriptedFtpPeer::Reply::endless_reply(const QByteArray& raw)
{
    Reply reply;
    reply.raw = raw;
    reply.endless = true;
    return reply;
}

ScriptedFtpPeer::Reply ScriptedFtpPeer::Reply::trickled_transfer(const QByteArray& data, int every_ms, qsizetype bytes)
{
    // The pace applies to the data; the 150 line before it goes out at once.
    Reply reply = transfer(data);
    reply.trickle_ms = every_ms;
    reply.trickle_bytes = bytes;
    return reply;
}

ScriptedFtpPeer::Reply ScriptedFtpPeer::Reply::endless_transfer(const QByteArray& data)
{
    Reply reply = transfer(data);
    reply.endless = true;
    return reply;
}

ScriptedFtpPeer::ScriptedFtpPeer(const QString& address, int port)
    : address_(address), ipv6_(address.contains(u':')), pasv_address_(address)
{
    // The listener is open before the thread starts, so a client can connect as soon as the
    // constructor returns.
    listener_ = open_listener(&port_, port);
    thread_ = std::thread([this] { serve(); });
}

ScriptedFtpPeer::~ScriptedFtpPeer()
{
    // The thread is joined before the listener is closed, since it may still be polling that
    // descriptor.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

void ScriptedFtpPeer::set_greeting(const Reply& greeting)
{
    std::lock_guard lock(mutex_);
    greeting_ = greeting;
}

void ScriptedFtpPeer::add_file(const QString& name, const QByteArray& content, const QString& mdtm)
{
    std::lock_guard lock(mutex_);
    // A known name is replaced in place, so its position in listings stays the same.
    for (File& f : files_) {
        if (f.name == name) {
            f = {name, content, mdtm};
            return;
        }
    }
    files_.append({name, content, mdtm});
}

void ScriptedFtpPeer::set_pasv_address(const QString& dotted_quad)
{
    std::lock_guard lock(mutex_);
    pasv_address_ = dotted_quad;
}

void ScriptedFtpPeer::on(const QString& prefix, const Reply& reply, int times)
{
    std::lock_guard lock(mutex_);
    // Rules are tried in the order added, so an earlier one wins over a later one that also
    // matches. With `times` at zero or less, a rule does not run out.
    rules_.append({prefix, reply, times});
}

void ScriptedFtpPeer::on(const Rules& rules, int times)
{
    // No lock is taken here, because the call for each rule takes it.
    for (const auto& [prefix, reply] : rules)
        on(prefix, reply, times);
}

QStringList ScriptedFtpPeer::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

int ScriptedFtpPeer::open_listener(int* port, int wanted) const
{
    const int fd = ::socket(ipv6_ ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    // Lets a test listen again on a port whose earlier connections are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_storage address{};
    socklen_t length = 0;
    if (ipv6_) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&address);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<uint16_t>(wanted));
        inet_pton(AF_INET6, address_.toLatin1().constData(), &a6->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&address);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<uint16_t>(wanted));
        inet_pton(AF_INET, address_.toLatin1().constData(), &a4->sin_addr);
        length = sizeof(sockaddr_in);
    }
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("scripted FTP peer: cannot listen on " + address_.toStdString());
    }
    // With a wanted port of 0 the system picks a free one, so the real number is read back from
    // the socket.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(ipv6_ ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return fd;
}

bool ScriptedFtpPeer::wait_readable(int fd, int timeout_ms) const
{
    // False means either that the time ran out or that the peer is stopping; callers that care
    // check stopping_ themselves.
    for (int waited = 0; waited < timeout_ms && !stopping_; waited += TICK_MS) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, TICK_MS) > 0)
            return true;
    }
    return false;
}

void ScriptedFtpPeer::serve()
{
    while (!stopping_) {
        // A client that connects during another's session waits in the listen queue until that
        // session ends.
        if (!wait_readable(listener_, TICK_MS))
            continue;
        const int control = accept_quick(listener_);
        if (control < 0)
            continue;
        ++sessions_;
        serve_session(control);
        ::close(control);
    }
}

void ScriptedFtpPeer::serve_session(int control)
{
    // The data listener and the restart offset belong to one session and do not carry over to the
    // next client.
    std::optional<int> data_listener;
    qint64 rest = 0;
    Reply greeting;
    {
        std::lock_guard lock(mutex_);
        greeting = greeting_;
    }
    Next next = send_reply(control, greeting, data_listener);
    QByteArray received;
    // A mute session still hears (and records) every command until the client gives up.
    while (next != Next::Close && !stopping_) {
        // One read may bring part of a command or several at once. Lines are cut off at the line
        // feed, and the remainder stays in `received` for the next round.
        const qsizetype lf = received.indexOf('\n');
        if (lf < 0) {
            if (!wait_readable(control, 60000))
                break;
            char chunk[4096];
            const ssize_t n = ::recv(control, chunk, sizeof(chunk), 0);
            if (n <= 0)
                break;
            received.append(chunk, n);
            continue;
        }
        QByteArray line = received.left(lf);
        received.remove(0, lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        const QString command = QString::fromLatin1(line);
        {
            // Recorded before it is answered, so a test that has seen the reply also finds the
            // command in commands().
            std::lock_guard lock(mutex_);
            commands_.append(command);
        }
        if (next == Next::Continue)
            next = answer(control, command, data_listener, rest);
    }
    if (data_listener)
        ::close(*data_listener);
}

bool ScriptedFtpPeer::send_bytes(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would end
        // the whole test program. A send may take just part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;  // the client went away; the session ends at the next read
        sent += n;
        bytes_sent_ += n;
    }
    return true;
}

bool ScriptedFtpPeer::send_as(int fd, const QByteArray& bytes, const Reply& reply)
{
    // In the unpaced branch, `continue` jumps to the loop's condition, so an endless reply is sent
    // again and any other stops after one pass.
    do {
        if (reply.trickle_ms <= 0) {
            if (!send_bytes(fd, bytes))
                return false;
            continue;
        }
        // A pause comes before each piece, the first included: 10 bytes at 4 a time go out as 4, 4
        // and 2. A pause of 50 ms is slept as 20, 20 and 10.
        for (qsizetype at = 0; at < bytes.size(); at += reply.trickle_bytes) {
            for (int waited = 0; waited < reply.trickle_ms && !stopping_; waited += TICK_MS)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(TICK_MS, reply.trickle_ms - waited)));
            if (stopping_ || !send_bytes(fd, bytes.mid(at, reply.trickle_bytes)))
                return false;
        }
    } while (reply.endless && !stopping_);
    return true;
}

ScriptedFtpPeer::Next ScriptedFtpPeer::send_reply(int control, const Reply& reply, std::optional<int>& data_listener)
{
    // Runs on the peer's thread with the mutex free, so the hook may itself add files or rules.
    if (reply.before)
        reply.before();
    if (reply.silent)
        return Next::Mute;
    const Reply plain;
    // For a transfer, pacing and repetition are kept for the data, so the opening line is sent
    // plainly.
    if (!send_as(control, reply.raw, reply.data ? plain : reply))
        return Next::Close;
    if (reply.data) {
        // Stays -1 when no passive command came first or the client does not connect in time.
        // Nothing is then sent as data, but the closing reply still goes out.
        int data = -1;
        if (data_listener && wait_readable(*data_listener, DATA_ACCEPT_MS))
            data = accept_quick(*data_listener);
        if (data >= 0) {
            // Closing the data connection marks the end of the content, so it comes before the
            // final reply.
            send_as(data, *reply.data, reply);
            ::close(data);
        }
        // A listener serves one transfer; the next needs another PASV or EPSV.
        if (data_listener) {
            ::close(*data_listener);
            data_listener.reset();
        }
        send_bytes(control, reply.after);
    }
    if (reply.close) {
        ::shutdown(control, SHUT_RDWR);
        return Next::Close;
    }
    return Next::Continue;
}

// The caller must hold the mutex. The pointer leads into files_ and may dangle once the list
// changes, so answer() copies what it needs before unlocking.
std::optional<const ScriptedFtpPeer::File*> ScriptedFtpPeer::file(const QString& name) const
{
    for (const File& f : files_) {
        if (f.name == name)
            return &f;
    }
    return std::nullopt;
}

ScriptedFtpPeer::Next ScriptedFtpPeer::answer(int control, const QString& command, std::optional<int>& data_listener, qint64& rest)
{
    // "retr a b.txt" gives the verb RETR and the argument "a b.txt"; without a space the whole
    // line is the verb.
    const qsizetype space = command.indexOf(u' ');
    const QString verb = command.left(space < 0 ? command.size() : space).toUpper();
    const QString argument = space < 0 ? QString() : command.mid(space + 1);
    // A restart offset applies to the next retrieval only, answered or refused.
    const qint64 restart = std::exchange(rest, verb == u"REST" ? rest : 0);

    std::unique_lock lock(mutex_);
    for (qsizetype i = 0; i < rules_.size(); ++i) {
        Rule& rule = rules_[i];
        // Rules compare the line as received, case included, whereas the built-in answers use the
        // upper-case verb.
        if (!command.startsWith(rule.prefix))
            continue;
        // Copied because removing a spent rule invalidates the reference. A rule added for 2 times
        // drops to 1 at its first match and is removed at its second.
        const Reply scripted = rule.reply;
        if (rule.times_left > 0 && --rule.times_left == 0)
            rules_.removeAt(i);
        // A slow or endless reply would otherwise keep the test's thread waiting for the mutex.
        lock.unlock();
        return send_reply(control, scripted, data_listener);
    }

    Reply reply;
    if (verb == u"USER") {
        reply = Reply::lines({QStringLiteral("331 Senha, por favor")});
    } else if (verb == u"PASS" || verb == u"ACCT") {
        reply = Reply::lines({QStringLiteral("230 Bem-vindo")});
    } else if (verb == u"TYPE") {
        reply = Reply::lines({QStringLiteral("200 Type set")});
    } else if (verb == u"CWD") {
        reply = Reply::lines({QStringLiteral("250 Ok")});
    } else if (verb == u"PWD") {
        reply = Reply::lines({QStringLiteral("257 \"/\" is the current directory")});
    } else if (verb == u"PASV" || verb == u"EPSV") {
        // A repeated passive command replaces a listener that no transfer has used.
        if (data_listener)
            ::close(*data_listener);
        int data_port = 0;
        data_listener = open_listener(&data_port);
        if (verb == u"PASV") {
            reply = Reply::lines({QStringLiteral("227 Entering Passive Mode (%1,%2,%3)")
                                      .arg(QString(pasv_address_).replace(u'.', u','))
                                      .arg(data_port / 256)
                                      .arg(data_port % 256)});
        } else {
            reply = Reply::lines({QStringLiteral("229 Entering Extended Passive Mode (|||%1|)").arg(data_port)});
        }
    } else if (verb == u"REST") {
        rest = argument.toLongLong();
        reply = Reply::lines({QStringLiteral("350 Restarting at %1").arg(rest)});
    } else if (verb == u"NLST" || verb == u"LIST") {
        QByteArray listing;
        for (const File& f : files_) {
            listing += verb == u"NLST" ? f.name.toLatin1()
                                       : "-rw-r--r-- 1 ftp ftp " + QByteArray::number(f.content.size())
                                             + " Jan 01 00:00 " + f.name.toLatin1();
            listing += "\r\n";
        }
        reply = Reply::transfer(listing);
    } else if (verb == u"RETR") {
        // An offset of 3 into 10 bytes sends the last 7, and one past the end gives an empty
        // transfer.
        if (const auto f = file(argument))
            reply = Reply::transfer((*f)->content.mid(static_cast<qsizetype>(restart)));
        else
            reply = Reply::lines({QStringLiteral("550 No such file")});
    } else if (verb == u"SIZE" || verb == u"MDTM") {
        if (const auto f = file(argument))
            reply = Reply::lines({QStringLiteral("213 ") + (verb == u"SIZE" ? QString::number((*f)->content.size()) : (*f)->mdtm)});
        else
            reply = Reply::lines({QStringLiteral("550 No such file")});
    } else if (verb == u"QUIT") {
        reply = Reply::closing("221 Bye\r\n");
    } else {
        reply = Reply::lines({QStringLiteral("502 Command not implemented")});
    }
    lock.unlock();
    return send_reply(control, reply, data_listener);
}
