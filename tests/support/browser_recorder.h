#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

// Stands in for the desktop's web browser while it lives: every https
// address (or every address of another scheme, such as "file" for the file
// manager) the program opens through QDesktopServices is recorded instead.
class BrowserRecorder : public QObject {
    Q_OBJECT

public:
    explicit BrowserRecorder(QString scheme = QStringLiteral("https"));
    ~BrowserRecorder() override;

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }

private:
    QString scheme_;
};
