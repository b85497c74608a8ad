/*
 * Registers the recorder as Qt's handler for one URL scheme during its lifetime.
 */
#include "support/browser_recorder.h"

#include <QDesktopServices>

BrowserRecorder::BrowserRecorder(QString scheme) : scheme_(std::move(scheme))
{
    // Qt finds the slot by this name when an address is opened.
    QDesktopServices::setUrlHandler(scheme_, this, "open");
}

BrowserRecorder::~BrowserRecorder()
{
    QDesktopServices::unsetUrlHandler(scheme_);
}
