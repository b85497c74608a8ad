#include "support/browser_recorder.h"

#include <QDesktopServices>

BrowserRecorder::BrowserRecorder()
{
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
}

BrowserRecorder::~BrowserRecorder()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}
