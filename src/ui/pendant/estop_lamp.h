#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

namespace tp {

// The emergency-stop lamp over the skin's emergency-stop button: a pulsing
// lit button with a red halo, a darkened button or a grey one. Passive: the
// main window decides the state and the tooltip. It takes no mouse presses,
// so a press on it reaches the window beneath.
class EStopLamp : public QWidget {
    Q_OBJECT

public:
    static inline const QString ON = QStringLiteral("on");
    static inline const QString OFF = QStringLiteral("off");
    static inline const QString UNKNOWN = QStringLiteral("unknown");

    explicit EStopLamp(QWidget* parent = nullptr);

    // Always replaces the tooltip; repaints only when the state changes. The
    // pulse runs only while the state is ON, and resumes where it stopped.
    void set_state(const QString& state, const QString& tooltip);

    const QString& state() const { return state_; }
    // Position in the pulse cycle, in [0, 2).
    double phase() const { return phase_; }
    bool pulsing() const { return timer_.isActive(); }

    // One tick of the pulse (the timer's slot).
    void pulse();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString state_ = OFF;
    double phase_ = 0.0;
    QTimer timer_{this};
};

}  // namespace tp
