/*
 * Tests UpdateDialog through its visible widgets, with background jobs that do no network or disk
 * work. A test fills in the shared Script, builds a dialog over jobs_for(), and opens a semaphore
 * gate when a job is to end, so every intermediate state can be inspected without a race. The jobs
 * end on the global thread pool, and their results reach the dialog only while the test runs the
 * event loop, which is why results are awaited with the QTRY macros. init() gives each run a new
 * Script and an empty browser record, and cleanup() opens the gates and drains the pool.
 */
#include "support/browser_recorder.h"
#include "support/message_box_recorder.h"
#include "support/shown_text.h"
#include "ui/dialogs/release_notes.h"
#include "ui/dialogs/update_dialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

#include <sys/inotify.h>
#include <unistd.h>

using updater::FileInfo;
using updater::Release;

namespace {

const QString SHA = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
const QString NAME = QStringLiteral("VYRMonitor-9.0.0-setup.exe");
// The fake download only returns this path and writes nothing there, so a test can check that
// installer() hands back exactly what the job returned.
const QString PATH = QStringLiteral("/tmp/VYRMonitor-atualizacao/") + NAME;
// The dialog's wording is spelled out again here and not taken from the dialog, so a change of its
// text needs the same change in these constants.
const QString CHECKING = QStringLiteral("Consultando o site da Veltrano…");
const QString HOW_INSTALLED = QStringLiteral(
    "O instalador é baixado, conferido e executado; o programa fecha, é atualizado e abre de novo. "
    "Configuração e histórico continuam.");
const QString HOW_PORTABLE = QStringLiteral(
    "Esta cópia não foi instalada pelo instalador (pasta do .zip): baixe a versão nova pela página e "
    "substitua a pasta. Configuração e histórico continuam.");

// The defaults describe an offer that can be checked by eye: the date shows as 17/05/2025, the
// Markdown notes show as plain "Backup mais rápido", and 1572864 bytes are 1.5 × 1048576, shown as
// 1.5 MB.
Release release_of(const QString& version, const QString& date = "2025-05-17", const QString& notes = "Backup **mais** rápido",
                   qint64 size = 1572864)
{
    return Release{version, date, notes, FileInfo{NAME, size, SHA}, std::nullopt};
}

QString up_to_date()
{
    return QStringLiteral("Você está na versão mais recente: <b>") + VERSION + QStringLiteral("</b>.");
}

// The message goes into rich text as it is, so a caller expecting markup characters must pass them
// already escaped, as the "markup" row does with &lt;b&gt;.
QString failure_text(const QString& message)
{
    return QStringLiteral("Não foi possível concluir: ") + message
           + QStringLiteral(".<br>Tente de novo mais tarde ou baixe pela página <a href='") + updater::PAGE_URL
           + QStringLiteral("'>") + SITE_HOST + QStringLiteral("/ferramentas/vyr-monitor</a>.");
}

// Background jobs the test holds: each waits at its gate until the test lets
// it end with the outcome set for it.
struct Script {
    // The flag and the counters are atomic because pool threads and the test thread use them at
    // the same time.
    std::atomic<bool> installed{true};
    std::atomic<int> fetches{0};
    std::atomic<int> downloads{0};
    QSemaphore fetch_gate;
    QSemaphore download_gate;
    // The outcomes and steps are plain members, so a test must set them before the job can read
    // them: steps before the download starts, an outcome before its gate is released.
    std::function<Release()> fetch_outcome = [] { return release_of("9.0.0"); };
    // Progress reported before the download waits at its gate.
    QList<qint64> steps;
    // Runs after the gate, so a cancel asked for while the job waited is seen here and ends it
    // with Cancelled; without one the download succeeds with PATH.
    std::function<QString(const updater::CancelCheck&)> download_outcome = [](const updater::CancelCheck& cancelled) {
        if (cancelled())
            throw updater::Cancelled(QStringLiteral("download cancelado"));
        return PATH;
    };
};

// Counts every opening of a file by anyone while it lives.
class OpenWatch {
public:
    // The descriptor is non-blocking so that events() can drain it and return at once when nothing
    // has happened; a blocking read would hang in the very case the test hopes for.
    explicit OpenWatch(const QString& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // Reads are watched as well as openings, so use of a descriptor opened before the watch
        // began would also show.
        if (fd_ >= 0)
            watch_ = inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // The object owns its descriptor; a copy would close the same number twice.
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // A test must check this first, because a watch that failed to start also reports zero events.
    bool watching() const { return fd_ >= 0 && watch_ >= 0; }

    // The openings and reads seen since the last call.
    int events()
    {
        // The kernel writes inotify_event records straight into this buffer, so it needs their
        // alignment for the cast below.
        alignas(inotify_event) char buffer[4096];
        // The kernel may merge identical events in a row, so the count can be lower than the
        // number of accesses; zero against non-zero is what can be relied on.
        int count = 0;
        // Ends when read() returns -1 because the queue is empty, or on any other error.
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                ++count;
                // Records vary in length: each header is followed by len bytes of name, so the
                // next record starts after both.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int fd_;
    // Stays -1 when inotify itself could not start, which makes watching() false.
    int watch_ = -1;
};

// Clicks the first point of the view that links to `url`; false when none does.
bool click_anchor(QTextBrowser& view, const QString& url)
{
    // Only the visible part of the view is scanned, so the dialog must be shown and laid out
    // first, and a link scrolled out of sight is not found.
    QWidget* area = view.viewport();
    // Every second pixel in both directions is enough to hit a line of text and needs a quarter of
    // the lookups.
    for (int y = 1; y < area->height(); y += 2) {
        for (int x = 1; x < area->width(); x += 2) {
            if (view.anchorAt(QPoint(x, y)) == url) {
                QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(x, y));
                return true;
            }
        }
    }
    return false;
}

// Each job holds its own reference to the Script, so a job still waiting at its gate after the
// dialog is gone, or after init() has replaced script_, keeps valid data.
UpdateJobs jobs_for(const std::shared_ptr<Script>& script)
{
    UpdateJobs jobs;
    jobs.fetch_release = [script] {
        // Counted before the gate, so a count of 1 tells the test that the job is running and
        // waiting, not that it has finished.
        ++script->fetches;
        script->fetch_gate.acquire();
        return script->fetch_outcome();
    };
    jobs.download = [script](const FileInfo& info, const updater::ProgressCallback& progress,
                             const updater::CancelCheck& cancelled) {
        ++script->downloads;
        // Progress is reported before the gate, so a test can see a partly filled bar while the
        // download is still held.
        for (qint64 done : script->steps)
            progress(done, info.size);
        script->download_gate.acquire();
        return script->download_outcome(cancelled);
    };
    // Reads the flag at each call, so what counts is its value when the dialog asks.
    jobs.installed = [script] { return script->installed.load(); };
    return jobs;
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it one row at a time from the slot of the
// same name ending in _data; init() and cleanup() run around every row.
class TestUpdateDialog : public QObject {
    Q_OBJECT

    BrowserRecorder browser_;
    // Replaced for each run, so gate permits and counters left by one test cannot reach the next.
    std::shared_ptr<Script> script_;

    // The shown dialog of the offer for a newer release, download started.
    std::unique_ptr<UpdateDialog> downloading()
    {
        // The Script must have installed true, its default, or the click opens the product page
        // and no download starts. The job is left waiting at download_gate, which the caller or
        // cleanup() releases.
        auto dialog = std::make_unique<UpdateDialog>(jobs_for(script_), nullptr, release_of("9.0.0"));
        dialog->show();
        dialog->install_btn()->click();
        return dialog;
    }

    // Checks what a cancelled and a failed download have in common: the dialog stays open, offers
    // the install button again and holds no installer. A failed check returns from this helper
    // only, so the calling test goes on with its next line.
    static void verify_stopped(UpdateDialog& dialog, const QString& text)
    {
        QCOMPARE(dialog.state()->text(), text);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.bar()->isHidden());
        QVERIFY(dialog.install_btn()->isEnabled());
        QCOMPARE(dialog.close_btn()->text(), QString("Fechar"));
        QCOMPARE(dialog.installer(), std::nullopt);
    }

private Q_SLOTS:

    void init()
    {
        browser_.opened.clear();
        script_ = std::make_shared<Script>();
    }

    void cleanup()
    {
        // No job may outlive its test, waiting at a gate.
        script_->fetch_gate.release(100);
        // Far more permits than any test starts jobs, so one that reaches its gate late passes
        // too. The dialogs are locals of the tests and already gone by now.
        script_->download_gate.release(100);
        // Waits up to 30 seconds; a job that never ends fails the test here instead of running on
        // into the next.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    }

    void a_newer_release_given_is_offered_at_once_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("how");
        QTest::newRow("set up by the installer") << true << "Baixar e instalar" << HOW_INSTALLED;
        QTest::newRow("copy from the .zip") << false << "Abrir página de download" << HOW_PORTABLE;
    }

    void a_newer_release_given_is_offered_at_once()
    {
        QFETCH(bool, installed);
        QFETCH(QString, how);
        script_->installed = installed;
        UpdateDialog dialog(jobs_for(script_), nullptr, release_of("9.0.0"));
        dialog.show();
        QCOMPARE(dialog.windowTitle(), "Atualizações — " + APP_NAME);
        // The hint would put a "?" button in the title bar on Windows.
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.minimumSize(), QSize(560, 420));
        QCOMPARE(dialog.state()->text(),
                 "<b>Versão 9.0.0</b> disponível, de 17/05/2025 (você usa a " + VERSION + ").<br>" + how);
        QCOMPARE(dialog.state()->textFormat(), Qt::RichText);
        // With this off, QLabel emits linkActivated and leaves the opening to the dialog, which
        // can then tell the user when no browser answers.
        QVERIFY(!dialog.state()->openExternalLinks());
        QVERIFY(!dialog.notes()->isHidden());
        QCOMPARE(dialog.notes()->toPlainText(), QString("Backup mais rápido"));
        QVERIFY(!dialog.install_btn()->isHidden());
        QVERIFY(dialog.install_btn()->isEnabled());
        QVERIFY(dialog.install_btn()->isDefault());
        QTEST(dialog.install_btn()->text(), "caption");
        const auto* box = dialog.findChild<QDialogButtonBox*>();
        QCOMPARE(box->buttonRole(dialog.install_btn()), QDialogButtonBox::AcceptRole);
        QCOMPARE(box->buttonRole(dialog.close_btn()), QDialogButtonBox::RejectRole);
        QCOMPARE(dialog.close_btn()->text(), QString("Fechar"));
        QVERIFY(dialog.bar()->isHidden());
        QCOMPARE(dialog.release(), std::optional<Release>(release_of("9.0.0")));
        // A release passed to the constructor takes the place of the check, so no fetch may start.
        QCOMPARE(script_->fetches.load(), 0);
    }

