#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

class QKeyEvent;
class QTabBar;

// The pendant's menu pages: the desktop with its six tiles, the robots page
// with one row per robot, and what every menu page shares (menu keys,
// selection colours, header strip, keyboard handling).
namespace tp {

// Menu keys: what the desktop page's chosen signal carries.
inline const QString ROBOTS = QStringLiteral("robots");
inline const QString ALARM = QStringLiteral("alarm");
inline const QString IDE = QStringLiteral("ide");
inline const QString BACKUP = QStringLiteral("backup");
inline const QString SETUP = QStringLiteral("setup");
inline const QString DISPLAY = QStringLiteral("display");

// What a desktop tile shows: the picture paint_icon draws, the caption, and
// the explanation its tooltip gives behind the caption.
struct TileLook {
    QString picture;
    QString label;
    QString tooltip;

    friend bool operator==(const TileLook&, const TileLook&) = default;
};

struct DesktopItem {
    QString key;
    TileLook look;
};

// The desktop tiles, leftmost first.
inline const QList<DesktopItem> DESKTOP_ITEMS = {
    {ROBOTS,
     {QStringLiteral("motion"), QStringLiteral("Robôs"),
      QStringLiteral("Escolher o robô mostrado na tela e buscar robôs na rede")}},
    {ALARM, {QStringLiteral("alarm"), QStringLiteral("Alarm"), QStringLiteral("Tela de alarmes do robô mostrado")}},
    {IDE, {QStringLiteral("ide"), QStringLiteral("IDE"), QStringLiteral("Programa em execução, com a linha atual")}},
    {BACKUP,
     {QStringLiteral("backup"), QStringLiteral("Backup"),
      QStringLiteral("Cópia completa dos arquivos dos robôs (UD:) para o PC")}},
    {SETUP, {QStringLiteral("setup"), QStringLiteral("Setup"), QStringLiteral("Configurações do monitor")}},
    {DISPLAY,
     {QStringLiteral("mode_window"), QStringLiteral("Janela"),
      QStringLiteral("Mudar para o formato de janela do Windows")}},
};

// The display tile's look while the screen is shown in window format.
inline const TileLook DISPLAY_TO_TP{QStringLiteral("mode_tp"), QStringLiteral("Formato TP"),
                                    QStringLiteral("Voltar para o formato do TP")};

// A selected tile or row: a SELECT_BORDER frame around a SELECT_BG face.
// SELECT_BORDER also fills a tile's badge pill.
inline const QColor SELECT_BG{QStringLiteral("#cfe6f7")};
inline const QColor SELECT_BORDER{QStringLiteral("#3d7fc9")};

// The header strip of a menu page: the title as one selected tab at the left
// and as a bold label at the right. Both widgets are made without a parent;
// the strip owns the tab bar, and the caller's layout takes the strip.
std::pair<QWidget*, QTabBar*> _page_header(const QString& title);

// The base of the keyboard-driven menu pages. Arrows move the page's current
// item, Return, Enter and Space open it, Escape and Backspace emit back();
// modifiers are not looked at. Those keys stop here; every other key goes on
// to the parent widget. A page that takes a key first hands the others to
// keyPressEvent of this class.
class KeyPage : public QWidget {
    Q_OBJECT

public:
    explicit KeyPage(QWidget* parent = nullptr);

    // Moves the current item by step (1 forward, -1 back).
    virtual void move_by(int step) = 0;
    // Acts on the current item.
    virtual void open_selected() = 0;

Q_SIGNALS:
    void back();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tp
