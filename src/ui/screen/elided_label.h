#pragma once

#include <QLabel>
#include <QString>

namespace tp {

// A one-line label for a text of any length in a cell of its own: the
// layout never widens it for its text, and a text wider than the cell is
// cut short with an ellipsis where `mode` puts it. Shown as written, never
// read as markup. The tooltip is the owner's.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    // The text to show; text() is what fits of it while the label is shown,
    // all of it while hidden.
    void set_full_text(const QString& text);
    const QString& full_text() const { return full_text_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    Qt::TextElideMode mode_;
    QString full_text_;
};

}  // namespace tp
