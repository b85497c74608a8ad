#pragma once

#include <QAbstractButton>
#include <QString>

namespace tp {

// An invisible round button over one hardware key printed on the skin. It
// paints only feedback over the printed key: a light shade under the mouse,
// a dark shade while held down, a light-blue ring while marked active. Only
// presses on the key's disc count; the corners of the square are left to the
// window beneath.
class SkinButton : public QAbstractButton {
    Q_OBJECT

public:
    SkinButton(const QString& name, const QString& tooltip, QWidget* parent = nullptr);

    // Repaints every time, also when the value does not change.
    void set_active(bool active);
    bool active() const { return active_; }

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool active_ = false;
};

}  // namespace tp
