/*
 * Builds the user guide as one HTML page and shows it in a dialog. The page is put together from
 * the style sheet, an index made from SECTIONS, the fixed BODY and the updates section, which is
 * built apart because it carries the site's link. The dialog loads it once in its constructor and
 * then handles every clicked link itself.
 */
#include "ui/window/help_dialog.h"

#include "app/core/app_constants.h"
#include "ui/dialogs/desktop_links.h"
#include "ui/pendant/logo_link.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QStringList>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace help_dialog {

QString help_html()
{
    QStringList links;
    // Each anchor here must match an anchor name in BODY or updates_body(), or its index link
    // leads nowhere. A new section therefore needs both its heading and an entry in SECTIONS.
    for (const Section& section : SECTIONS)
        links.append(QStringLiteral("<a href='#%1'>%2</a>").arg(section.anchor, section.title));
    return QStringLiteral("<html><head><style>") + CSS + QStringLiteral("</style></head><body><h1>") + APP_NAME +
           QStringLiteral(" — instruções de uso</h1><p class='index'>") + links.join(QStringLiteral(" · ")) +
           QStringLiteral("</p>") + BODY + updates_body() + QStringLiteral("</body></html>");
}

QString updates_body()
{
    // The address goes into an attribute and its label into the text, so both are escaped; a plain
    // & or quote would otherwise be read as markup.
    const QString site = QStringLiteral("<a href=\"%1\">%2</a>")
                             .arg(SITE.toHtmlEscaped(), tp::address_label(SITE).toHtmlEscaped());
    return QStringLiteral(
               "\n<h2><a name='atualizacao'></a>Atualizações</h2>\n"
               "<p>Uma vez por dia o programa pergunta ao site da Veltrano (%1) se há uma versão mais nova e, "
               "quando há, avisa na tela e no ícone da bandeja. Para perguntar na hora: "
               "<b>MENU → Setup → Geral → Verificar agora…</b>, <b>Ajuda → Verificar atualizações…</b> "
               "(formato janela) ou o menu do botão direito do ícone da bandeja. A consulta envia só a versão do "
               "programa; a opção de procurar sozinho fica em <b>Setup → Geral</b>.</p>\n"
               "<p>Numa cópia instalada, <b>Baixar e instalar</b> baixa a versão nova, confere que ela vem da "
               "Veltrano (assinatura digital e SHA-256), fecha o programa, atualiza e abre de novo; a "
               "configuração e o histórico ficam. Numa cópia rodando da pasta do .zip descompactado, a janela "
               "de atualização mostra as novidades e abre a página de download: baixe e substitua a pasta "
               "inteira.</p>\n")
        .arg(site);
}

}  // namespace help_dialog

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Instruções de uso — ") + APP_NAME);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(760, 640);

    text_ = new QTextBrowser(this);
    // The page's own links lead to its sections; the site's goes to the
    // desktop, and a desktop without a browser is told.
    text_->setOpenLinks(false);
    connect(text_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // A link such as #robos is relative, has an empty path and carries robos as its fragment,
        // so it scrolls. A full web address has a scheme, is not relative and goes to the desktop.
        if (url.isRelative() && url.path().isEmpty())
            text_->scrollToAnchor(url.fragment());
        else
            desktop_links::open(this, windowTitle(), url);
    });
    // Built once: the page keeps its place between showings.
    text_->setHtml(help_dialog::help_html());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fechar"));
    // The standard Close button has the reject role, so its click arrives as rejected and not as
    // accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
}
