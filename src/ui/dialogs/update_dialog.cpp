/*
 * Tells the user whether a newer release exists and, in an installed copy, downloads its
 * installer; other copies are sent to the download page. The dialog starts from a release handed
 * to it or asks for one with check(), and results come back through _show_release, _downloaded or
 * _failed. Background work shares just link_ with the dialog: a cancel flag going in and progress
 * coming out. A completed download closes the dialog as accepted, with the file's path in
 * installer_; running that file is left to others.
 */
#include "ui/dialogs/update_dialog.h"

#include "ui/dialogs/desktop_links.h"
#include "ui/dialogs/release_notes.h"
#include "ui/pendant/logo_link.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>

namespace {

const QString HOW_INSTALLED = QStringLiteral(
    "O instalador é baixado, conferido e executado; o programa fecha, é atualizado e abre de novo. "
    "Configuração e histórico continuam.");
const QString HOW_PORTABLE = QStringLiteral(
    "Esta cópia não foi instalada pelo instalador (pasta do .zip): baixe a versão nova pela página e "
    "substitua a pasta. Configuração e histórico continuam.");
const QString CANCELLED_TEXT = QStringLiteral("Download cancelado.");

// Decides the wording in _failed: a cancel is no error, an update error speaks for itself, and
// anything else is shown with its kind in front.
enum class Failure { Cancelled, Update, Other };

// The job's exception arrives as a pointer, so it is thrown again here to learn its type. An error
// without an exception counts as Other.
Failure failure_of(const background::JobError& error)
{
    if (!error.exception)
        return Failure::Other;
    try {
        std::rethrow_exception(error.exception);
    } catch (const updater::Cancelled&) {
        return Failure::Cancelled;
    } catch (const updater::UpdateError&) {
        return Failure::Update;
    } catch (...) {
    }
    return Failure::Other;
}

}  // namespace

// Shared by the dialog and a running download, each holding a shared_ptr, so it is still there for
// the download when the dialog has been destroyed.
struct UpdateDialog::DownloadLink {
    // Set by the dialog and read by the download without the mutex, hence atomic.
    std::atomic<bool> cancel{false};
    QMutex mutex;
    // Read and cleared under the mutex once a download can be running; null after the dialog is
    // gone.
    UpdateDialog* dialog = nullptr;

    // Called from the download. The lock is held during the emit, so the dialog cannot be
    // destroyed halfway through it. Across threads Qt queues the signal, and the progress bar is
    // touched in the dialog's own thread.
    void report(qint64 done, qint64 total)
    {
        const QMutexLocker lock(&mutex);
        if (dialog)
            Q_EMIT dialog->_progress(done, total);
    }
};

// The jobs used by default; the other constructor accepts different ones, so the dialog can run
// without the real updater.
UpdateJobs UpdateJobs::standard()
{
    UpdateJobs jobs;
    jobs.fetch_release = updater::fetch_release;
    jobs.download = [](const updater::FileInfo& info, const updater::ProgressCallback& progress,
                       const updater::CancelCheck& cancelled) { return updater::download(info, {}, progress, cancelled); };
    jobs.installed = updater::installed;
    return jobs;
}

UpdateDialog::UpdateDialog(QWidget* parent, std::optional<updater::Release> release)
    : UpdateDialog(UpdateJobs::standard(), parent, std::move(release))
{
}

