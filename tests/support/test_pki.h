#pragma once

#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

#include <memory>

struct evp_pkey_st;
struct x509_st;

// A certificate authority made for one test and the server certificates it
// signs, written as PEM files into a temporary folder for a test server.
// Nothing here is trusted unless a test adds ca() to what a client trusts.
class TestPki {
public:
    TestPki();
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    QSslCertificate ca() const;

    struct ServerFiles {
        QString certificate;
        QString key;
    };
    // A server certificate for the DNS name `host` (and, for "localhost",
    // the address 127.0.0.1), signed by this authority.
    ServerFiles server(const QString& host);

private:
    QTemporaryDir dir_;
    std::shared_ptr<evp_pkey_st> ca_key_;
    std::shared_ptr<x509_st> ca_cert_;
    int serial_ = 1;
};
