#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QTextBrowser;

// The user guide: one page of rich text headed by an index of its sections.
namespace help_dialog {

// The page's style sheet, one rule a line.
inline const QString CSS = QStringLiteral(
    "\n"
    "body { font-size: 10pt; color: #1f2937; }\n"
    "h1 { font-size: 16pt; color: #0f3d6e; margin-bottom: 2px; }\n"
    "h2 { font-size: 12.5pt; color: #0f3d6e; margin-top: 18px; margin-bottom: 4px; }\n"
    "p, li { line-height: 130%; }\n"
    "td, th { padding: 3px 8px; vertical-align: top; }\n"
    "th { background: #e8edf3; text-align: left; }\n"
    ".key { font-weight: 600; color: #0f3d6e; }\n"
    ".note { color: #6b7280; }\n"
    ".index a { text-decoration: none; }\n");

// A section of the page: the name of its heading's anchor and the heading's
// text.
struct Section {
    QString anchor;
    QString title;
};

// The sections in page order.
inline const QList<Section> SECTIONS = {
    {QStringLiteral("inicio"), QStringLiteral("O que o app faz")},
    {QStringLiteral("robos"), QStringLiteral("Adicionar os robôs")},
    {QStringLiteral("tela"), QStringLiteral("A tela")},
    {QStringLiteral("teclas"), QStringLiteral("Teclas do TP")},
    {QStringLiteral("desktop"), QStringLiteral("Desktop (MENU)")},
    {QStringLiteral("programa"), QStringLiteral("Tela Programa")},
    {QStringLiteral("alarmes"), QStringLiteral("Tela Alarmes")},
    {QStringLiteral("backup"), QStringLiteral("Backup dos robôs")},
    {QStringLiteral("varios"), QStringLiteral("Vários robôs")},
    {QStringLiteral("emergencia"), QStringLiteral("Luz de emergência e falhas resetadas")},
    {QStringLiteral("formato"), QStringLiteral("Formato TP e formato janela")},
    {QStringLiteral("atalhos"), QStringLiteral("Atalhos de teclado")},
    {QStringLiteral("problemas"), QStringLiteral("Problemas comuns")},
    {QStringLiteral("atualizacao"), QStringLiteral("Atualizações")},
};

// Every section but the last, which names the maker's site and comes from
// updates_body(). Begins and ends with a line break; a blank line between
// sections.
extern const QString BODY;

// The whole page.
QString help_html();
// The updates section, with the link to the maker's site.
QString updates_body();

}  // namespace help_dialog

// The help window: the page in a read-only browser and a close button. Not
// modal; closing only hides it, so the next showing finds it as it was left.
// Links to other pages open in the desktop's browser, links to sections
// scroll the page.
class HelpDialog : public QDialog {
    Q_OBJECT

public:
    explicit HelpDialog(QWidget* parent = nullptr);

    QTextBrowser* text() const { return text_; }

private:
    QTextBrowser* text_;
};
