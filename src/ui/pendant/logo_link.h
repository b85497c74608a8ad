#pragma once

#include <QAbstractButton>
#include <QString>

namespace tp {

// An address as shown to the user: without a leading "https://" (any other
// address is shown whole).
QString address_label(const QString& url);

// An invisible button over the maker's logo on the skin: a faint light shade
// under the mouse, a dark shade while held down, and a click opens LOGO_URL
// in the desktop's web browser, or says in a box that it cannot.
class LogoLink : public QAbstractButton {
    Q_OBJECT

public:
    explicit LogoLink(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tp
