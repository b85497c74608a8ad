#pragma once

#include "app/update/updater.h"
#include "ui/look/background.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;

// The blocking work the dialog starts in the background, and the test of an
// installed copy. The program uses the updater's; tests give their own.
struct UpdateJobs {
    std::function<updater::Release()> fetch_release;
    std::function<QString(const updater::FileInfo&, const updater::ProgressCallback&, const updater::CancelCheck&)> download;
    std::function<bool()> installed;

    static UpdateJobs standard();
};

// The modal dialog through which the user looks for a newer release and
// downloads it. Opened with a release it shows that one; without, it asks the
// site. For a newer release on a copy set up by the installer it downloads
// and verifies the installer, then closes with Accepted holding its path; on
// any other copy its button opens the product page. It never starts the
// installer itself. While a download runs, every way of closing only asks it
// to stop.
class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    explicit UpdateDialog(QWidget* parent = nullptr, std::optional<updater::Release> release = {});
    UpdateDialog(UpdateJobs jobs, QWidget* parent = nullptr, std::optional<updater::Release> release = {});
    ~UpdateDialog() override;

    // The release shown, once there is one.
    const std::optional<updater::Release>& release() const { return release_; }
    // The verified installer, set only as the dialog accepts.
    const std::optional<QString>& installer() const { return installer_; }

    // Asks the site for the newest release.
    void check();
    // Outside a download closes the dialog; during one only asks it to stop.
    void reject() override;

    // A yyyy-mm-dd date as dd/mm/yyyy; a text that is not three parts
    // joined by "-" is returned as it is.
    static QString _date_br(const QString& iso);

    QLabel* state() const { return state_; }
    QTextBrowser* notes() const { return notes_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* install_btn() const { return install_btn_; }
    QPushButton* close_btn() const { return close_btn_; }

Q_SIGNALS:
    // Bytes received so far and bytes expected; emitted by the download job.
    void _progress(qint64 done, qint64 total);

private:
    struct DownloadLink;

    void _show_release(const updater::Release& release);
    void _install();
    void _on_progress(qint64 done, qint64 total);
    void _downloaded(const QString& path);
    void _failed(const background::JobError& error);
    // Back from a download or a check that ended without an installer.
    void show_stopped(const QString& text);

    UpdateJobs jobs_;
    std::optional<updater::Release> release_;
    std::optional<QString> installer_;
    // Shared with the download job: the stop request, and the dialog while
    // it lives (the job reports progress through it).
    std::shared_ptr<DownloadLink> link_;
    bool downloading_ = false;
    QLabel* state_ = nullptr;
    QTextBrowser* notes_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QDialogButtonBox* box_ = nullptr;
    QPushButton* install_btn_ = nullptr;
    QPushButton* close_btn_ = nullptr;
};
