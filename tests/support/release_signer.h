#pragma once

#include "app/update/release.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct evp_pkey_st;

// An Ed25519 key pair made for one test, standing in for the maker's release
// key: manifests signed with it verify against public_key().
class ReleaseSigner {
public:
    ReleaseSigner();

    updater::PublicKey public_key() const;
    // The raw 64-byte signature of `message`.
    QByteArray sign(const QByteArray& message) const;
    // A signature file as published: Base64 of the signature over CONTEXT and
    // the manifest, and a line break.
    QByteArray signature_file(const QByteArray& manifest) const;

private:
    std::shared_ptr<evp_pkey_st> key_;
};

// A manifest of this program listing `installer` (and nothing else optional).
QByteArray manifest_for(const QString& version, const updater::FileInfo& installer);
