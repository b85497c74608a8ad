#pragma once

#include "app/core/app_constants.h"
#include "app/core/build_settings.h"
#include "app/util/errors.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

struct evp_pkey_st;

// The release feed: a folder on the maker's web site holding a JSON manifest,
// its detached Ed25519 signature and every file the manifest lists. Nothing in
// a manifest is read before its signature has verified over the bytes exactly
// as served. This part is pure computation: no network, file or widget.
namespace updater {

// The release folder and the product page, on the maker's web site.
inline const QString BASE_URL = QStringLiteral("https://") + SITE_HOST + QStringLiteral("/downloads/vyr-monitor/");
inline const QString PAGE_URL = QStringLiteral("https://") + SITE_HOST + QStringLiteral("/ferramentas/vyr-monitor");
inline const QString MANIFEST = QStringLiteral("latest.json");
// What a manifest must carry under "app".
inline const QString APP_ID = QStringLiteral("vyr-monitor");
// Each request of the feed and the download waits this long at most to
// connect and, later, for each piece of data.
inline constexpr std::chrono::seconds TIMEOUT{15};
// The installer's switches for an unattended update.
inline const QStringList INSTALLER_ARGS{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                        QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS")};

// Every failure of the update that the user is to read, in Portuguese.
class UpdateError : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "UpdateError"; }
};

// The user stopped the download.
class Cancelled : public UpdateError {
public:
    using UpdateError::UpdateError;
    const char* type_name() const noexcept override { return "Cancelled"; }
};

// One file of a release, as its verified manifest lists it.
struct FileInfo {
    QString name;      // a bare file name: a letter or digit, then letters, digits, ".", "_", "-"
    qint64 size = 0;   // bytes, above 0
    QString sha256;    // 64 lowercase hexadecimal digits

    // BASE_URL followed by the name, nothing escaped.
    QString url() const { return BASE_URL + name; }

    friend bool operator==(const FileInfo&, const FileInfo&) = default;
};

// One published version.
struct Release {
    QString version;   // as the manifest gives it: an optional "v", then numbers joined by dots, short
    QString date;      // yyyy-mm-dd, or empty
    QString notes;     // Markdown, or empty
    FileInfo installer;
    std::optional<FileInfo> portable;

    // Whether this version orders above `current`.
    bool is_newer(const QString& current = VERSION) const;

    friend bool operator==(const Release&, const Release&) = default;
};

// A version text as comparable numbers: blanks trimmed, leading "v"/"V"
// dropped, each "."-separated part read as the digits it starts with (0 when
// none). Never empty.
QList<qint64> parse_version(const QString& text);

// An Ed25519 public key of the crypto library.
class PublicKey {
public:
    // From the key's 32 raw bytes; ValueError for another length.
    static PublicKey from_raw(const QByteArray& raw);

    // Whether `signature` is this key's signature of `message`.
    bool verifies(const QByteArray& message, const QByteArray& signature) const;

private:
    explicit PublicKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
    std::shared_ptr<evp_pkey_st> key_;
};

// The built-in release key (PUBLIC_KEY), made anew at each call.
PublicKey public_key();

// Verifies the signature file's Base64 signature over CONTEXT followed by the
// manifest bytes (with `key`, or public_key() when none), then reads the
// manifest. Throws UpdateError with the text the user is to read.
Release verify_manifest(const QByteArray& data, const QByteArray& signature,
                        const std::optional<PublicKey>& key = std::nullopt);

}  // namespace updater

Q_DECLARE_METATYPE(updater::Release)
