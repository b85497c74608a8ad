#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the desktop's web browser while it lives: every https
// address the program opens through QDesktopServices is recorded instead.
class BrowserRecorder : public QObject {
    Q_OBJECT

public:
    BrowserRecorder();
    ~BrowserRecorder() override;

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};
