#include "app/core/app_constants.h"
#include "ui/window/help_dialog.h"

namespace help_dialog {

// Sections 1 to 13. Keys of the pendant in the class "key", labels the user
// sees in bold, colour words in their colour, side notes in the class "note".
const QString BODY = QStringLiteral(R"html(
<h2><a name='inicio'></a>O que o app faz</h2>
<p>Numa tela com a forma do TP (teach pendant), o programa mostra as falhas, o programa em execução e o estado
dos robôs com controlador Comau C5G, lidos pela rede (FTP e o servidor web do controlador). Ele só lê: não reseta
falhas, não altera programas e não muda nada no robô.</p>
<p>As falhas ativas saem da tela sozinhas quando o robô volta a trabalhar depois delas (reset no TP ou pelo CLP).
Tudo o que chega fica gravado no PC como histórico, também entre reinícios do robô.</p>

<h2><a name='robos'></a>Adicionar os robôs</h2>
<ol>
<li><span class='key'>MENU</span> → <b>Robôs</b> → <b>Buscar na rede</b> (no formato janela: menu <b>Robôs</b>,
item <b>Buscar robôs na rede</b>).</li>
<li>Confira a faixa de endereços (já vem com a rede do cabo do PC) e o usuário e a senha de FTP dos robôs (já vêm
com o login de fábrica dos controladores; troque se os robôs usam outro) e clique em <b>Buscar</b>.</li>
<li>A lista mostra só controladores C5G, com endereço, Sys_id e situação: <b>Pode adicionar</b> (robô
encontrado e login aceito), <b>Já está na tela</b> (já cadastrado), <b>Login recusado</b> (confira usuário e senha
e busque de novo) ou <b>FTP não respondeu</b> (o robô respondeu na rede, mas o FTP dele não: desligado ou
ocupado).</li>
<li>Marque os robôs desejados e clique em <b>Adicionar selecionados à tela</b>.</li>
</ol>
<p>Para cadastrar um robô à mão, mudar o endereço ou a senha dele, ou removê-lo: <span class='key'>MENU</span> →
<b>Setup</b> → aba <b>Robô</b>; o botão <b>Testar conexão</b> testa o acesso.</p>

<h2><a name='tela'></a>A tela</h2>
<table border='1' cellspacing='0' cellpadding='3'>
<tr><th>Parte da tela</th><th>O que mostra</th></tr>
<tr><td>Linha de mensagem, no alto</td><td>a falha ativa mais recente ou o último evento:
<span style='color:#b91c1c'>vermelho</span> = alarme, <span style='color:#1d4ed8'>azul</span> = aviso,
<span style='color:#15803d'>verde</span> = informação</td></tr>
<tr><td>Células do cabeçalho</td><td>robô, conexão (<b>Online</b>, <b>Offline</b>…), Run/HOLD, tela atual e hora da
última leitura</td></tr>
<tr><td>Abas dos robôs</td><td>uma por robô (veja <a href='#varios'>Vários robôs</a>)</td></tr>
<tr><td>Linha P: / C:</td><td>P: o programa principal; C: o programa da linha atual</td></tr>
<tr><td>Botão de emergência</td><td>é só uma luz: <span style='color:#b91c1c'>vermelho</span> piscando = robô em
emergência, apagado = sem emergência, cinza = sem comunicação; não é clicável</td></tr>
<tr><td>Chave de modo</td><td>MAN = PROG/T1, manual; TP = AUTO-L, automático local; AUTO = AUTO-R, automático
remoto; ? = ainda não determinado; não é clicável</td></tr>
<tr><td>Logotipo</td><td>abre a página da Veltrano</td></tr>
<tr><td>Corpo do TP</td><td>arraste para mover a janela; a posição fica guardada</td></tr>
<tr><td>Botões <b>–</b> e <b>×</b> do cabeçalho</td><td>esconder na bandeja (o monitoramento continua) / fechar o
programa</td></tr>
</table>
<p class='note'>As teclas que num TP de verdade mudam programas (Modificar, REC, MOD…) aparecem
desabilitadas.</p>

<h2><a name='teclas'></a>Teclas do TP</h2>
<table border='1' cellspacing='0' cellpadding='3'>
<tr><th>Tecla</th><th>Função</th></tr>
<tr><td class='key'>MENU</td><td>vai ao Desktop (Robôs, Alarm, IDE, Backup, Setup e o ícone do formato) de qualquer
tela; sai-se do Desktop com <b>Voltar</b>, Esc ou um ícone</td></tr>
<tr><td class='key'>TOGGLE</td><td>alterna entre <b>Programa</b> e <b>Alarmes</b></td></tr>
<tr><td class='key'>HIST</td><td>abre o histórico de alarmes do robô mostrado (F3); apertada de novo, volta às
falhas ativas</td></tr>
<tr><td class='key'>MORE</td><td>mostra detalhes: a pilha de chamadas do programa na tela Programa, o alarme
selecionado na tela Alarmes</td></tr>
<tr><td class='key'>ARM</td><td>em robô com mais de um braço, passa ao próximo braço (F4), como a tecla ARM do TP;
a tela Programa mostra então o programa desse braço e o cabeçalho mostra ARM1 / ARM2 (também clicável)</td></tr>
<tr><td>Ctrl+D</td><td>divide a tela: Programa em cima e Alarmes embaixo (não há tecla no TP); apertada de novo,
volta</td></tr>
</table>
<p>No formato janela as teclas ficam na barra de ferramentas: <b>Menu</b> · <b>Programa / Alarmes</b> ·
<b>Histórico</b> · <b>Braço</b> · <b>Detalhes</b>; a tela dividida fica no menu <b>Exibir</b> (Ctrl+D).</p>

<h2><a name='desktop'></a>Desktop (MENU)</h2>
<p>O programa abre no Desktop, como o TP do robô. Clique num ícone ou use as setas e Enter; Esc ou <b>Voltar</b>
fecha o Desktop.</p>
<table border='1' cellspacing='0' cellpadding='3'>
<tr><th>Ícone</th><th>O que abre</th></tr>
<tr><td><b>Robôs</b></td><td>a lista dos robôs: escolher o robô mostrado, marcar quais robôs têm aba, buscar robôs
na rede</td></tr>
<tr><td><b>Alarm</b></td><td>a tela Alarmes</td></tr>
<tr><td><b>IDE</b></td><td>a tela Programa</td></tr>
<tr><td><b>Backup</b></td><td>cópia completa dos arquivos dos robôs para o PC (veja
<a href='#backup'>Backup dos robôs</a>); durante uma cópia o ícone mostra o andamento em porcentagem</td></tr>
<tr><td><b>Setup</b></td><td>configurações: robôs, intervalo de leitura, filtro de falhas, backup, tamanho da
tela</td></tr>
<tr><td><b>Janela</b> / <b>Formato TP</b></td><td>muda o formato da tela (veja
<a href='#formato'>Formato TP e formato janela</a>)</td></tr>
</table>

<h2><a name='programa'></a>Tela Programa</h2>
<p>Mostra o programa em execução com a linha atual destacada (verde-amarelo; amarelo em HOLD). Enquanto o robô
espera, uma faixa <b>Aguardando PLC: …</b> diz qual sinal ele espera. A tecla <b>Linha</b> volta à linha atual; a
tecla <b>Programa</b> (ou <span class='key'>MORE</span>) mostra a pilha de chamadas; com o mouse parado sobre
<b>linha N</b> aparece de onde veio o texto do programa. Em robô com mais de um braço, o campo ARM1 / ARM2 do
cabeçalho (ou F4) troca o braço mostrado.</p>
<p class='note'>Só o robô mostrado na tela lê o programa; os outros continuam lendo as falhas.</p>

<h2><a name='alarmes'></a>Tela Alarmes</h2>
<ul>
<li><b>Ativos</b> lista as falhas desde a última vez que o robô voltou a trabalhar; <b>Histórico</b> lista todos
os eventos, com busca (<span class='key'>HIST</span> ou F3).</li>
<li>As colunas são as do TP: Num. · Data · Código · S · Mensagem.</li>
<li>Uma falha sai de <b>Ativos</b> sozinha quando é resetada no robô ou pelo CLP.</li>
<li>Duplo clique ou <b>Detalhes</b> mostra o evento; Ctrl+C ou <b>Copiar</b> copia as linhas cruas do log (para
colar num e-mail ou no filtro de falhas).</li>
</ul>

<h2><a name='backup'></a>Backup dos robôs</h2>
<p><span class='key'>MENU</span> → <b>Backup</b> (ou Ctrl+B; no formato janela, menu <b>Robôs</b>, item
<b>Backup dos robôs</b>) copia para o PC todos os arquivos do disco UD: de cada robô: programas (.cod/.pdl),
backups em texto (usr), configuração (sys/cnfg), dados, STARTUP… O robô não é alterado: o programa só lê.</p>
<ol>
<li>Marque os robôs (☑); <b>Marcar todos</b> / <b>Desmarcar todos</b> marca ou desmarca todos de uma vez.</li>
<li><b>Fazer backup</b>: cada linha mostra o andamento (arquivos e porcentagem) e, no fim, o resultado: ✔ com
arquivos, tamanho e tempo = backup completo; ⚠ <b>incompleto</b> = algum arquivo não veio ou falta o STARTUP.cod
(veja <b>Detalhes</b>); ✖ sem conexão ou login recusado = nada foi salvo.</li>
<li><b>Cancelar</b> para no meio (o backup pela metade é apagado). O monitoramento continua durante o
backup.</li>
</ol>
<p><b>Abrir pasta</b> (ou duplo clique na linha) abre a pasta do robô; <b>Detalhes</b> mostra o último backup,
quantos backups estão guardados e o que não veio.</p>
<p>No PC (pasta padrão: <b>Backups</b> dentro da pasta <b>)html") + APP_NAME.toHtmlEscaped() + QStringLiteral(R"html(</b> em Documentos), dentro da pasta do robô:</p>
<table border='1' cellspacing='0' cellpadding='3'>
<tr><td>Solda 1\20250314_063000</td><td>backup completo dessa data e hora</td></tr>
<tr><td>Solda 1\20250314_063000_incompleto</td><td>faltou algum arquivo</td></tr>
<tr><td>Solda 1\20250314_063000.parcial</td><td>baixando agora</td></tr>
</table>
<p><span class='key'>MENU</span> → <b>Setup</b> → aba <b>Backup</b>: a pasta, quantos backups guardar por robô (os
mais antigos são apagados; 0 = todos), quantos robôs copiar ao mesmo tempo e o backup automático (diário,
semanal…): com o programa aberto ou na bandeja, ele refaz o backup de cada robô cujo último backup completo ficou
velho e avisa na bandeja quando termina.</p>

<h2><a name='varios'></a>Vários robôs</h2>
<ul>
<li>Com mais de um robô há uma aba por robô, em ordem de nome; clique numa aba ou use Ctrl+Tab /
Ctrl+Shift+Tab.</li>
<li>As abas mostram o nome inteiro; quando não cabem todas, as setas ◀ ▶ alcançam as outras, e uma seta fica
<span style='color:#b91c1c'>vermelha</span> quando um robô escondido do lado dela tem falha ou emergência.</li>
<li>Aba <span style='color:#b91c1c'>vermelha</span> com ⚠N = N falhas ativas ou uma emergência; aba cinza = sem
comunicação.</li>
<li>A tela mostra um robô por vez: cabeçalho, luz, chave, programa e alarmes são os do robô mostrado.</li>
<li>Em <span class='key'>MENU</span> → <b>Robôs</b> uma caixa de marcação escolhe se o robô tem aba; um robô
desmarcado sai das abas, mas continua monitorado (as falhas dele são gravadas, contam no título da janela e deixam
vermelho o ícone da bandeja).</li>
<li>Para poupar o FTP, os robôs que não estão na tela leem o log a cada 60 s; mesmo assim uma falha ou emergência
neles aparece em poucos segundos, porque o programa a vê pelo servidor web do robô e lê o log na hora. Avisos que
não acendem nada no TP (por exemplo "Segurança portões") podem levar até 1 minuto e meio.</li>
</ul>

<h2><a name='emergencia'></a>Luz de emergência e falhas resetadas</h2>
<p>A luz segue a emergência real do robô: acende quando o botão é apertado (depois de duas leituras seguidas, 3 a
6 s) e apaga quando ele é solto (uma leitura a cada 3 s); um pulso de poucos segundos, como o que se vê quando a
porta da célula fecha, não a acende.</p>
<p>Quando o robô volta a trabalhar depois de uma falha (drives ligados de novo, o que pede o reset no TP ou pelo
CLP), a falha sai da tela do programa e um aviso diz quantas falhas saíram da tela; elas continuam no histórico.
Uma falha já resetada fica na tela enquanto o robô está parado com os drives desligados, porque a lista de
alarmes do TP ainda não pode ser lida.</p>
<p class='note'>Quando o servidor web do robô não responde, a luz segue o log (acende com a emergência e apaga
quando o robô volta a trabalhar ou depois de 15 min, ajustável em Setup → Filtro de falhas), e as falhas saem
quando o log mostra o robô de volta em automático.</p>

<h2><a name='formato'></a>Formato TP e formato janela</h2>
<p><b>Formato TP</b> (o padrão) é a tela dentro do desenho de um TP, com luz de emergência, chave e teclas.
<b>Formato janela</b> é uma janela comum (redimensionável e maximizável), com menus e uma barra de ferramentas no
lugar das teclas, sem a luz de emergência e a chave.</p>
<p>Para trocar: o ícone <b>Janela</b> / <b>Formato TP</b> do Desktop, Ctrl+Shift+M, ou o menu <b>Exibir</b>, item
<b>Formato TP</b>. A troca é imediata, a leitura não para e o formato fica guardado.</p>
<p>Minimizar ou <b>–</b> esconde o programa na bandeja (perto do relógio) e o monitoramento continua; um clique no
ícone da bandeja abre o programa de novo, e o menu do botão direito oferece <b>Abrir</b>, <b>Pausar
monitoramento</b>, <b>Instruções de uso</b> e <b>Sair</b>. O ícone da bandeja tem uma bolinha:
<span style='color:#15803d'>verde</span> = normal, <span style='color:#b91c1c'>vermelha</span> = falha ou
emergência, cinza = sem comunicação.</p>

<h2><a name='atalhos'></a>Atalhos de teclado</h2>
<table border='1' cellspacing='0' cellpadding='3'>
<tr><th>Tecla</th><th>Função</th></tr>
<tr><td>F1 / F2 / F3</td><td>tela Programa / tela Alarmes / histórico de alarmes
(<span class='key'>HIST</span>)</td></tr>
<tr><td>F4</td><td>próximo braço (<span class='key'>ARM</span>), em robô com mais de um braço</td></tr>
<tr><td>Shift+F1</td><td>estas instruções</td></tr>
<tr><td>F5</td><td>ler agora (o programa também lê sozinho a cada intervalo)</td></tr>
<tr><td>Ctrl+Tab / Ctrl+Shift+Tab</td><td>próximo robô / robô anterior</td></tr>
<tr><td>Ctrl+Shift+M</td><td>alterna entre o Formato TP e o formato janela</td></tr>
<tr><td>Ctrl+B</td><td>backup dos robôs</td></tr>
<tr><td>Ctrl+D</td><td>tela dividida</td></tr>
<tr><td>Esc</td><td>dentro do Desktop: voltar</td></tr>
<tr><td>Ctrl+C</td><td>copiar as linhas selecionadas (tela Alarmes)</td></tr>
<tr><td colspan='2'><b>Só no formato janela</b></td></tr>
<tr><td>Esc</td><td>voltar um nível (na tela Programa ou Alarmes, abre o Desktop)</td></tr>
<tr><td>Ctrl+I</td><td>detalhes (<span class='key'>MORE</span>)</td></tr>
<tr><td>Ctrl+,</td><td>configurações</td></tr>
<tr><td>Ctrl+E</td><td>exportar o histórico (CSV, para o Excel)</td></tr>
<tr><td>Ctrl+H / Ctrl+Q</td><td>esconder na bandeja / sair</td></tr>
</table>

<h2><a name='problemas'></a>Problemas comuns</h2>
<table border='1' cellspacing='0' cellpadding='3'>
<tr><th>O que aparece</th><th>O que fazer</th></tr>
<tr><td><b>Offline</b></td><td>o PC não alcançou o robô em 3 leituras seguidas: confira o cabo, o endereço do
robô e a rede do PC (a mesma faixa de endereços privados dos robôs)</td></tr>
<tr><td><b>Login recusado</b></td><td>usuário ou senha de FTP errados: em Setup → Robô, corrija e use
<b>Testar conexão</b></td></tr>
<tr><td><b>Log não encontrado</b></td><td>o robô respondeu, mas o arquivo de log não foi achado: em Setup → Robô,
<b>Testar conexão</b> lista os arquivos da pasta de log e sugere o nome certo</td></tr>
<tr><td>Robô que não aparece na busca</td><td>confira a faixa de endereços e se o PC está na rede dos robôs; um robô
com <b>FTP não respondeu</b> pode estar com o FTP ocupado por outro programa: busque de novo mais tarde</td></tr>
<tr><td>Falha que não sai da tela</td><td>ela sai quando o robô volta a trabalhar depois do reset; com o robô
parado e os drives desligados ela fica (veja <a href='#emergencia'>Luz de emergência e falhas
resetadas</a>)</td></tr>
<tr><td>Backup incompleto</td><td><b>Detalhes</b> lista os arquivos que não vieram; com um arquivo em uso no robô
ou uma rede instável, faça o backup de novo</td></tr>
<tr><td>Backup com <b>Controlador ocupado</b></td><td>o robô limita as conexões FTP simultâneas (este programa,
outras ferramentas de backup, outro PC); o programa espera e tenta de novo algumas vezes; se persistir, feche o
outro programa e repita</td></tr>
<tr><td>Histórico no Excel</td><td>Setup → Geral → <b>Exportar histórico (CSV)</b> (ou Ctrl+E no formato
janela)</td></tr>
</table>
)html");

}  // namespace help_dialog
