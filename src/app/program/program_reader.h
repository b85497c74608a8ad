#pragma once

#include "app/core/config.h"
#include "app/ftp/ftp_errors.h"
#include "app/program/program_reader_api.h"
#include "app/program/progstate.h"
#include "app/util/lru_cache.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class FtpClient;

namespace program_reader {

// Seconds between refreshes of the memdata listing.
inline constexpr double MEM_REFRESH = 300;
// Seconds without .pdl requests after the controller refused one.
inline constexpr double PDL_RETRY = 600;
// Seconds a folder listing and a failed text search are reused.
inline constexpr double BACKUP_RETRY = 600;
// Seconds without a session after the mem folder or its progdata file was refused.
inline constexpr double MEM_RETRY = 60;

// Most names a folder searched for text copies may list, within the FTP
// client's bound on a listing's bytes: a controller folder can hold many
// programs' files. Past either bound it counts as empty, as a refused one does.
inline constexpr qsizetype MAX_FOLDER_NAMES = 100000;

// Most entries each cache keeps; the least recently used go first.
inline constexpr qsizetype MAX_CODS = 16;
inline constexpr qsizetype MAX_TEXTS = 32;
inline constexpr qsizetype MAX_LISTINGS = 32;

// The mem folder beside a log folder: VD:/file and VD:file give VD:/mem,
// /logs/file gives /logs/mem, a folder without a parent gives mem.
QString mem_dir(const QString& remote_dir);

// A folder and the folders above it, at most `levels` in all, stopping
// before an empty folder or a drive root such as "UD:".
QStringList folders_up(QString folder, int levels = 3);

// The lines of a text file: cut at LF, trailing CRs dropped, each line
// decoded on its own (UTF-8, else the code page); one final empty line goes.
QStringList text_lines(const QByteArray& data, const QString& encoding);

}  // namespace program_reader

// The mem folder lists no file of the kind asked for.
class MemFileNotFound : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "MemFileNotFound"; }
};

// A controller file larger than a retrieval may hold. It counts as refused,
// as a 5xx reply would, so one huge file cannot fail every reading.
class FileTooLarge : public FtpPermanentError {
public:
    using FtpPermanentError::FtpPermanentError;
    const char* type_name() const noexcept override { return "FileTooLarge"; }
};

// Reads what one robot's controller runs, over one FTP session per reading:
// the progdata listing of the mem folder gives the chosen arm's motion
// program and its call chain; the memdata listing names the loaded programs
// with their compiled files; the current program's text comes from its .pdl,
// from a copy proved to be the source of the running .cod, or from the .cod
// decoded. Listings, compiled files and texts are kept between readings for
// as long as the controller's compile times say they are current.
class ProgramReader final : public ProgramReaderApi {
public:
    explicit ProgramReader(RobotConfig robot, QString encoding = QStringLiteral("cp850"));

    // One reading. A mem folder that is refused or lacks its progdata file is
    // reported in the snapshot and not asked for again for MEM_RETRY
    // seconds; every other failure closes the session and escapes.
    Snapshot read(const QString& password) override;

private:
    struct SourceText {
        std::optional<QStringList> lines;  // absent: no text could be had
        QString note;                      // why, when lines are absent
        QString source;                    // where lines came from
    };
    struct CachedCod {
        QString ctime;
        QByteArray data;
        QSet<QString> symbols;  // the names stored in data, found once per fetch
        QString refusal;        // the controller's reply when it refused the file
    };
    struct CachedText {
        QString ctime;
        SourceText text;
        double stored_at;
        bool without_cod;  // the controller refused the .cod during the search
    };
    struct CachedListing {
        double stored_at;
        QStringList names;
    };

    // FTP primitives: enter a folder (from "/" unless colon-style), fetch a
    // whole file, and the path of the mem folder's listing of a kind.
    void go_to(FtpClient& ftp, const QString& folder) const;
    QByteArray get(FtpClient& ftp, const QString& path) const;
    QString mem_file(FtpClient& ftp, const QString& kind);

    void fill(Snapshot& snap, FtpClient& ftp, const QString& prog_text);
    // Brings `loaded_` up to date for these owners; a refused memdata leaves it.
    void ensure_loaded(FtpClient& ftp, const QStringList& owners);
    // A loaded program's compiled file and its names; empty when there is
    // none or it is refused, with the refusal then.
    CachedCod cod(FtpClient& ftp, const QString& name);
    // The bare names of the text copies in a folder; a refused folder, or
    // one listing past its bounds, is empty.
    QStringList list(FtpClient& ftp, const QString& folder);
    // A loaded program's source text, kept while its compile time holds; a
    // failed search is kept for BACKUP_RETRY seconds, or, when it went
    // without the refused .cod, until the controller serves the .cod.
    SourceText text_of(FtpClient& ftp, const QString& name);
    SourceText find_text(FtpClient& ftp, const LoadedProgram& prog);

    RobotConfig robot_;
    QString encoding_;
    bool colon_style_;  // the log folder is written with a drive colon
    QString mem_;
    QHash<QString, QString> names_;  // listing kind to its file in the mem folder
    progstate::LoadedMap loaded_;
    double loaded_at_ = 0.0;
    LruCache<QString, CachedCod> cods_{program_reader::MAX_CODS};
    // The compiled files refused during the reading under way, with the
    // refusal: each is asked for once a reading.
    QHash<QString, QString> refused_cods_;
    LruCache<QString, CachedText> texts_{program_reader::MAX_TEXTS};
    LruCache<QString, CachedListing> listings_{program_reader::MAX_LISTINGS};
    double pdl_refused_until_ = 0.0;
    double mem_missing_until_ = 0.0;
};
