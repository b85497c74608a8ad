/*
 * Joins a test authority, a signing key and an HTTPS server, then points the program's global feed
 * at them until destruction. The authority comes before the server because the server's
 * certificate is made from it.
 */
#include "support/release_site.h"

#include <QCryptographicHash>

ReleaseSite::ReleaseSite(const QString& certificate_host, bool trusted)
    : server_(std::make_unique<ReleaseServer>(pki_.server(certificate_host)))
{
    updater::Feed feed;
    feed.base_url = server_->base_url();
    if (trusted)
        feed.extra_ca = {pki_.ca()};
    feed.key = signer_.public_key();
    // use_feed() hands back the feed it replaces. Sites that overlap must therefore end in reverse
    // order to restore the right one.
    previous_ = updater::use_feed(feed);
}

ReleaseSite::~ReleaseSite()
{
    updater::use_feed(previous_);
}

void ReleaseSite::publish(const QString& version, const updater::FileInfo& installer)
{
    // The same bytes are served and signed.
    const QByteArray manifest = manifest_for(version, installer);
    server_->serve(updater::MANIFEST, manifest);
    server_->serve(updater::MANIFEST + ".sig", signer_.signature_file(manifest));
}

void ReleaseSite::set_timeout(std::chrono::milliseconds timeout)
{
    updater::Feed feed = updater::current_feed();
    feed.timeout = timeout;
    updater::use_feed(feed);
}

updater::FileInfo file_info(const QString& name, const QByteArray& body)
{
    return {name, body.size(), QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())};
}