    void the_offer_shows_date_and_notes_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("date_part");
        QTest::addColumn<QString>("shown_notes");
        // The date is turned round only when it has three parts; another shape is shown as it
        // came, and an empty one drops the whole ", de …" part.
        QTest::newRow("full date") << "2025-05-17" << "x" << ", de 17/05/2025" << "x";
        QTest::newRow("no date") << "" << "x" << "" << "x";
        QTest::newRow("date in two parts") << "2025-05" << "x" << ", de 2025-05" << "x";
        QTest::newRow("no notes") << "2025-05-17" << "" << ", de 17/05/2025" << "Sem notas desta versão.";
    }

    void the_offer_shows_date_and_notes()
    {
        QFETCH(QString, date);
        QFETCH(QString, notes);
        QFETCH(QString, date_part);
        UpdateDialog dialog(jobs_for(script_), nullptr, release_of("9.0.0", date, notes));
        QCOMPARE(dialog.state()->text(),
                 "<b>Versão 9.0.0</b> disponível" + date_part + " (você usa a " + VERSION + ").<br>" + HOW_INSTALLED);
        QTEST(dialog.notes()->toPlainText(), "shown_notes");
    }

    // The manifest's version and notes are the maker's, but what they hold is
    // shown, never acted on: a picture in them would make the dialog open a
    // local file (a pipe hangs the window; on Windows a network share is asked).
    void version_and_notes_open_nothing_they_name()
    {
        QTemporaryDir dir;
        const QString picture = dir.filePath("picture.png");
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        // Starts after the picture is saved, so the writing of the file is not counted.
        OpenWatch watch(picture);
        QVERIFY(watch.watching());
        const QString url = QUrl::fromLocalFile(picture).toString();
        const QString version = "9.0.0<img src='" + url + "'>";
        const QString notes = "**Novo**: backup mais rápido\n\n![tela nova](" + url + ")\n\n<img src=\"" + picture
                              + "\">\n\n[página](" + url + ")\n\n[no site](https://site.test/novidades)";

        // The date splits at its hyphens into "2025", "<b>05</b>" and "17", so the tags survive
        // the reordering and must appear as literal text.
        UpdateDialog dialog(jobs_for(script_), nullptr, release_of(version, "2025-<b>05</b>-17", notes));
        dialog.show();
        // Pictures are loaded at layout or painting, so the window is exposed and both widgets are
        // grabbed before the zero count means anything.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.grab();
        dialog.notes()->grab();
        QCOMPARE(watch.events(), 0);

        QCOMPARE(shown_text(dialog.state()),
                 "Versão " + version + " disponível, de 17/<b>05</b>/2025 (você usa a " + VERSION + ").\n" + HOW_INSTALLED);
        const QString shown_notes = dialog.notes()->toPlainText();
        QVERIFY2(shown_notes.startsWith("Novo: backup mais rápido"), qPrintable(shown_notes));
        QVERIFY2(shown_notes.contains("tela nova"), qPrintable(shown_notes));
        QVERIFY2(shown_notes.contains("<img src=\"" + picture + "\">"), qPrintable(shown_notes));
        // Qt holds an inline picture in the text as this character, so its absence shows that no
        // picture was inserted.
        QVERIFY2(!shown_notes.contains(QChar::ObjectReplacementCharacter), qPrintable(shown_notes));

        // A link to a local file is not followed inside the dialog either.
        QVERIFY(click_anchor(*dialog.notes(), url));
        // Lets anything the click has queued run before the watch is read.
        QCoreApplication::processEvents();
        dialog.notes()->grab();
        QCOMPARE(watch.events(), 0);
        // A QTextBrowser that followed the link would have replaced its document, so unchanged
        // text shows that it stayed on the notes.
        QCOMPARE(dialog.notes()->toPlainText(), shown_notes);
        QVERIFY(browser_.opened.isEmpty());
        // One to the web opens in the browser.
        QVERIFY(click_anchor(*dialog.notes(), "https://site.test/novidades"));
        QCOMPARE(browser_.opened, QList<QUrl>{QUrl("https://site.test/novidades")});
        QCOMPARE(dialog.notes()->toPlainText(), shown_notes);
    }