// Builds the widgets, then shows the given release or starts a query. The connections are made
// before either, so no result can arrive ahead of them.
UpdateDialog::UpdateDialog(UpdateJobs jobs, QWidget* parent, std::optional<updater::Release> release)
    : QDialog(parent), jobs_(std::move(jobs)), link_(std::make_shared<DownloadLink>())
{
    link_->dialog = this;
    setWindowTitle(QStringLiteral("Atualizações — ") + APP_NAME);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(560, 420);

    state_ = new QLabel(this);
    state_->setWordWrap(true);
    state_->setTextFormat(Qt::RichText);
    // Its one link, the download page, is opened here, so that a desktop
    // without a browser is told.
    connect(state_, &QLabel::linkActivated, this,
            [this](const QString& link) { desktop_links::open(this, windowTitle(), QUrl(link)); });
    notes_ = new QTextBrowser(this);
    // Links to the web open in the browser; none is followed inside the
    // dialog, which would read the file it names, and no other scheme is
    // handed to the desktop, which would start whatever program claims it
    // or ask a network share.
    notes_->setOpenLinks(false);
    connect(notes_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme() == u"https" || url.scheme() == u"http")
            desktop_links::open(this, windowTitle(), url);
    });
    notes_->hide();
    bar_ = new QProgressBar(this);
    bar_->hide();
    box_ = new QDialogButtonBox(this);
    // The box shows every button it lays out, so the install button joins it
    // only once a newer release is offered.
    install_btn_ = new QPushButton(jobs_.installed() ? QStringLiteral("Baixar e instalar")
                                                     : QStringLiteral("Abrir página de download"),
                                   this);
    install_btn_->hide();
    close_btn_ = box_->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    connect(install_btn_, &QPushButton::clicked, this, &UpdateDialog::_install);
    // The button goes through reject(), as the Esc key does, so both cancel while a download is
    // running.
    connect(close_btn_, &QPushButton::clicked, this, &UpdateDialog::reject);
    connect(this, &UpdateDialog::_progress, this, &UpdateDialog::_on_progress);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(state_);
    layout->addWidget(notes_, 1);
    layout->addWidget(bar_);
    layout->addStretch(0);
    layout->addWidget(box_);

    if (release)
        _show_release(*release);
    else
        check();
}

UpdateDialog::~UpdateDialog()
{
    // A download still running stops at its next look at the flag and reports
    // nothing more.
    link_->cancel = true;
    // Waits for a report() already under way; later ones find a null pointer and emit nothing.
    const QMutexLocker lock(&link_->mutex);
    link_->dialog = nullptr;
}

// Asks for the published release in the background; the answer continues in _show_release or
// _failed.
void UpdateDialog::check()
{
    state_->setText(QStringLiteral("Consultando o site da Veltrano…"));
    run_async(
        this, jobs_.fetch_release, [this](const updater::Release& release) { _show_release(release); },
        [this](const background::JobError& error) { _failed(error); });
}

void UpdateDialog::_show_release(const updater::Release& release)
{
    release_ = release;
    // With nothing newer the install button stays hidden and outside the box, so the dialog can
    // just be closed.
    if (!release.is_newer()) {
        state_->setText(QStringLiteral("Você está na versão mais recente: <b>") + VERSION + QStringLiteral("</b>."));
        return;
    }
    // The manifest's texts go into the rich-text label as text.
    const QString date =
        release.date.isEmpty() ? QString() : QStringLiteral(", de ") + _date_br(release.date).toHtmlEscaped();
    const QString how = jobs_.installed() ? HOW_INSTALLED : HOW_PORTABLE;
    state_->setText(QStringLiteral("<b>Versão ") + release.version.toHtmlEscaped() + QStringLiteral("</b> disponível")
                    + date + QStringLiteral(" (você usa a ") + VERSION + QStringLiteral(").<br>") + how);
    // The view deletes its own first document; one shown before goes here.
    QTextDocument* shown = notes_->document();
    // Must be read before setDocument, which may delete the view's own document. Documents set
    // here have notes_ as parent and would otherwise pile up until the dialog closes.
    const bool shown_ours = shown->parent() == notes_;
    notes_->setDocument(release_notes::document(
        release.notes.isEmpty() ? QStringLiteral("Sem notas desta versão.") : release.notes, notes_));
    if (shown_ours)
        delete shown;
    notes_->show();
    box_->addButton(install_btn_, QDialogButtonBox::AcceptRole);
    install_btn_->show();
    install_btn_->setDefault(true);
}

