/*
 * Reads over FTP which motion program a robot controller is running and at which line, and gathers
 * this with the program's text in a Snapshot. read() opens a session, gets the progdata file and
 * hands it to fill(), which picks the arm, resolves the chain of running programs against the
 * memdata table and asks text_of() for the source. Texts and .cod files are cached until the
 * program's ctime changes, folder listings for a limited time, and refused requests are paused.
 * Transfers share one session and its current folder, so each first goes to its own folder.
 */
#include "app/program/program_reader.h"

#include "app/cod/cod_reader.h"
#include "app/core/clock.h"
#include "app/ftp/ftp_client.h"
#include "app/ftp/ftp_source.h"
#include "app/ftp/tailer.h"
#include "app/util/codepage.h"
#include "app/util/text.h"

#include <algorithm>

using namespace program_reader;

namespace {

const QString PROGDATA = QStringLiteral("progdata");
const QString MEMDATA = QStringLiteral("memdata");
const QString NOT_LOADED = QStringLiteral("Programa não encontrado na lista de programas carregados (memData)");
// Text copies of a program, in the order they are tried.
const QStringList COPY_EXTENSIONS{QStringLiteral(".bkp"), QStringLiteral(".pdl~"), QStringLiteral(".pdl")};
// Longest part of a refusal quoted in the snapshot, its control characters
// shown as marks.
constexpr qsizetype QUOTED_ERROR = 60;

bool is_copy_name(const QString& name)
{
    return std::any_of(COPY_EXTENSIONS.cbegin(), COPY_EXTENSIONS.cend(),
                       [&name](const QString& extension) { return name.endsWith(extension, Qt::CaseInsensitive); });
}

double monotonic()
{
    return clock_source::current().monotonic();
}

QString without_trailing_slashes(QString path)
{
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

}  // namespace

namespace program_reader {

// The parent of the program folder with /mem added, once backslashes are turned and trailing
// slashes cut: "/a/b/" gives "/a/mem". A path without a parent gives plain "mem", except that one
// ending in ":file" keeps what stands before it: "x:file" gives "x:/mem".
QString mem_dir(const QString& remote_dir)
{
    QString path = text::strip(remote_dir);
    path.replace(u'\\', u'/');
    path = without_trailing_slashes(path);
    const qsizetype slash = path.lastIndexOf(u'/');
    QString parent = slash < 0 ? QString() : path.left(slash);
    if (parent.isEmpty() && path.endsWith(QLatin1String(":file")))
        parent = without_trailing_slashes(path.chopped(4));
    return parent.isEmpty() ? QStringLiteral("mem") : parent + QStringLiteral("/mem");
}

// Lists the folder itself first, then its parents, stopping before the root or a bare device:
// "x:/a/b" gives "x:/a/b" and "x:/a" when levels is 2 or more.
QStringList folders_up(QString folder, int levels)
{
    QStringList folders;
    while (folders.size() < levels && !folder.isEmpty() && !folder.endsWith(u':')) {
        folders.append(folder);
        const qsizetype slash = folder.lastIndexOf(u'/');
        folder = slash < 0 ? QString() : folder.left(slash);
    }
    return folders;
}

QStringList text_lines(const QByteArray& data, const QString& encoding)
{
    QStringList lines;
    for (QByteArray piece : data.split('\n')) {
        while (piece.endsWith('\r'))
            piece.chop(1);
        lines.append(tailer::decode_line(std::move(piece), encoding));
    }
    // The LF that ends the last line leaves an empty piece after it: "a\r\nb\r\n" splits into
    // three pieces and gives two lines. Just one is dropped, so a blank line before it stays.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace program_reader

// colon_style_ and mem_ are taken from robot_, because the parameter has been moved from by then;
// robot_ must therefore be declared before them.
ProgramReader::ProgramReader(RobotConfig robot, QString encoding)
    : ProgramReaderApi(robot.arm), robot_(std::move(robot)), encoding_(std::move(encoding)),
      colon_style_(robot_.remote_dir.contains(u':')), mem_(mem_dir(robot_.remote_dir))
{
}

void ProgramReader::go_to(FtpClient& ftp, const QString& folder) const
{
    // A folder such as "mem" is relative, so the session is first taken to the root, wherever the
    // last transfer left it; with colon-style paths this step is left out.
    if (!colon_style_)
        ftp.completion_command(QStringLiteral("CWD /"));
    ftp.completion_command(QStringLiteral("CWD ") + folder);
}

// Changes to the file's folder and asks for the bare name: "/a/b.cod" becomes CWD /a and RETR
// b.cod, and a file with no folder is sought in "/".
QByteArray ProgramReader::get(FtpClient& ftp, const QString& path) const
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : path.left(slash);
    const QString name = path.mid(slash + 1);
    go_to(ftp, folder.isEmpty() ? QStringLiteral("/") : folder);
    QByteArray data;
    ftp.retrieve_blocks(QStringLiteral("RETR ") + name, [&](QByteArrayView block) {
        if (data.size() + block.size() > FtpClient::MAX_RETRIEVAL)
            throw FileTooLarge(QStringLiteral("%1 passa de %2 MiB").arg(path).arg(FtpClient::MAX_RETRIEVAL >> 20));
        data.append(block);
    });
    return data;
}

// One listing notes the names of both files by their prefix, so the second request needs no
// listing if its file was there. Of several names with the same prefix the last listed wins. The
// names stay until read() meets a refusal.
QString ProgramReader::mem_file(FtpClient& ftp, const QString& kind)
{
    if (!names_.contains(kind)) {
        go_to(ftp, mem_);
        for (const QString& entry : ftp.nlst()) {
            const QString base = bare_name(entry);
            for (const QString& word : {PROGDATA, MEMDATA}) {
                if (base.toLower().startsWith(word))
                    names_.insert(word, base);
            }
        }
        // Back to binary transfers after the listing, so that file contents arrive unchanged.
        ftp.completion_command(QStringLiteral("TYPE I"));
    }
    if (!names_.contains(kind))
        throw MemFileNotFound(kind + QStringLiteral(" não encontrado em ") + mem_);
    return mem_ + u'/' + names_.value(kind);
}

Snapshot ProgramReader::read(const QString& password)
{
    Snapshot snap;
    snap.read_at = clock_text(clock_source::current().now());
    const QString unavailable = QStringLiteral("Pasta ") + mem_ + QStringLiteral(" não disponível neste controlador");
    // While the pause after a refusal lasts, no session is opened at all.
    if (monotonic() < mem_missing_until_) {
        snap.error = unavailable;
        return snap;
    }

    const double started = monotonic();
    // cod() notes refusals here so that one reading does not ask twice for the same file; a new
    // reading starts over.
    refused_cods_.clear();
    FtpSource source(robot_, password);
    source.open();
    FtpClient& ftp = *source.ftp();
    QByteArray listing;
    std::optional<QString> refusal;
    // Only the two failures caught below start the pause; any other leaves read() as an exception.
    try {
        listing = get(ftp, mem_file(ftp, PROGDATA));
    } catch (const FtpPermanentError& refused) {
        refusal = refused.message();
    } catch (const MemFileNotFound& missing) {
        refusal = missing.message();
    }
    if (refusal) {
        // The folder is listed again once the pause is over: its files may have changed.
        names_.clear();
        mem_missing_until_ = monotonic() + MEM_RETRY;
        snap.error = unavailable + QStringLiteral(" (") + text::listing_line(text::strip(*refusal), QUOTED_ERROR) + u')';
        return snap;
    }
    const QString prog_text = codepage::decode(listing, encoding_);
    fill(snap, ftp, prog_text);
    source.close();
    snap.seconds = monotonic() - started;
    return snap;
}

void ProgramReader::fill(Snapshot& snap, FtpClient& ftp, const QString& prog_text)
{
    const QMap<int, ActiveProgram> motions = progstate::motion_programs(progstate::parse_prog_data(prog_text));
    snap.ok = true;
    if (motions.isEmpty()) {
        snap.error = QStringLiteral("Nenhum programa de movimento ativo");
        return;
    }
    snap.arms = motions.keys();
    // Loaded once, so the check and the choice below see the same arm even if it is changed
    // meanwhile. An arm without a motion program falls back to the lowest one that has one, as
    // QMap keeps its keys sorted.
    const int chosen = arm.load();
    snap.arm = motions.contains(chosen) ? chosen : snap.arms.first();
    const ActiveProgram& motion = *motions.constFind(snap.arm);
    snap.main = motion.name;
    snap.state = motion.state;
    const std::optional<Position> pos = progstate::position(motion);
    if (!pos)
        return;
    snap.line = pos->line;
    snap.waiting_in = pos->waiting_in;
    snap.status = pos->status;
    snap.inner = pos->inner;

    QStringList owners;
    for (const auto& [owner, line] : pos->chain)
        owners.append(owner);
    ensure_loaded(ftp, owners);
    for (const auto& [owner, line] : pos->chain) {
        // Only an owner that may stand for several programs needs its caller's names.
        std::optional<QSet<QString>> caller_symbols;
        // The first owner has no caller. For the others the entry added last is the caller,
        // already resolved, as cod() needs it to find the file.
        if (!snap.chain.isEmpty() && progstate::candidates(owner, loaded_).size() > 1)
            caller_symbols = cod(ftp, snap.chain.last().first).symbols;
        snap.chain.append({progstate::resolve(owner, loaded_, caller_symbols), line});
    }
    snap.program = snap.chain.isEmpty() ? motion.name : snap.chain.last().first;
    // Resolved only now that loaded_ has been brought up to date; until here main held the name as
    // progdata gives it.
    snap.main = progstate::resolve(motion.name, loaded_);
    if (const auto it = loaded_.constFind(snap.program); it != loaded_.cend())
        snap.compiled = it->ctime;

    SourceText text = text_of(ftp, snap.program);
    snap.lines = std::move(text.lines);
    snap.text_note = std::move(text.note);
    snap.text_source = std::move(text.source);
    if (!snap.lines) {
        const QSet<QString> names = cod(ftp, snap.program).symbols;
        snap.symbols = QStringList(names.begin(), names.end());
        std::sort(snap.symbols.begin(), snap.symbols.end());
    }
}

// Fetches memdata again when the table is empty, older than MEM_REFRESH or lacks an owner. A name
// ending in ~ counts as known once candidates() finds a program for it. A refusal leaves the old
// table and its time as they were, so a stale table is asked for again at the next call.
void ProgramReader::ensure_loaded(FtpClient& ftp, const QStringList& owners)
{
    const bool stale = monotonic() - loaded_at_ > MEM_REFRESH;
    const bool missing = std::any_of(owners.begin(), owners.end(), [this](const QString& owner) {
        return owner.endsWith(u'~') ? progstate::candidates(owner, loaded_).isEmpty() : !loaded_.contains(owner);
    });
    if (!loaded_.isEmpty() && !stale && !missing)
        return;
    QByteArray data;
    try {
        data = get(ftp, mem_file(ftp, MEMDATA));
    } catch (const FtpPermanentError&) {
        return;
    } catch (const MemFileNotFound&) {
        return;
    }
    loaded_ = progstate::parse_mem_data(codepage::decode(data, encoding_));
    loaded_at_ = monotonic();
}

ProgramReader::CachedCod ProgramReader::cod(FtpClient& ftp, const QString& name)
{
    const auto it = loaded_.constFind(name);
    if (it == loaded_.cend() || it->codfile.isEmpty())
        return {};
    const LoadedProgram prog = *it;
    // A program with another ctime than the cached one is fetched again, and the new entry takes
    // the old one's place.
    if (const CachedCod* cached = cods_.find(prog.codfile); cached && cached->ctime == prog.ctime)
        return *cached;
    if (const auto refused = refused_cods_.constFind(prog.codfile); refused != refused_cods_.cend())
        return {prog.ctime, {}, {}, *refused};
    CachedCod fetched{prog.ctime, {}, {}, {}};
    try {
        fetched.data = get(ftp, progstate::ftp_path(prog.codfile, colon_style_));
    } catch (const FtpPermanentError& refused) {
        // Kept for this reading only: the next one asks again.
        fetched.refusal = text::strip(refused.message());
        refused_cods_.insert(prog.codfile, fetched.refusal);
        return fetched;
    }
    fetched.symbols = progstate::cod_symbols(fetched.data);
    cods_.put(prog.codfile, fetched);
    return fetched;
}

QStringList ProgramReader::list(FtpClient& ftp, const QString& folder)
{
    if (const CachedListing* cached = listings_.find(folder); cached && monotonic() - cached->stored_at < BACKUP_RETRY)
        return cached->names;
    QStringList names;
    try {
        go_to(ftp, folder);
        // Only the copies' names are kept, so a folder of many programs costs its transfer alone.
        const auto keep_copies = [&names](const QString& entry) {
            if (QString name = bare_name(entry); is_copy_name(name))
                names.append(std::move(name));
        };
        ftp.list_lines(QStringLiteral("NLST"), keep_copies, {MAX_FOLDER_NAMES, FtpClient::DEFAULT_LISTING_BYTES});
        ftp.completion_command(QStringLiteral("TYPE I"));
    } catch (const FtpPermanentError&) {
        names.clear();  // a refused folder counts as empty, for as long as a listing lasts
    } catch (const ListingTooLarge&) {
        names.clear();  // so does one past what a folder may hold; the session is still in step
    }
    listings_.put(folder, {monotonic(), names});
    return names;
}

ProgramReader::SourceText ProgramReader::text_of(FtpClient& ftp, const QString& name)
{
    const auto it = loaded_.constFind(name);
    if (it == loaded_.cend() || it->codfile.isEmpty())
        return {std::nullopt, NOT_LOADED, {}};
    const LoadedProgram prog = *it;
    // A text once found holds as long as the ctime does, with no time limit.
    if (const CachedText* cached = texts_.find(prog.codfile); cached && cached->ctime == prog.ctime) {
        if (cached->text.lines)
            return cached->text;
        // A failed search holds for a while; one made without the refused
        // .cod only until the controller serves the .cod, which can then be
        // decoded.
        const bool fresh = monotonic() - cached->stored_at < BACKUP_RETRY;
        if (fresh && (!cached->without_cod || cod(ftp, name).data.isEmpty()))
            return cached->text;
    }
    SourceText found = find_text(ftp, prog);
    // refused_cods_ is asked only after find_text(), whose call of cod() may have just recorded
    // the refusal.
    texts_.put(prog.codfile, {prog.ctime, found, monotonic(), refused_cods_.contains(prog.codfile)});
    return found;
}

// Tries the sources in turn: the controller's .pdl, then a backup copy proved against the .cod,
// then a translation of the .cod itself. When all fail, the reasons gathered on the way form the
// note.
ProgramReader::SourceText ProgramReader::find_text(FtpClient& ftp, const LoadedProgram& prog)
{
    const QString cod_path = progstate::ftp_path(prog.codfile, colon_style_);

    // The controller's own source, taken as it is; a refusal pauses the
    // requests for every program of this controller.
    if (monotonic() >= pdl_refused_until_) {
        // Replaces the four characters of the extension: "/a/x.cod" gives "/a/x.pdl". max() keeps
        // a shorter path from giving a negative length.
        const QString pdl = cod_path.left(std::max<qsizetype>(0, cod_path.size() - 4)) + QStringLiteral(".pdl");
        try {
            return {text_lines(get(ftp, pdl), encoding_), {}, QStringLiteral("texto (.pdl) do controlador")};
        } catch (const FtpPermanentError&) {
            pdl_refused_until_ = monotonic() + PDL_RETRY;
        }
    }

    // A copy is shown only once it is proved to be the source of the running .cod.
    const CachedCod compiled = cod(ftp, prog.name);
    const QByteArray& cod_data = compiled.data;
    QString unproven;  // the last copy that could not be taken
    const qsizetype slash = cod_path.lastIndexOf(u'/');
    // Begins beside the .cod and climbs, so the nearest proved copy wins; within a folder the
    // order is that of COPY_EXTENSIONS.
    for (const QString& folder : folders_up(slash < 0 ? QString() : cod_path.left(slash))) {
        QHash<QString, QString> listed;
        // Names are matched in lower case, but the name as listed is kept for the RETR, as a
        // server may tell cases apart.
        for (const QString& name : list(ftp, folder))
            listed.insert(name.toLower(), name);
        for (const QString& extension : COPY_EXTENSIONS) {
            const QString real = listed.value((prog.name + extension).toLower());
            if (real.isEmpty())
                continue;
            const QString path = without_trailing_slashes(folder) + u'/' + real;
            QStringList lines;
            try {
                lines = text_lines(get(ftp, path), encoding_);
            } catch (const FtpPermanentError&) {
                continue;
            }
            if (cod_data.isEmpty()) {
                unproven = QStringLiteral("o backup ") + path
                    + QStringLiteral(" não pôde ser conferido com o .cod em execução");
                continue;
            }
            if (progstate::text_matches_cod(lines, cod_data))
                return {lines, {},
                        QStringLiteral("backup ") + path + QStringLiteral(" (conferido com o .cod em execução)")};
            // The search goes on after a mismatch, as a later copy may still match; if none does,
            // the note names just the last one.
            unproven = QStringLiteral("o backup ") + path
                + QStringLiteral(" está desatualizado (diferente do .cod em execução)");
        }
    }

    QStringList problems{unproven.isEmpty() ? QStringLiteral("não há backup (.bkp) do programa") : unproven};
    if (!cod_data.isEmpty()) {
        try {
            const cod::Program program = cod::decode(cod_data);
            const QString partial = program.unknown
                ? QStringLiteral(", %1 linha(s) com trechos não reconhecidos ‹…›").arg(program.unknown)
                : QString();
            return {program.lines, {}, QStringLiteral("traduzido do .cod pelo app (") + cod_path + partial + u')'};
        } catch (const cod::CodError& refused) {
            problems.append(QStringLiteral("não foi possível ler o .cod (") + refused.message() + u')');
        }
    }
    if (!compiled.refusal.isEmpty())
        problems.append(QStringLiteral("o controlador recusou o programa compilado (.cod): ") + compiled.refusal);
    // Having no lines makes fill() offer the symbols instead, and lets text_of() search again once
    // BACKUP_RETRY has passed.
    return {std::nullopt,
            QStringLiteral("o controlador não entrega o texto (.pdl) por FTP; ") + problems.join(QStringLiteral("; ")),
            {}};
}
