#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Web addresses the program hands to the desktop. Where the desktop opens
// none (no browser), a box says so and gives the address, so that a click
// on a link never goes unanswered.
namespace desktop_links {

using Opener = std::function<bool(const QUrl&)>;

// Opens `url` through `opener` (the desktop's browser when none is given);
// when that fails, a warning box titled `title` over `parent` names the address.
void open(QWidget* parent, const QString& title, const QUrl& url, const Opener& opener = {});

}  // namespace desktop_links