// Starts the download in an installed copy. A portable copy gets the download page instead, and
// the dialog stays open.
void UpdateDialog::_install()
{
    if (!release_)
        return;
    if (!jobs_.installed()) {
        desktop_links::open(this, windowTitle(), QUrl(updater::PAGE_URL));
        return;
    }
    const updater::FileInfo info = release_->installer;
    // The flag may still be set from a cancelled attempt; left so, the new download would stop at
    // its first look at it.
    link_->cancel = false;
    // From now on reject() asks the download to stop instead of closing the dialog.
    downloading_ = true;
    install_btn_->setEnabled(false);
    close_btn_->setText(QStringLiteral("Cancelar"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->show();
    // 1048576 bytes make one MB here, so 52428800 bytes read as "50.0 MB". Both values go in with
    // one arg() call, so a "%2" within the file name is not replaced.
    state_->setText(QStringLiteral("Baixando %1 (%2 MB)…").arg(info.name, QString::number(info.size / 1048576.0, 'f', 1)));
    // The job holds copies of the download function and the file information, and a share of the
    // link, but not the dialog, so it can go on after the dialog is destroyed.
    run_async(
        this,
        [download = jobs_.download, info, link = link_] {
            return download(
                info, [link](qint64 done, qint64 total) { link->report(done, total); },
                [link] { return link->cancel.load(); });
        },
        [this](const QString& path) { _downloaded(path); }, [this](const background::JobError& error) { _failed(error); });
}

// Turns bytes into the bar's 0 to 100: 3 MB of 12 MB gives 25. A total of 0 shows 0 and avoids
// dividing by it.
void UpdateDialog::_on_progress(qint64 done, qint64 total)
{
    bar_->setValue(total == 0 ? 0 : int(double(done) * 100 / double(total)));
}

// Keeps the path and closes the dialog as accepted, unless the user cancelled in the meantime.
void UpdateDialog::_downloaded(const QString& path)
{
    // A stop asked for while the last block arrived still wins: the verified
    // file stays on disk for the next attempt.
    if (link_->cancel) {
        show_stopped(CANCELLED_TEXT);
        return;
    }
    downloading_ = false;
    installer_ = path;
    accept();
}

// Serves both the query and the download. A cancel gets a plain line; other failures add the
// reason and a link to the download page.
void UpdateDialog::_failed(const background::JobError& error)
{
    const Failure failure = failure_of(error);
    if (failure == Failure::Cancelled) {
        show_stopped(CANCELLED_TEXT);
        return;
    }
    const QString message = failure == Failure::Update ? error.message : error.kind + QStringLiteral(": ") + error.message;
    // The message may come from the network library: shown as text, never as markup.
    show_stopped(QStringLiteral("Não foi possível concluir: ") + message.toHtmlEscaped()
                 + QStringLiteral(".<br>Tente de novo mais tarde ou baixe pela página <a href='") + updater::PAGE_URL
                 + QStringLiteral("'>") + tp::address_label(updater::PAGE_URL) + QStringLiteral("</a>."));
}

// Puts the controls back as they were before a download, ready for another try. `text` is shown as
// rich text, so callers escape what comes from outside. After a failed query the install button is
// enabled but stays hidden.
void UpdateDialog::show_stopped(const QString& text)
{
    downloading_ = false;
    bar_->hide();
    install_btn_->setEnabled(true);
    close_btn_->setText(QStringLiteral("Fechar"));
    state_->setText(text);
}

// During a download this just raises the flag and keeps the dialog open. Once the job has ended,
// show_stopped clears downloading_, and the next call closes the dialog.
void UpdateDialog::reject()
{
    if (downloading_) {
        link_->cancel = true;
        return;
    }
    QDialog::reject();
}

// Reverses the three parts, so "a-b-c" becomes "c/b/a". Text that does not split into three is
// returned unchanged, and the parts are not checked to be numbers.
QString UpdateDialog::_date_br(const QString& iso)
{
    const QStringList parts = iso.split(u'-');
    if (parts.size() != 3)
        return iso;
    return parts[2] + u'/' + parts[1] + u'/' + parts[0];
}
