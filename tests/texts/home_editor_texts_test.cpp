#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts/app_localizations.h"

// The home screen's and the cue editors' texts whose wording is fixed in all eight languages,
// byte for byte (emoji, variation selectors, arrows, full-width punctuation and line breaks
// included), plus the keys other screens ask for under a name of their own, which must keep
// the texts of the key they repeat.
namespace corvane {
namespace {

// A key with values, called with sample values, and its text in de, en, es, fr, it, ja, pt, zh.
struct ValueCase {
  const char* call;
  std::function<std::string(const AppLocalizations&)> text;
  std::array<std::string_view, kLanguageCount> expected;
};

// clang-format off
const std::vector<ValueCase> kFixedCases = {
    {"cueLabelAudio(\"<fileName>\")", [](const AppLocalizations& t) { return t.cueLabelAudio("<fileName>"); },
     {
         /* de */ "Audio | <fileName>",
         /* en */ "Audio | <fileName>",
         /* es */ "Audio | <fileName>",
         /* fr */ "Audio | <fileName>",
         /* it */ "Audio | <fileName>",
         /* ja */ "\u30aa\u30fc\u30c7\u30a3\u30aa | <fileName>",
         /* pt */ "\u00c1udio | <fileName>",
         /* zh */ "\u97f3\u9891 | <fileName>",
     }},
    {"cueLabelTrim(\"<start>\", \"<end>\")", [](const AppLocalizations& t) { return t.cueLabelTrim("<start>", "<end>"); },
     {
         /* de */ " | \u23f3\ufe0f <start> \u27a1 <end>",
         /* en */ " | \u23f3\ufe0f <start> \u27a1 <end>",
         /* es */ " | \u23f3\ufe0f <start> \u27a1 <end>",
         /* fr */ " | \u23f3\ufe0f <start> \u27a1 <end>",
         /* it */ " | \u23f3\ufe0f <start> \u27a1 <end>",
         /* ja */ " | \u23f3\ufe0f <start> \u27a1 <end>",
         /* pt */ " | \u23f3\ufe0f <start> \u27a1 <end>",
         /* zh */ " | \u23f3\ufe0f <start> \u27a1 <end>",
     }},
    {"cueLabelDelay(\"<delay>\")", [](const AppLocalizations& t) { return t.cueLabelDelay("<delay>"); },
     {
         /* de */ " | \u23f3<delay>",
         /* en */ " | \u23f3<delay>",
         /* es */ " | \u23f3<delay>",
         /* fr */ " | \u23f3<delay>",
         /* it */ " | \u23f3<delay>",
         /* ja */ " | \u23f3<delay>",
         /* pt */ " | \u23f3<delay>",
         /* zh */ " | \u23f3<delay>",
     }},
    {"cueLabelStop(\"<target>\")", [](const AppLocalizations& t) { return t.cueLabelStop("<target>"); },
     {
         /* de */ "Stop | <target>",
         /* en */ "Stop | <target>",
         /* es */ "Stop | <target>",
         /* fr */ "Stop | <target>",
         /* it */ "Stop | <target>",
         /* ja */ "Stop | <target>",
         /* pt */ "Stop | <target>",
         /* zh */ "Stop | <target>",
     }},
    {"cueLabelPause(\"<target>\")", [](const AppLocalizations& t) { return t.cueLabelPause("<target>"); },
     {
         /* de */ "Pause | <target>",
         /* en */ "Pause | <target>",
         /* es */ "Pause | <target>",
         /* fr */ "Pause | <target>",
         /* it */ "Pause | <target>",
         /* ja */ "Pause | <target>",
         /* pt */ "Pause | <target>",
         /* zh */ "Pause | <target>",
     }},
    {"cueLabelPauseTargets(1)", [](const AppLocalizations& t) { return t.cueLabelPauseTargets(1); },
     {
         /* de */ "Pause | 1 Ziele",
         /* en */ "Pause | 1 targets",
         /* es */ "Pause | 1 destinos",
         /* fr */ "Pause | 1 cibles",
         /* it */ "Pause | 1 destinazioni",
         /* ja */ "Pause | 1 \u30bf\u30fc\u30b2\u30c3\u30c8",
         /* pt */ "Pause | 1 alvos",
         /* zh */ "Pause | 1 \u4e2a\u76ee\u6807",
     }},
    {"cueLabelPauseTargets(3)", [](const AppLocalizations& t) { return t.cueLabelPauseTargets(3); },
     {
         /* de */ "Pause | 3 Ziele",
         /* en */ "Pause | 3 targets",
         /* es */ "Pause | 3 destinos",
         /* fr */ "Pause | 3 cibles",
         /* it */ "Pause | 3 destinazioni",
         /* ja */ "Pause | 3 \u30bf\u30fc\u30b2\u30c3\u30c8",
         /* pt */ "Pause | 3 alvos",
         /* zh */ "Pause | 3 \u4e2a\u76ee\u6807",
     }},
    {"cueLabelStopPlay(\"<target>\")", [](const AppLocalizations& t) { return t.cueLabelStopPlay("<target>"); },
     {
         /* de */ "Stop/Play | <target> \u27a1 N\u00e4chste",
         /* en */ "Stop/Play | <target> \u27a1 Next",
         /* es */ "Stop/Play | <target> \u27a1 Siguiente",
         /* fr */ "Stop/Play | <target> \u27a1 Suivant",
         /* it */ "Stop/Play | <target> \u27a1 Successivo",
         /* ja */ "Stop/Play | <target> \u27a1 \u6b21\u3078",
         /* pt */ "Stop/Play | <target> \u27a1 Pr\u00f3xima",
         /* zh */ "Stop/Play | <target> \u27a1 \u4e0b\u4e00\u4e2a",
     }},
    {"cueLabelStopPlayTargets(1)", [](const AppLocalizations& t) { return t.cueLabelStopPlayTargets(1); },
     {
         /* de */ "Stop/Play | 1 Ziele \u27a1 N\u00e4chste",
         /* en */ "Stop/Play | 1 targets \u27a1 Next",
         /* es */ "Stop/Play | 1 destinos \u27a1 Siguiente",
         /* fr */ "Stop/Play | 1 cibles \u27a1 Suivant",
         /* it */ "Stop/Play | 1 destinazioni \u27a1 Successivo",
         /* ja */ "Stop/Play | 1 \u30bf\u30fc\u30b2\u30c3\u30c8 \u27a1 \u6b21\u3078",
         /* pt */ "Stop/Play | 1 alvos \u27a1 Pr\u00f3xima",
         /* zh */ "Stop/Play | 1 \u4e2a\u76ee\u6807 \u27a1 \u4e0b\u4e00\u4e2a",
     }},
    {"cueLabelStopPlayTargets(3)", [](const AppLocalizations& t) { return t.cueLabelStopPlayTargets(3); },
     {
         /* de */ "Stop/Play | 3 Ziele \u27a1 N\u00e4chste",
         /* en */ "Stop/Play | 3 targets \u27a1 Next",
         /* es */ "Stop/Play | 3 destinos \u27a1 Siguiente",
         /* fr */ "Stop/Play | 3 cibles \u27a1 Suivant",
         /* it */ "Stop/Play | 3 destinazioni \u27a1 Successivo",
         /* ja */ "Stop/Play | 3 \u30bf\u30fc\u30b2\u30c3\u30c8 \u27a1 \u6b21\u3078",
         /* pt */ "Stop/Play | 3 alvos \u27a1 Pr\u00f3xima",
         /* zh */ "Stop/Play | 3 \u4e2a\u76ee\u6807 \u27a1 \u4e0b\u4e00\u4e2a",
     }},
    {"cueLabelFade(\"2.5\")", [](const AppLocalizations& t) { return t.cueLabelFade("2.5"); },
     {
         /* de */ " | Fade 2.5s",
         /* en */ " | Fade 2.5s",
         /* es */ " | Fade 2.5s",
         /* fr */ " | Fondu 2.5s",
         /* it */ " | Dissolvenza 2.5s",
         /* ja */ " | \u30d5\u30a7\u30fc\u30c9 2.5s",
         /* pt */ " | Fade 2.5s",
         /* zh */ " | \u6de1\u5165\u6de1\u51fa 2.5s",
     }},
    {"cueLabelWait(\"<duration>\")", [](const AppLocalizations& t) { return t.cueLabelWait("<duration>"); },
     {
         /* de */ "Warten | <duration>",
         /* en */ "Wait | <duration>",
         /* es */ "Espera | <duration>",
         /* fr */ "Attente | <duration>",
         /* it */ "Attesa | <duration>",
         /* ja */ "\u5f85\u6a5f | <duration>",
         /* pt */ "Espera | <duration>",
         /* zh */ "\u7b49\u5f85 | <duration>",
     }},
    {"cueLabelGoTo(\"<target>\")", [](const AppLocalizations& t) { return t.cueLabelGoTo("<target>"); },
     {
         /* de */ "Gehe zu | Ziel: <target>",
         /* en */ "Go To | Target: <target>",
         /* es */ "Ir A | Destino: <target>",
         /* fr */ "Aller \u00e0 | Cible : <target>",
         /* it */ "Vai a | Destinazione: <target>",
         /* ja */ "\u79fb\u52d5 | \u30bf\u30fc\u30b2\u30c3\u30c8\uff1a<target>",
         /* pt */ "Ir Para | Alvo: <target>",
         /* zh */ "\u8df3\u8f6c | \u76ee\u6807\uff1a<target>",
     }},
    {"cueLabelMasterFader(0, \"0.0\")", [](const AppLocalizations& t) { return t.cueLabelMasterFader(0, "0.0"); },
     {
         /* de */ "Master-Fader: 0% (Fade 0.0s)",
         /* en */ "Master Fader: 0% (fade 0.0s)",
         /* es */ "Master Fader: 0% (fade 0.0s)",
         /* fr */ "Master Fader : 0% (fondu 0.0s)",
         /* it */ "Master Fader: 0% (dissolvenza 0.0s)",
         /* ja */ "\u30de\u30b9\u30bf\u30fc\u30d5\u30a7\u30fc\u30c0\u30fc\uff1a0%\uff08\u30d5\u30a7\u30fc\u30c9 0.0s\uff09",
         /* pt */ "Master Fader: 0% (fade 0.0s)",
         /* zh */ "\u4e3b\u63a8\u5b50\uff1a0%\uff08\u6de1\u51fa 0.0s\uff09",
     }},
    {"cueLabelMasterFader(80, \"0.0\")", [](const AppLocalizations& t) { return t.cueLabelMasterFader(80, "0.0"); },
     {
         /* de */ "Master-Fader: 80% (Fade 0.0s)",
         /* en */ "Master Fader: 80% (fade 0.0s)",
         /* es */ "Master Fader: 80% (fade 0.0s)",
         /* fr */ "Master Fader : 80% (fondu 0.0s)",
         /* it */ "Master Fader: 80% (dissolvenza 0.0s)",
         /* ja */ "\u30de\u30b9\u30bf\u30fc\u30d5\u30a7\u30fc\u30c0\u30fc\uff1a80%\uff08\u30d5\u30a7\u30fc\u30c9 0.0s\uff09",
         /* pt */ "Master Fader: 80% (fade 0.0s)",
         /* zh */ "\u4e3b\u63a8\u5b50\uff1a80%\uff08\u6de1\u51fa 0.0s\uff09",
     }},
    {"cueLabelTurnPage(\"<playlist>\")", [](const AppLocalizations& t) { return t.cueLabelTurnPage("<playlist>"); },
     {
         /* de */ "Seite umbl\u00e4ttern \u2192 <playlist>",
         /* en */ "Turn Page \u2192 <playlist>",
         /* es */ "Cambiar P\u00e1gina \u2192 <playlist>",
         /* fr */ "Tourner la page \u2192 <playlist>",
         /* it */ "Gira Pagina \u2192 <playlist>",
         /* ja */ "\u30da\u30fc\u30b8\u3081\u304f\u308a \u2192 <playlist>",
         /* pt */ "Virar P\u00e1gina \u2192 <playlist>",
         /* zh */ "\u7ffb\u9875 \u2192 <playlist>",
     }},
    {"newTurnPageCueTitle(\"<playlist>\")", [](const AppLocalizations& t) { return t.newTurnPageCueTitle("<playlist>"); },
     {
         /* de */ "Seite umbl\u00e4ttern \u2192 <playlist>",
         /* en */ "Turn Page \u2192 <playlist>",
         /* es */ "Cambiar P\u00e1gina \u2192 <playlist>",
         /* fr */ "Tourner la page \u2192 <playlist>",
         /* it */ "Gira Pagina \u2192 <playlist>",
         /* ja */ "\u30da\u30fc\u30b8\u3081\u304f\u308a \u2192 <playlist>",
         /* pt */ "Virar P\u00e1gina \u2192 <playlist>",
         /* zh */ "\u7ffb\u9875 \u2192 <playlist>",
     }},
    {"goIgnoredMustFinish(\"<cue>\")", [](const AppLocalizations& t) { return t.goIgnoredMustFinish("<cue>"); },
     {
         /* de */ "GO ignoriert: <cue> muss enden. STOP bleibt verf\u00fcgbar.",
         /* en */ "GO ignored: <cue> must finish. STOP remains available.",
         /* es */ "GO ignorado: <cue> debe terminar. STOP sigue disponible.",
         /* fr */ "GO ignor\u00e9 : <cue> doit terminer. STOP reste disponible.",
         /* it */ "GO ignorato: <cue> deve finire. STOP rimane disponibile.",
         /* ja */ "GO\u306f\u7121\u8996\u3055\u308c\u307e\u3057\u305f\uff1a<cue>\u306e\u7d42\u4e86\u3092\u5f85\u3061\u307e\u3059\u3002STOP\u306f\u4f7f\u7528\u3067\u304d\u307e\u3059\u3002",
         /* pt */ "GO ignorado: <cue> precisa terminar. STOP continua dispon\u00edvel.",
         /* zh */ "\u5df2\u5ffd\u7565GO\uff1a\u7b49\u5f85<cue>\u7ed3\u675f\u3002STOP\u4ecd\u53ef\u7528\u3002",
     }},
    {"triggered(\"<label>\")", [](const AppLocalizations& t) { return t.triggered("<label>"); },
     {
         /* de */ "<label> (ausgel\u00f6st)",
         /* en */ "<label> (triggered)",
         /* es */ "<label> (accionado)",
         /* fr */ "<label> (d\u00e9clench\u00e9)",
         /* it */ "<label> (attivato)",
         /* ja */ "<label>\uff08\u30c8\u30ea\u30ac\u30fc\u6e08\u307f\uff09",
         /* pt */ "<label> (acionado)",
         /* zh */ "<label>\uff08\u5df2\u89e6\u53d1\uff09",
     }},
    {"triggeredAfterDelay(\"<label>\")", [](const AppLocalizations& t) { return t.triggeredAfterDelay("<label>"); },
     {
         /* de */ "<label> (nach Verz\u00f6gerung ausgel\u00f6st)",
         /* en */ "<label> (triggered after delay)",
         /* es */ "<label> (accionado tras delay)",
         /* fr */ "<label> (d\u00e9clench\u00e9 apr\u00e8s d\u00e9lai)",
         /* it */ "<label> (attivato dopo ritardo)",
         /* ja */ "<label>\uff08\u30c7\u30a3\u30ec\u30a4\u5f8c\u306b\u30c8\u30ea\u30ac\u30fc\uff09",
         /* pt */ "<label> (acionado ap\u00f3s delay)",
         /* zh */ "<label>\uff08\u5ef6\u8fdf\u540e\u89e6\u53d1\uff09",
     }},
    {"errorExecuting(\"<error>\")", [](const AppLocalizations& t) { return t.errorExecuting("<error>"); },
     {
         /* de */ "Fehler bei der Ausf\u00fchrung: <error>",
         /* en */ "Error executing: <error>",
         /* es */ "Error al ejecutar: <error>",
         /* fr */ "Erreur d'ex\u00e9cution : <error>",
         /* it */ "Errore durante l'esecuzione: <error>",
         /* ja */ "\u5b9f\u884c\u30a8\u30e9\u30fc: <error>",
         /* pt */ "Erro ao executar: <error>",
         /* zh */ "\u6267\u884c\u9519\u8bef\uff1a<error>",
     }},
    {"error(\"<message>\")", [](const AppLocalizations& t) { return t.error("<message>"); },
     {
         /* de */ "Fehler: <message>",
         /* en */ "Error: <message>",
         /* es */ "Error: <message>",
         /* fr */ "Erreur : <message>",
         /* it */ "Errore: <message>",
         /* ja */ "\u30a8\u30e9\u30fc: <message>",
         /* pt */ "Erro: <message>",
         /* zh */ "\u9519\u8bef\uff1a<message>",
     }},
    {"errorSelectingFile(\"<error>\")", [](const AppLocalizations& t) { return t.errorSelectingFile("<error>"); },
     {
         /* de */ "Fehler bei der Dateiauswahl: <error>",
         /* en */ "Error selecting file: <error>",
         /* es */ "Error al seleccionar archivo: <error>",
         /* fr */ "Erreur lors de la s\u00e9lection du fichier : <error>",
         /* it */ "Errore nella selezione del file: <error>",
         /* ja */ "\u30d5\u30a1\u30a4\u30eb\u9078\u629e\u30a8\u30e9\u30fc: <error>",
         /* pt */ "Erro ao selecionar arquivo: <error>",
         /* zh */ "\u9009\u62e9\u6587\u4ef6\u9519\u8bef\uff1a<error>",
     }},
    {"positioned(\"<title>\")", [](const AppLocalizations& t) { return t.positioned("<title>"); },
     {
         /* de */ "Positioniert: <title>",
         /* en */ "Positioned: <title>",
         /* es */ "Posicionado: <title>",
         /* fr */ "Positionn\u00e9 : <title>",
         /* it */ "Posizionato: <title>",
         /* ja */ "\u4f4d\u7f6e: <title>",
         /* pt */ "Posicionado: <title>",
         /* zh */ "\u5df2\u5b9a\u4f4d\uff1a<title>",
     }},
    {"positionedAt(\"<title>\")", [](const AppLocalizations& t) { return t.positionedAt("<title>"); },
     {
         /* de */ "Positioniert bei: <title>",
         /* en */ "Positioned at: <title>",
         /* es */ "Posicionado en: <title>",
         /* fr */ "Positionn\u00e9 sur : <title>",
         /* it */ "Posizionato su: <title>",
         /* ja */ "\u4f4d\u7f6e: <title>",
         /* pt */ "Posicionado em: <title>",
         /* zh */ "\u5b9a\u4f4d\u5230\uff1a<title>",
     }},
    {"modeActive(\"<mode>\")", [](const AppLocalizations& t) { return t.modeActive("<mode>"); },
     {
         /* de */ "<mode> aktiv",
         /* en */ "<mode> active",
         /* es */ "<mode> activo",
         /* fr */ "<mode> actif",
         /* it */ "<mode> attivo",
         /* ja */ "<mode> \u6709\u52b9",
         /* pt */ "<mode> ativo",
         /* zh */ "<mode> \u5df2\u6fc0\u6d3b",
     }},
    {"removeCueMessage(\"<title>\")", [](const AppLocalizations& t) { return t.removeCueMessage("<title>"); },
     {
         /* de */ "\"<title>\" entfernen?\nDiese Aktion kann nicht r\u00fcckg\u00e4ngig gemacht werden.",
         /* en */ "Remove \"<title>\"?\nThis action cannot be undone.",
         /* es */ "\u00bfEliminar \"<title>\"?\nEsta acci\u00f3n no se puede deshacer.",
         /* fr */ "Retirer \"<title>\" ?\nCette action est irr\u00e9versible.",
         /* it */ "Rimuovere \"<title>\"?\nQuesta azione \u00e8 irreversibile.",
         /* ja */ "\u300c<title>\u300d\u3092\u524a\u9664\u3057\u307e\u3059\u304b\uff1f\n\u3053\u306e\u64cd\u4f5c\u306f\u5143\u306b\u623b\u305b\u307e\u305b\u3093\u3002",
         /* pt */ "Remover \"<title>\"?\nEsta a\u00e7\u00e3o n\u00e3o pode ser desfeita.",
         /* zh */ "\u79fb\u9664\u300c<title>\u300d\uff1f\n\u6b64\u64cd\u4f5c\u65e0\u6cd5\u64a4\u9500\u3002",
     }},
    {"importErrorEditor(\"<error>\")", [](const AppLocalizations& t) { return t.importErrorEditor("<error>"); },
     {
         /* de */ "Importfehler: <error>",
         /* en */ "Import error: <error>",
         /* es */ "Error al importar: <error>",
         /* fr */ "Erreur d\u2019importation : <error>",
         /* it */ "Errore di importazione: <error>",
         /* ja */ "\u30a4\u30f3\u30dd\u30fc\u30c8\u30a8\u30e9\u30fc\uff1a<error>",
         /* pt */ "Erro ao importar: <error>",
         /* zh */ "\u5bfc\u5165\u9519\u8bef\uff1a<error>",
     }},
    {"cellsSelected(1)", [](const AppLocalizations& t) { return t.cellsSelected(1); },
     {
         /* de */ "1 Cue(s) ausgew\u00e4hlt",
         /* en */ "1 cell(s) selected",
         /* es */ "1 se\u00f1al(es) seleccionada(s)",
         /* fr */ "1 cue(s) s\u00e9lectionn\u00e9(s)",
         /* it */ "1 cue selezionato/i",
         /* ja */ "1\u500b\u306e\u30bb\u30eb\u3092\u9078\u629e\u4e2d",
         /* pt */ "1 c\u00e9lula(s) selecionada(s)",
         /* zh */ "\u5df2\u9009\u62e9 1 \u4e2a\u63d0\u793a",
     }},
    {"cellsSelected(3)", [](const AppLocalizations& t) { return t.cellsSelected(3); },
     {
         /* de */ "3 Cue(s) ausgew\u00e4hlt",
         /* en */ "3 cell(s) selected",
         /* es */ "3 se\u00f1al(es) seleccionada(s)",
         /* fr */ "3 cue(s) s\u00e9lectionn\u00e9(s)",
         /* it */ "3 cue selezionato/i",
         /* ja */ "3\u500b\u306e\u30bb\u30eb\u3092\u9078\u629e\u4e2d",
         /* pt */ "3 c\u00e9lula(s) selecionada(s)",
         /* zh */ "\u5df2\u9009\u62e9 3 \u4e2a\u63d0\u793a",
     }},
    {"fadeSEditor(\"2.5\")", [](const AppLocalizations& t) { return t.fadeSEditor("2.5"); },
     {
         /* de */ "Fade 2.5s",
         /* en */ "Fade 2.5s",
         /* es */ "Fade 2.5s",
         /* fr */ "Fondu 2.5s",
         /* it */ "Dissolvenza 2.5s",
         /* ja */ "\u30d5\u30a7\u30fc\u30c9 2.5s",
         /* pt */ "Fade 2.5s",
         /* zh */ "\u6de1\u5165\u6de1\u51fa 2.5s",
     }},
    {"masterLevel(0)", [](const AppLocalizations& t) { return t.masterLevel(0); },
     {
         /* de */ "Master-Pegel: 0%",
         /* en */ "Master Level: 0%",
         /* es */ "Nivel Master: 0%",
         /* fr */ "Niveau Master : 0%",
         /* it */ "Livello Master: 0%",
         /* ja */ "\u30de\u30b9\u30bf\u30fc\u30ec\u30d9\u30eb: 0%",
         /* pt */ "N\u00edvel Master: 0%",
         /* zh */ "\u4e3b\u97f3\u91cf\u7ea7\u522b\uff1a0%",
     }},
    {"masterLevel(80)", [](const AppLocalizations& t) { return t.masterLevel(80); },
     {
         /* de */ "Master-Pegel: 80%",
         /* en */ "Master Level: 80%",
         /* es */ "Nivel Master: 80%",
         /* fr */ "Niveau Master : 80%",
         /* it */ "Livello Master: 80%",
         /* ja */ "\u30de\u30b9\u30bf\u30fc\u30ec\u30d9\u30eb: 80%",
         /* pt */ "N\u00edvel Master: 80%",
         /* zh */ "\u4e3b\u97f3\u91cf\u7ea7\u522b\uff1a80%",
     }},
    {"fadeTimeS(\"2.5\")", [](const AppLocalizations& t) { return t.fadeTimeS("2.5"); },
     {
         /* de */ "Fade-Zeit: 2.5s",
         /* en */ "Fade Time: 2.5s",
         /* es */ "Tiempo de Fade: 2.5s",
         /* fr */ "Temps de Fondu : 2.5s",
         /* it */ "Tempo di Fade: 2.5s",
         /* ja */ "\u30d5\u30a7\u30fc\u30c9\u6642\u9593: 2.5\u79d2",
         /* pt */ "Tempo de Fade: 2.5s",
         /* zh */ "\u6de1\u53d8\u65f6\u95f4\uff1a2.5\u79d2",
     }},
};
// clang-format on

std::vector<std::unique_ptr<AppLocalizations>> everyLanguage() {
  std::vector<std::unique_ptr<AppLocalizations>> out;
  for (std::size_t i = 0; i < kLanguageCount; ++i) out.push_back(AppLocalizations::forLanguage(static_cast<Language>(i)));
  return out;
}

TEST(HomeAndEditorTexts, KeysWithValuesGiveTheirExactTextInEveryLanguage) {
  const auto languages = everyLanguage();
  for (const auto& c : kFixedCases) {
    for (std::size_t i = 0; i < kLanguageCount; ++i) {
      SCOPED_TRACE(std::string(c.call) + " in " + std::string(languages[i]->localeTag()));
      EXPECT_EQ(c.text(*languages[i]), c.expected[i]);
    }
  }
}

TEST(HomeAndEditorTexts, FixedWordingThatDoesNotDependOnTheLanguage) {
  for (const auto& t : everyLanguage()) {
    SCOPED_TRACE(std::string(t->localeTag()));
    EXPECT_EQ(t->masterFader(), "Master Fader");
    EXPECT_EQ(t->cues(), "Cues");
    // Japanese names the same place for both; every other language keeps them apart.
    if (t->language() == Language::ja) {
      EXPECT_EQ(t->positioned("x"), t->positionedAt("x"));
    } else {
      EXPECT_NE(t->positioned("x"), t->positionedAt("x"));
    }
    // An engine error without a text still shows the prefix alone.
    const std::string withMessage = t->error("<m>");
    EXPECT_EQ(t->error(""), withMessage.substr(0, withMessage.size() - 3));
  }
}

using Plain = std::string (AppLocalizations::*)() const;

// Keys that other screens ask for under their own names repeat another key's texts.
TEST(HomeAndEditorTexts, RepeatedKeysKeepTheTextsOfTheKeyTheyRepeat) {
  struct Pair {
    const char* name;
    Plain key;
    Plain source;
  };
  const std::vector<Pair> pairs = {
      {"stopImport", &AppLocalizations::stopImport, &AppLocalizations::stopAddMenu},
      {"files", &AppLocalizations::files, &AppLocalizations::filesEditor},
      {"help", &AppLocalizations::help, &AppLocalizations::helpHeader},
      {"helpAddMenu", &AppLocalizations::helpAddMenu, &AppLocalizations::helpEditor},
      {"firstGoPausesTarget", &AppLocalizations::firstGoPausesTarget, &AppLocalizations::pauseGoHelp},
      {"threeTimesPlaysThree", &AppLocalizations::threeTimesPlaysThree, &AppLocalizations::loopCountHelp},
      {"close", &AppLocalizations::close, &AppLocalizations::closeHome},
      {"volumeAudioEditor", &AppLocalizations::volumeAudioEditor, &AppLocalizations::volumeSection},
      {"actDividerAddMenu", &AppLocalizations::actDividerAddMenu, &AppLocalizations::actDividerEditor},
  };
  for (const auto& t : everyLanguage()) {
    for (const auto& p : pairs) {
      SCOPED_TRACE(std::string(p.name) + " in " + std::string(t->localeTag()));
      EXPECT_EQ(((*t).*p.key)(), ((*t).*p.source)());
    }
    EXPECT_EQ(t->fade("1.5"), t->fadeSEditor("1.5"));
    EXPECT_EQ(t->fadeTime("1.5"), t->fadeTimeS("1.5"));
    EXPECT_EQ(t->newTurnPageCueTitle("<p>"), t->cueLabelTurnPage("<p>"));
  }
}

TEST(HomeAndEditorTexts, LookalikeKeysDifferOnlyWhereTheyShould) {
  for (const auto& t : everyLanguage()) {
    SCOPED_TRACE(std::string(t->localeTag()));
    const bool french = t->language() == Language::fr;
    const bool spanish = t->language() == Language::es;
    // Import errors: the editor's French text takes the typographic apostrophe, the other one
    // the straight one; every other language reads the same.
    EXPECT_EQ(t->importError("e") == t->importErrorEditor("e"), !french);
    EXPECT_EQ(t->repeatAudioAddMenu() == t->repeatAudioImport(), !spanish);
  }
  EXPECT_EQ(AppLocalizationsFr().importErrorEditor("e"), "Erreur d\u2019importation : e");
  EXPECT_EQ(AppLocalizationsFr().importError("e"), "Erreur d'importation : e");
  EXPECT_EQ(AppLocalizationsEs().repeatAudioImport(), "Repetir audio");
}

}  // namespace
}  // namespace corvane