    // Only a web address opens: any other scheme would have the desktop start
    // whatever program claims it, or ask a network share.
    void only_web_links_in_the_notes_open_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://site.test/novidades" << true;
        QTest::newRow("http") << "http://site.test/novidades" << true;
        // QUrl lowercases the scheme, so this row is handled by browser_ like the plain https one.
        QTest::newRow("https in capitals") << "HTTPS://site.test/maiusculas" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("network share") << "smb://servidor/publico/setup.exe" << false;
        QTest::newRow("ms-msdt") << "ms-msdt:/id%20PCWDiagnostic%20/skip%20force" << false;
        QTest::newRow("a handler some program registered") << "vyrtest-handler:abrir" << false;
    }

    void only_web_links_in_the_notes_open()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        const QUrl link(url);
        // Whatever the scheme, the test stands in for the program that claims it.
        std::optional<BrowserRecorder> other;
        // browser_ answers for https; any other scheme gets a recorder of its own, without which a
        // wrongly opened link would go to the real desktop and leave nothing to compare. It is
        // declared before the dialog and so outlives it.
        if (link.scheme() != "https")
            other.emplace(link.scheme());
        BrowserRecorder& handler = other ? *other : browser_;
        UpdateDialog dialog(jobs_for(script_), nullptr, release_of("9.0.0", "2025-05-17", "[veja](" + url + ")"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(click_anchor(*dialog.notes(), url));
        QCoreApplication::processEvents();
        QCOMPARE(handler.opened, opens ? QList<QUrl>{link} : QList<QUrl>{});
    }

    // Notes of a hard shape reach the view in bounded pieces.
    void long_notes_reach_the_view_in_bounded_pieces()
    {
        // One unbroken word of 240000 letters: with no space or line break in it, the text itself
        // offers no place to split.
        UpdateDialog dialog(jobs_for(script_), nullptr, release_of("9.0.0", "2025-05-17", QString(240000, u'a')));
        int longest = 0;
        // A block's length counts its closing separator, hence the - 1.
        for (QTextBlock block = dialog.notes()->document()->begin(); block.isValid(); block = block.next())
            longest = std::max(longest, block.length() - 1);
        QVERIFY2(longest <= release_notes::MAX_BLOCK, qPrintable(QString::number(longest)));
        // Zero-width spaces and line breaks are removed before comparing, so the cuts may add
        // either, but no letter may be lost or moved.
        QCOMPARE(dialog.notes()->toPlainText().remove(QChar(0x200B)).remove(u'\n'), QString(240000, u'a'));
    }

    void date_br_data()
    {
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("shown");
        QTest::newRow("yyyy-mm-dd") << "2025-05-17" << "17/05/2025";
        // The parts are only reordered: no zeros are added, and the "a-b-c" row shows that digits
        // are not required.
        QTest::newRow("single digits") << "2025-5-7" << "7/5/2025";
        QTest::newRow("parts not digits") << "a-b-c" << "c/b/a";
        QTest::newRow("two parts") << "2025-05" << "2025-05";
        QTest::newRow("four parts") << "2025-05-17-1" << "2025-05-17-1";
        QTest::newRow("empty") << "" << "";
    }

    void date_br()
    {
        QFETCH(QString, iso);
        QTEST(UpdateDialog::_date_br(iso), "shown");
    }

    void a_release_not_newer_says_up_to_date_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("the running version") << VERSION;
        QTest::newRow("an older one") << "0.1";
    }

    void a_release_not_newer_says_up_to_date()
    {
        QFETCH(QString, version);
        UpdateDialog dialog(jobs_for(script_), nullptr, release_of(version));
        dialog.show();
        QCOMPARE(dialog.state()->text(), up_to_date());
        QVERIFY(dialog.notes()->isHidden());
        QVERIFY(dialog.install_btn()->isHidden());
        QCOMPARE(dialog.close_btn()->text(), QString("Fechar"));
        QCOMPARE(script_->fetches.load(), 0);
    }

    void a_copy_from_the_zip_opens_the_product_page()
    {
        script_->installed = false;
        UpdateDialog dialog(jobs_for(script_), nullptr, release_of("9.0.0"));
        dialog.show();
        const QString offer = dialog.state()->text();
        dialog.install_btn()->click();
        QCOMPARE(browser_.opened, QList<QUrl>{QUrl(updater::PAGE_URL)});
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.state()->text(), offer);
        QVERIFY(dialog.bar()->isHidden());
        QCOMPARE(script_->downloads.load(), 0);
    }

    void a_check_ends_in_the_state_of_its_outcome_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("offered");
        // The outcome column is both the selector for the fake fetch and, where it names no error,
        // the version of the release it returns.
        QTest::newRow("newer release") << "9.0.0"
                                       << "<b>Versão 9.0.0</b> disponível, de 17/05/2025 (você usa a " + VERSION + ").<br>" + HOW_INSTALLED
                                       << true;
        QTest::newRow("same version") << VERSION << up_to_date() << false;
        QTest::newRow("update error") << "update error" << failure_text("o site respondeu 503") << false;
        // An exception other than UpdateError shows its type name before the message.
        QTest::newRow("other error") << "other error" << failure_text("ValueError: texto ruim") << false;
        // The label shows rich text, so markup in an error message must come out escaped.
        QTest::newRow("error text with markup") << "markup" << failure_text("o site respondeu &lt;b&gt;") << false;
    }

    void a_check_ends_in_the_state_of_its_outcome()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, offered);
        script_->fetch_outcome = [outcome]() -> Release {
            if (outcome == "update error")
                throw updater::UpdateError(QStringLiteral("o site respondeu 503"));
            if (outcome == "other error")
                throw ValueError(QStringLiteral("texto ruim"));
            if (outcome == "markup")
                throw updater::UpdateError(QStringLiteral("o site respondeu <b>"));
            return release_of(outcome);
        };
        UpdateDialog dialog(jobs_for(script_));
        dialog.show();
        // Cannot race with the result: the job is still held at its gate.
        QCOMPARE(dialog.state()->text(), CHECKING);
        QVERIFY(dialog.install_btn()->isHidden());
        QVERIFY(dialog.notes()->isHidden());
        QCOMPARE(dialog.close_btn()->text(), QString("Fechar"));
        // Waits for the job to start, which proves that a dialog built without a release runs the
        // check by itself, exactly once.
        QTRY_COMPARE(script_->fetches.load(), 1);
        script_->fetch_gate.release();
        QTRY_VERIFY(dialog.state()->text() != CHECKING);
        QTEST(dialog.state()->text(), "state");
        QCOMPARE(!dialog.install_btn()->isHidden(), offered);
        QCOMPARE(!dialog.notes()->isHidden(), offered);
        // The fetched release is kept even when it is not newer. The version rows begin with a
        // digit and the error rows with a letter, so the first character tells them apart.
        QCOMPARE(dialog.release().has_value(), outcome.front().isDigit());
        // A failure's text leads to the download page.
        if (outcome.contains("error") || outcome == "markup") {
            QVERIFY(click_first_link(dialog.state()));
            QCOMPARE(browser_.opened, QList<QUrl>{QUrl(updater::PAGE_URL)});
        }
        QVERIFY(dialog.isVisible());
    }

    void a_link_without_a_browser_is_told_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("address");
        QTest::newRow("download page") << "page" << updater::PAGE_URL;
        QTest::newRow("a link in the notes") << "notes" << "https://site.test/novidades";
        QTest::newRow("the failure's link") << "failure" << updater::PAGE_URL;
    }

    // Where the desktop has no browser, a box gives the address the link
    // would have opened.
    void a_link_without_a_browser_is_told()
    {
        QFETCH(QString, link);
        QFETCH(QString, address);
        // Makes the button open the product page, which the "page" row needs; with an installed
        // copy it would start a download.
        script_->installed = false;
        if (link == "failure")
            script_->fetch_outcome = []() -> Release { throw updater::UpdateError(QStringLiteral("o site respondeu 503")); };
        UpdateDialog dialog(jobs_for(script_), nullptr,
                            link == "failure" ? std::nullopt
                                              : std::optional(release_of("9.0.0", "2025-05-17",
                                                                         "[no site](https://site.test/novidades)")));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (link == "failure") {
            QTRY_COMPARE(script_->fetches.load(), 1);
            script_->fetch_gate.release();
            QTRY_VERIFY(dialog.state()->text().startsWith(QStringLiteral("Não foi possível concluir")));
        }
        const MessageBoxRecorder boxes;
        // Takes browser_ away as the https handler, so Qt turns to the desktop itself for the
        // address.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        if (link == "page")
            dialog.install_btn()->click();
        else if (link == "notes")
            QVERIFY(click_anchor(*dialog.notes(), address));
        else
            QVERIFY(click_first_link(dialog.state()));
        // browser_ serves the whole test class, so its handler has to be back before the next test
        // expects to record a link.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser_, "open");

        QCOMPARE(boxes.requests().size(), 1);
        const message_box::Request told = boxes.requests().front();
        QCOMPARE(told.icon, QMessageBox::Warning);
        QCOMPARE(told.parent, &dialog);
        QCOMPARE(told.title, dialog.windowTitle());
        QCOMPARE(told.text, QStringLiteral("Não foi possível abrir o endereço:\n") + address);
        QVERIFY(dialog.isVisible());
    }

    void closing_during_a_check_closes_at_once()
    {
        UpdateDialog dialog(jobs_for(script_));
        dialog.show();
        dialog.close_btn()->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        script_->fetch_gate.release();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        // waitForDone() sees only the job end; the event loop must run for the result to reach the
        // hidden dialog. The release is stored, but the dialog must not show itself again.
        QTRY_VERIFY(dialog.release().has_value());
        QVERIFY(!dialog.isVisible());
    }

    void a_finished_download_accepts_with_the_installer()
    {
        UpdateDialog dialog(jobs_for(script_), nullptr, release_of("9.0.0"));
        script_->steps = {524288, 1572864};
        // The permit is given in advance because exec() blocks this thread; the job then passes
        // its gate without waiting.
        script_->download_gate.release();
        // Queued so that the click happens inside the loop of exec(), with the dialog already
        // running modally.
        QTimer::singleShot(0, dialog.install_btn(), &QPushButton::click);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.installer(), std::optional<QString>(PATH));
        // The last step reports 1572864 of 1572864 bytes, which is 100.
        QCOMPARE(dialog.bar()->value(), 100);
        QCOMPARE(script_->downloads.load(), 1);
    }

    void a_running_download_shows_its_progress()
    {
        script_->steps = {524288};
        const auto dialog = downloading();
        QCOMPARE(dialog->state()->text(), "Baixando " + NAME + " (1.5 MB)…");
        QVERIFY(!dialog->bar()->isHidden());
        QCOMPARE(dialog->bar()->minimum(), 0);
        QCOMPARE(dialog->bar()->maximum(), 100);
        QVERIFY(!dialog->install_btn()->isEnabled());
        QCOMPARE(dialog->close_btn()->text(), QString("Cancelar"));
        // 524288 of 1572864 bytes is 33.3 percent, cut to 33. The report comes from the job's
        // thread, so it is awaited.
        QTRY_COMPARE(dialog->bar()->value(), 33);
        QVERIFY(dialog->isVisible());
    }

    void the_size_shows_in_megabytes_with_one_decimal_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("megabytes");
        QTest::newRow("one and a half") << qint64(1572864) << "1.5";
        // One megabyte is 1048576 bytes here: 52428 of them are 0.04999… and round to 0.0, while
        // 52429 are 0.0500002 and round to 0.1.
        QTest::newRow("just below a twentieth") << qint64(52428) << "0.0";
        QTest::newRow("just above a twentieth") << qint64(52429) << "0.1";
        QTest::newRow("ten") << qint64(10485760) << "10.0";
        QTest::newRow("beyond 32 bits") << qint64(5368709120) << "5120.0";
    }

    void the_size_shows_in_megabytes_with_one_decimal()
    {
        QFETCH(qint64, size);
        QFETCH(QString, megabytes);
        UpdateDialog dialog(jobs_for(script_), nullptr, release_of("9.0.0", "", "", size));
        dialog.show();
        dialog.install_btn()->click();
        QCOMPARE(dialog.state()->text(), "Baixando " + NAME + " (" + megabytes + " MB)…");
    }

    void progress_is_a_whole_percentage_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("value");
        // A total of zero must give 0 and not divide by it, even when bytes have arrived.
        QTest::newRow("nothing expected") << qint64(0) << qint64(0) << 0;
        QTest::newRow("bytes of nothing expected") << qint64(5) << qint64(0) << 0;
        QTest::newRow("a third, truncated") << qint64(1) << qint64(3) << 33;
        QTest::newRow("two thirds, truncated") << qint64(2) << qint64(3) << 66;
        QTest::newRow("all") << qint64(7340032) << qint64(7340032) << 100;
        // 2^32 of 2^33 bytes: both values overflow 32 bits, so a narrowing anywhere on the way to
        // the bar would give something other than 50.
        QTest::newRow("beyond 32 bits") << qint64(4294967296) << qint64(8589934592) << 50;
    }

    void progress_is_a_whole_percentage()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        const auto dialog = downloading();
        // The signal is emitted by hand while the job waits at its gate with no steps to report,
        // so no other progress can change the bar before the check.
        Q_EMIT dialog->_progress(done, total);
        QTEST(dialog->bar()->value(), "value");
    }

    void every_way_of_closing_during_a_download_asks_it_to_stop()
    {
        const auto dialog = downloading();
        // The job must be inside the download before the closing starts, so that a running job is
        // what gets cancelled.
        QTRY_COMPARE(script_->downloads.load(), 1);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        dialog->close_btn()->click();
        QVERIFY(dialog->isVisible());
        // close() returns false when the dialog refuses the close event; it stays open until the
        // job has really stopped.
        QVERIFY(!dialog->close());
        QVERIFY(dialog->isVisible());
        // The job now goes on to its default outcome, finds the cancel request and throws
        // Cancelled, which brings the dialog back to the offer.
        script_->download_gate.release();
        QTRY_COMPARE(dialog->state()->text(), QString("Download cancelado."));
        verify_stopped(*dialog, "Download cancelado.");
        QVERIFY(!dialog->notes()->isHidden());
        // With no download running, the same button closes the dialog for good.
        dialog->close_btn()->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(dialog->installer(), std::nullopt);
    }

    void a_stop_asked_for_as_the_last_block_arrives_wins()
    {
        // The job has read its last block and returns the verified file anyway.
        script_->download_outcome = [](const updater::CancelCheck&) { return PATH; };
        const auto dialog = downloading();
        QTRY_COMPARE(script_->downloads.load(), 1);
        dialog->close_btn()->click();
        script_->download_gate.release();
        // The job returned PATH as a success, yet the dialog must drop it: the user's cancel
        // counts more than a finished file, or the installer would start after being refused.
        QTRY_COMPARE(dialog->state()->text(), QString("Download cancelado."));
        verify_stopped(*dialog, "Download cancelado.");
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }

    void a_failed_download_can_start_again_data()
    {
        QTest::addColumn<bool>("update_error");
        QTest::addColumn<QString>("state");
        QTest::newRow("update error") << true << failure_text("o arquivo baixado é maior que o anunciado");
        // Only the type name and the text of the OSError are shown; its number, 28, is not.
        QTest::newRow("file-system error") << false << failure_text("OSError: disco cheio");
    }

    void a_failed_download_can_start_again()
    {
        QFETCH(bool, update_error);
        QFETCH(QString, state);
        script_->download_outcome = [update_error](const updater::CancelCheck&) -> QString {
            if (update_error)
                throw updater::UpdateError(QStringLiteral("o arquivo baixado é maior que o anunciado"));
            throw OSError(28, QStringLiteral("disco cheio"));
        };
        const auto dialog = downloading();
        script_->download_gate.release();
        // The bar hides when the dialog has taken in the failure, so the first job has finished
        // with download_outcome and the test may replace it below.
        QTRY_VERIFY(dialog->bar()->isHidden());
        verify_stopped(*dialog, state);
        QVERIFY(click_first_link(dialog->state()));
        QCOMPARE(browser_.opened, QList<QUrl>{QUrl(updater::PAGE_URL)});

        // Takes the default outcome from a temporary Script; the gate and the counters stay, so
        // the final count of 2 covers both attempts.
        script_->download_outcome = Script().download_outcome;
        // Released before the click, so the second download runs through and the dialog accepts
        // without further help.
        script_->download_gate.release();
        dialog->install_btn()->click();
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->installer(), std::optional<QString>(PATH));
        QCOMPARE(script_->downloads.load(), 2);
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included after
// it because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(TestUpdateDialog)
#include "test_update_dialog.moc"
