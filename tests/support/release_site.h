#pragma once

#include "app/update/feed_client.h"
#include "support/release_server.h"
#include "support/release_signer.h"
#include "support/test_pki.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

// A release site for one test: its own certificate authority and release
// key, an HTTPS server for "localhost", and the program's feed pointed at
// it (trusting that authority, verifying with that key) while it lives.
class ReleaseSite {
public:
    explicit ReleaseSite(const QString& certificate_host = QStringLiteral("localhost"), bool trusted = true);
    ~ReleaseSite();
    ReleaseSite(const ReleaseSite&) = delete;
    ReleaseSite& operator=(const ReleaseSite&) = delete;

    ReleaseServer& server() { return *server_; }
    const ReleaseSigner& signer() const { return signer_; }

    // Publishes a signed manifest of `version` listing `installer`.
    void publish(const QString& version, const updater::FileInfo& installer);
    // A new time-out for every later request of the feed.
    void set_timeout(std::chrono::milliseconds timeout);

private:
    TestPki pki_;
    ReleaseSigner signer_;
    std::unique_ptr<ReleaseServer> server_;
    updater::Feed previous_;
};

// An installer's record for `body`, with its real length and digest.
updater::FileInfo file_info(const QString& name, const QByteArray& body);
