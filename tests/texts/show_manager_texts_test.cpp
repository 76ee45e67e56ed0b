/*
 * Checks the wording of a set of AppLocalizations texts with GoogleTest, working from constant
 * tables. Entries that take arguments pair a call on a language object with one expected string
 * per language, and expectEveryLanguage compares them exactly. Entries without arguments carry
 * only their English text, and expectPlainRows compares that exactly while checking the other
 * languages for presence, line breaks and the product name. Both helpers get their language
 * objects from everyLanguage, whose order has to agree with the order of the expected strings. Two
 * further tests pin labels shared by the languages and the handling of unusual arguments.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts/app_localizations.h"
#include "tests/texts/plain_text_rows.h"

// The show manager's texts and those of imports and exports. Texts that are fixed in every
// language are compared byte for byte; the others must at least exist everywhere with the
// same shape as the English text.
namespace corvane {
namespace {

// A key with values, called with sample values, and its text in de, en, es, fr, it, ja, pt, zh.
struct ValueCase {
  // Written by hand and used only as the trace label in expectEveryLanguage, so nothing ties it to
  // the call made in text. When an entry is copied to try another count, change both: the entries
  // for playlistCount(1) and playlistCount(3) would otherwise report failures under the same
  // label. It is a plain pointer, which works because each entry gives a string literal that lives
  // for the whole run.
  const char* call;
  // Takes the language as a parameter instead of capturing one, so a single entry serves every
  // language object. Sample strings sit in angle brackets and turn up unchanged in the expected
  // texts, which checks the position of the value and the quotes around it. Calls with several
  // values use distinct ones where a swap should show: actMovedTo gets an act marker and a show
  // marker, and pleckImportSummary gets 12, 0, 9, 2 and 1.
  std::function<std::string(const AppLocalizations&)> text;
  // Position decides the language: index l is compared with languages[l], so the strings must
  // follow the numeric order of the Language enum, and the de, en, es labels are comments the
  // compiler ignores. A missing last string leaves an empty view, which then fails against real
  // text, while one string too many does not compile. Long texts are adjacent literals joined by
  // the compiler, so a piece ending in \n followed by one starting with \n makes a blank line.
  std::array<std::string_view, kLanguageCount> expected;
};

// clang-format off
const std::vector<ValueCase> kShowManagerCases = {
    {"playlistCount(1)", [](const AppLocalizations& t) { return t.playlistCount(1); },
     {
         /* de */ "1 Playlist(s)",
         /* en */ "1 playlist(s)",
         /* es */ "1 playlist(s)",
         /* fr */ "1 playlist(s)",
         /* it */ "1 playlist",
         /* ja */ "1\u4ef6\u306e\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8",
         /* pt */ "1 playlist(s)",
         /* zh */ "1 \u4e2a\u64ad\u653e\u5217\u8868",
     }},
    {"playlistCount(3)", [](const AppLocalizations& t) { return t.playlistCount(3); },
     {
         /* de */ "3 Playlist(s)",
         /* en */ "3 playlist(s)",
         /* es */ "3 playlist(s)",
         /* fr */ "3 playlist(s)",
         /* it */ "3 playlist",
         /* ja */ "3\u4ef6\u306e\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8",
         /* pt */ "3 playlist(s)",
         /* zh */ "3 \u4e2a\u64ad\u653e\u5217\u8868",
     }},
    {"noAct(\"<acts>\")", [](const AppLocalizations& t) { return t.noAct("<acts>"); },
     {
         /* de */ "<acts> + ohne Akt",
         /* en */ "<acts> + no act",
         /* es */ "<acts> + sin acto",
         /* fr */ "<acts> + sans acte",
         /* it */ "<acts> + senza atto",
         /* ja */ "<acts> + \u5e55\u306a\u3057",
         /* pt */ "<acts> + sem ato",
         /* zh */ "<acts> + \u65e0\u5e55\u5f52\u5c5e",
     }},
    {"showRenamedTo(\"<name>\")", [](const AppLocalizations& t) { return t.showRenamedTo("<name>"); },
     {
         /* de */ "Show umbenannt in \"<name>\"",
         /* en */ "Show renamed to \"<name>\"",
         /* es */ "Show renombrado a \"<name>\"",
         /* fr */ "Show renomm\u00e9 \u00ab <name> \u00bb",
         /* it */ "Show rinominato in \"<name>\"",
         /* ja */ "\u30b7\u30e7\u30fc\u540d\u3092\u300c<name>\u300d\u306b\u5909\u66f4\u3057\u307e\u3057\u305f",
         /* pt */ "Show renomeado para \"<name>\"",
         /* zh */ "\u6f14\u51fa\u5df2\u91cd\u547d\u540d\u4e3a\u201c<name>\u201d",
     }},
    {"resetShowConfirm(\"<show>\")", [](const AppLocalizations& t) { return t.resetShowConfirm("<show>"); },
     {
         /* de */ "\"<show>\" leeren und zu einer leeren Playlist zur\u00fcckkehren?\n"
                 "\nAlle Akte und Zellen dieser Show werden entfernt.",
         /* en */ "Clear \"<show>\" and go back to a blank playlist?\n"
                 "\nAll acts and cells in this show will be removed.",
         /* es */ "\u00bfLimpiar \"<show>\" y volver a una playlist en blanco?\n"
                 "\nSe eliminar\u00e1n todos los actos y celdas de este show.",
         /* fr */ "Effacer \u00ab <show> \u00bb et revenir \u00e0 une playlist vierge ?\n"
                 "\nTous les actes et cellules de ce show seront supprim\u00e9s.",
         /* it */ "Cancellare \"<show>\" e tornare a una playlist vuota?\n"
                 "\nTutti gli atti e le celle di questo show verranno rimossi.",
         /* ja */ "\u300c<show>\u300d\u3092\u30af\u30ea\u30a2\u3057\u3066\u7a7a\u306e\u30d7\u30ec\u30a4\u30ea"
                 "\u30b9\u30c8\u306b\u623b\u3057\u307e\u3059\u304b\uff1f\n"
                 "\n\u3053\u306e\u30b7\u30e7\u30fc\u306e\u3059\u3079\u3066\u306e\u5e55\u3068\u30bb\u30eb\u304c"
                 "\u524a\u9664\u3055\u308c\u307e\u3059\u3002",
         /* pt */ "Limpar \"<show>\" e voltar para uma playlist em branco?\n"
                 "\nTodos os atos e c\u00e9lulas deste show ser\u00e3o removidos.",
         /* zh */ "\u6e05\u9664\u201c<show>\u201d\u5e76\u6062\u590d\u4e3a\u7a7a\u767d\u64ad\u653e\u5217\u8868"
                 "\u5417\uff1f\n\n\u6b64\u6f14\u51fa\u7684\u6240\u6709\u5e55\u548c\u5355\u5143\u683c\u90fd"
                 "\u5c06\u88ab\u79fb\u9664\u3002",
     }},
    {"deleteShowConfirm(\"<show>\", 1)", [](const AppLocalizations& t) { return t.deleteShowConfirm("<show>", 1); },
     {
         /* de */ "\"<show>\" und alle 1 Akt(e) l\u00f6schen?\nDiese Aktion kann nicht r\u00fcckg\u00e4ngig "
                 "gemacht werden.",
         /* en */ "Delete \"<show>\" and all its 1 act(s)?\nThis action cannot be undone.",
         /* es */ "\u00bfEliminar \"<show>\" y todos sus 1 acto(s)?\n"
                 "Esta acci\u00f3n no se puede deshacer.",
         /* fr */ "Supprimer \u00ab <show> \u00bb et ses 1 acte(s) ?\n"
                 "Cette action est irr\u00e9versible.",
         /* it */ "Eliminare \"<show>\" e tutti i suoi 1 atto/i?\n"
                 "Questa azione non pu\u00f2 essere annullata.",
         /* ja */ "\u300c<show>\u300d\u3068\u305d\u306e1\u4ef6\u306e\u5e55\u3092\u3059\u3079\u3066\u524a\u9664"
                 "\u3057\u307e\u3059\u304b\uff1f\n\u3053\u306e\u64cd\u4f5c\u306f\u5143\u306b\u623b\u305b\u307e"
                 "\u305b\u3093\u3002",
         /* pt */ "Excluir \"<show>\" e todos os seus 1 ato(s)?\nEsta a\u00e7\u00e3o n\u00e3o pode ser desfeita.",
         /* zh */ "\u5220\u9664\u201c<show>\u201d\u53ca\u5176\u5168\u90e8 1 \u4e2a\u5e55\u5417\uff1f\n"
                 "\u6b64\u64cd\u4f5c\u65e0\u6cd5\u64a4\u9500\u3002",
     }},
    {"deleteShowConfirm(\"<show>\", 3)", [](const AppLocalizations& t) { return t.deleteShowConfirm("<show>", 3); },
     {
         /* de */ "\"<show>\" und alle 3 Akt(e) l\u00f6schen?\nDiese Aktion kann nicht r\u00fcckg\u00e4ngig "
                 "gemacht werden.",
         /* en */ "Delete \"<show>\" and all its 3 act(s)?\nThis action cannot be undone.",
         /* es */ "\u00bfEliminar \"<show>\" y todos sus 3 acto(s)?\n"
                 "Esta acci\u00f3n no se puede deshacer.",
         /* fr */ "Supprimer \u00ab <show> \u00bb et ses 3 acte(s) ?\n"
                 "Cette action est irr\u00e9versible.",
         /* it */ "Eliminare \"<show>\" e tutti i suoi 3 atto/i?\n"
                 "Questa azione non pu\u00f2 essere annullata.",
         /* ja */ "\u300c<show>\u300d\u3068\u305d\u306e3\u4ef6\u306e\u5e55\u3092\u3059\u3079\u3066\u524a\u9664"
                 "\u3057\u307e\u3059\u304b\uff1f\n\u3053\u306e\u64cd\u4f5c\u306f\u5143\u306b\u623b\u305b\u307e"
                 "\u305b\u3093\u3002",
         /* pt */ "Excluir \"<show>\" e todos os seus 3 ato(s)?\nEsta a\u00e7\u00e3o n\u00e3o pode ser desfeita.",
         /* zh */ "\u5220\u9664\u201c<show>\u201d\u53ca\u5176\u5168\u90e8 3 \u4e2a\u5e55\u5417\uff1f\n"
                 "\u6b64\u64cd\u4f5c\u65e0\u6cd5\u64a4\u9500\u3002",
     }},
    {"errorDeleting(\"<error>\")", [](const AppLocalizations& t) { return t.errorDeleting("<error>"); },
     {
         /* de */ "Fehler beim L\u00f6schen: <error>",
         /* en */ "Error deleting: <error>",
         /* es */ "Error al eliminar: <error>",
         /* fr */ "Erreur lors de la suppression : <error>",
         /* it */ "Errore durante l'eliminazione: <error>",
         /* ja */ "\u524a\u9664\u30a8\u30e9\u30fc: <error>",
         /* pt */ "Erro ao excluir: <error>",
         /* zh */ "\u5220\u9664\u9519\u8bef\uff1a<error>",
     }},
    {"copyManager(\"<name>\")", [](const AppLocalizations& t) { return t.copyManager("<name>"); },
     {
         /* de */ "<name> (Kopie)",
         /* en */ "<name> (Copy)",
         /* es */ "<name> (Copia)",
         /* fr */ "<name> (Copie)",
         /* it */ "<name> (Copia)",
         /* ja */ "<name>\uff08\u30b3\u30d4\u30fc\uff09",
         /* pt */ "<name> (C\u00f3pia)",
         /* zh */ "<name>\uff08\u526f\u672c\uff09",
     }},
    {"duplicated(\"<name>\")", [](const AppLocalizations& t) { return t.duplicated("<name>"); },
     {
         /* de */ "Dupliziert: <name>",
         /* en */ "Duplicated: <name>",
         /* es */ "Duplicada: <name>",
         /* fr */ "Dupliqu\u00e9e : <name>",
         /* it */ "Duplicata: <name>",
         /* ja */ "\u8907\u88fd\u3057\u307e\u3057\u305f: <name>",
         /* pt */ "Duplicada: <name>",
         /* zh */ "\u5df2\u590d\u5236\uff1a<name>",
     }},
    {"showMigrationConfirm(1)", [](const AppLocalizations& t) { return t.showMigrationConfirm(1); },
     {
         /* de */ "M\u00f6chten Sie diese alte Show auf die neue \"Einheitliche Architektur\" aktualisieren?\n"
                 "\nDie 1 Playlists dieser Show werden zu EINER einzigen Playlist zusammengef\u00fchrt und "
                 "automatisch anhand der Akt-Trenner aufgeteilt.\n"
                 "\nAlle Audiodateien der alten Playlists werden sicher in die neue Hauptplaylist kopiert.\n"
                 "\nDieser Vorgang kann nicht r\u00fcckg\u00e4ngig gemacht werden: Die urspr\u00fcnglichen "
                 "losen Playlists sind danach in der Oberfl\u00e4che nicht mehr sichtbar, sie werden "
                 "\u00fcbernommen.",
         /* en */ "Do you want to update this old show to the new \"Unified Architecture\"?\n"
                 "\nThe 1 playlists in this show will be consolidated into ONE single playlist, automatically "
                 "split using Act dividers.\n\nAll audio files from the old playlists will be safely copied to "
                 "the new main playlist.\n\nThis operation cannot be undone, so the original loose playlists "
                 "will no longer be visible in the UI \u2014 they will be absorbed.",
         /* es */ "\u00bfDeseas actualizar este show antiguo a la nueva \"Arquitectura Unificada\"?\n"
                 "\nLas 1 playlists de este show se consolidar\u00e1n en UNA sola playlist, divididas "
                 "autom\u00e1ticamente usando los separadores de Acto.\n"
                 "\nTodos los archivos de audio de las playlists antiguas se copiar\u00e1n de forma segura a "
                 "la nueva playlist principal.\n\nEsta operaci\u00f3n no se puede deshacer, por lo que las "
                 "playlists originales sueltas ya no ser\u00e1n visibles en la interfaz \u2014 ser\u00e1n "
                 "absorbidas.",
         /* fr */ "Voulez-vous mettre \u00e0 jour cet ancien show vers la nouvelle \u00ab Architecture "
                 "Unifi\u00e9e \u00bb ?\n\nLes 1 playlists de ce show seront consolid\u00e9es en UNE seule "
                 "playlist, divis\u00e9e automatiquement \u00e0 l'aide des s\u00e9parateurs d'Acte.\n"
                 "\nTous les fichiers audio des anciennes playlists seront copi\u00e9s en toute "
                 "s\u00e9curit\u00e9 vers la nouvelle playlist principale.\n"
                 "\nCette op\u00e9ration est irr\u00e9versible : les playlists originales s\u00e9par\u00e9es "
                 "ne seront plus visibles dans l'interface, elles seront absorb\u00e9es.",
         /* it */ "Vuoi aggiornare questo vecchio show alla nuova \"Architettura Unificata\"?\n"
                 "\nLe 1 playlist di questo show verranno consolidate in UN'unica playlist, suddivisa "
                 "automaticamente usando i separatori di Atto.\n\n"
                 "Tutti i file audio delle vecchie playlist verranno copiati in sicurezza nella nuova playlist "
                 "principale.\n\nQuesta operazione non pu\u00f2 essere annullata: le playlist originali "
                 "separate non saranno pi\u00f9 visibili nell'interfaccia, verranno assorbite.",
         /* ja */ "\u3053\u306e\u53e4\u3044\u30b7\u30e7\u30fc\u3092\u65b0\u3057\u3044\u300c\u7d71\u5408\u30a2"
                 "\u30fc\u30ad\u30c6\u30af\u30c1\u30e3\u300d\u306b\u66f4\u65b0\u3057\u307e\u3059\u304b\uff1f\n"
                 "\n\u3053\u306e\u30b7\u30e7\u30fc\u306e1\u4ef6\u306e\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u306f"
                 "\u30011\u3064\u306e\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u306b\u7d71\u5408\u3055\u308c\u3001"
                 "\u5e55\u533a\u5207\u308a\u3092\u4f7f\u3063\u3066\u81ea\u52d5\u7684\u306b\u5206\u5272\u3055"
                 "\u308c\u307e\u3059\u3002\n\n\u53e4\u3044\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u306e\u3059"
                 "\u3079\u3066\u306e\u30aa\u30fc\u30c7\u30a3\u30aa\u30d5\u30a1\u30a4\u30eb\u306f\u3001\u65b0"
                 "\u3057\u3044\u30e1\u30a4\u30f3\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u306b\u5b89\u5168\u306b"
                 "\u30b3\u30d4\u30fc\u3055\u308c\u307e\u3059\u3002\n"
                 "\n\u3053\u306e\u64cd\u4f5c\u306f\u5143\u306b\u623b\u305b\u307e\u305b\u3093\u3002\u5143\u306e"
                 "\u500b\u5225\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u306fUI\u4e0a\u306b\u8868\u793a\u3055\u308c"
                 "\u306a\u304f\u306a\u308a\u3001\u7d71\u5408\u3055\u308c\u307e\u3059\u3002",
         /* pt */ "Deseja atualizar este show antigo para a nova \"Arquitetura Unificada\"?\n"
                 "\nAs 1 playlists deste show ser\u00e3o consolidadas em UMA \u00fanica playlist, e divididas "
                 "automaticamente usando os separadores de Ato.\n"
                 "\nTodos os arquivos de \u00e1udio das antigas playlists ser\u00e3o copiados para a nova "
                 "playlist principal com seguran\u00e7a.\n\nEssa opera\u00e7\u00e3o n\u00e3o pode ser "
                 "desfeita, portanto as playlists originais soltas n\u00e3o ficar\u00e3o mais vis\u00edveis "
                 "pela UI, elas ser\u00e3o absorvidas.",
         /* zh */ "\u662f\u5426\u8981\u5c06\u6b64\u65e7\u6f14\u51fa\u66f4\u65b0\u4e3a\u5168\u65b0\u7684\u201c"
                 "\u7edf\u4e00\u67b6\u6784\u201d\uff1f\n\n\u6b64\u6f14\u51fa\u7684 1 "
                 "\u4e2a\u64ad\u653e\u5217\u8868\u5c06\u5408\u5e76\u4e3a\u4e00\u4e2a\u64ad\u653e\u5217\u8868"
                 "\uff0c\u5e76\u4f7f\u7528\u5e55\u5206\u9694\u7b26\u81ea\u52a8\u62c6\u5206\u3002\n"
                 "\n\u65e7\u64ad\u653e\u5217\u8868\u4e2d\u7684\u6240\u6709\u97f3\u9891\u6587\u4ef6\u90fd\u5c06"
                 "\u5b89\u5168\u5730\u590d\u5236\u5230\u65b0\u7684\u4e3b\u64ad\u653e\u5217\u8868\u4e2d\u3002\n"
                 "\n\u6b64\u64cd\u4f5c\u65e0\u6cd5\u64a4\u9500\uff0c\u539f\u6765\u72ec\u7acb\u7684\u64ad\u653e"
                 "\u5217\u8868\u5c06\u4e0d\u518d\u5728\u754c\u9762\u4e2d\u663e\u793a\uff0c\u5b83\u4eec\u5c06"
                 "\u88ab\u5408\u5e76\u5438\u6536\u3002",
     }},
    {"showMigrationConfirm(3)", [](const AppLocalizations& t) { return t.showMigrationConfirm(3); },
     {
         /* de */ "M\u00f6chten Sie diese alte Show auf die neue \"Einheitliche Architektur\" aktualisieren?\n"
                 "\nDie 3 Playlists dieser Show werden zu EINER einzigen Playlist zusammengef\u00fchrt und "
                 "automatisch anhand der Akt-Trenner aufgeteilt.\n"
                 "\nAlle Audiodateien der alten Playlists werden sicher in die neue Hauptplaylist kopiert.\n"
                 "\nDieser Vorgang kann nicht r\u00fcckg\u00e4ngig gemacht werden: Die urspr\u00fcnglichen "
                 "losen Playlists sind danach in der Oberfl\u00e4che nicht mehr sichtbar, sie werden "
                 "\u00fcbernommen.",
         /* en */ "Do you want to update this old show to the new \"Unified Architecture\"?\n"
                 "\nThe 3 playlists in this show will be consolidated into ONE single playlist, automatically "
                 "split using Act dividers.\n\nAll audio files from the old playlists will be safely copied to "
                 "the new main playlist.\n\nThis operation cannot be undone, so the original loose playlists "
                 "will no longer be visible in the UI \u2014 they will be absorbed.",
         /* es */ "\u00bfDeseas actualizar este show antiguo a la nueva \"Arquitectura Unificada\"?\n"
                 "\nLas 3 playlists de este show se consolidar\u00e1n en UNA sola playlist, divididas "
                 "autom\u00e1ticamente usando los separadores de Acto.\n"
                 "\nTodos los archivos de audio de las playlists antiguas se copiar\u00e1n de forma segura a "
                 "la nueva playlist principal.\n\nEsta operaci\u00f3n no se puede deshacer, por lo que las "
                 "playlists originales sueltas ya no ser\u00e1n visibles en la interfaz \u2014 ser\u00e1n "
                 "absorbidas.",
         /* fr */ "Voulez-vous mettre \u00e0 jour cet ancien show vers la nouvelle \u00ab Architecture "
                 "Unifi\u00e9e \u00bb ?\n\nLes 3 playlists de ce show seront consolid\u00e9es en UNE seule "
                 "playlist, divis\u00e9e automatiquement \u00e0 l'aide des s\u00e9parateurs d'Acte.\n"
                 "\nTous les fichiers audio des anciennes playlists seront copi\u00e9s en toute "
                 "s\u00e9curit\u00e9 vers la nouvelle playlist principale.\n"
                 "\nCette op\u00e9ration est irr\u00e9versible : les playlists originales s\u00e9par\u00e9es "
                 "ne seront plus visibles dans l'interface, elles seront absorb\u00e9es.",
         /* it */ "Vuoi aggiornare questo vecchio show alla nuova \"Architettura Unificata\"?\n"
                 "\nLe 3 playlist di questo show verranno consolidate in UN'unica playlist, suddivisa "
                 "automaticamente usando i separatori di Atto.\n\n"
                 "Tutti i file audio delle vecchie playlist verranno copiati in sicurezza nella nuova playlist "
                 "principale.\n\nQuesta operazione non pu\u00f2 essere annullata: le playlist originali "
                 "separate non saranno pi\u00f9 visibili nell'interfaccia, verranno assorbite.",
         /* ja */ "\u3053\u306e\u53e4\u3044\u30b7\u30e7\u30fc\u3092\u65b0\u3057\u3044\u300c\u7d71\u5408\u30a2"
                 "\u30fc\u30ad\u30c6\u30af\u30c1\u30e3\u300d\u306b\u66f4\u65b0\u3057\u307e\u3059\u304b\uff1f\n"
                 "\n\u3053\u306e\u30b7\u30e7\u30fc\u306e3\u4ef6\u306e\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u306f"
                 "\u30011\u3064\u306e\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u306b\u7d71\u5408\u3055\u308c\u3001"
                 "\u5e55\u533a\u5207\u308a\u3092\u4f7f\u3063\u3066\u81ea\u52d5\u7684\u306b\u5206\u5272\u3055"
                 "\u308c\u307e\u3059\u3002\n\n\u53e4\u3044\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u306e\u3059"
                 "\u3079\u3066\u306e\u30aa\u30fc\u30c7\u30a3\u30aa\u30d5\u30a1\u30a4\u30eb\u306f\u3001\u65b0"
                 "\u3057\u3044\u30e1\u30a4\u30f3\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u306b\u5b89\u5168\u306b"
                 "\u30b3\u30d4\u30fc\u3055\u308c\u307e\u3059\u3002\n"
                 "\n\u3053\u306e\u64cd\u4f5c\u306f\u5143\u306b\u623b\u305b\u307e\u305b\u3093\u3002\u5143\u306e"
                 "\u500b\u5225\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u306fUI\u4e0a\u306b\u8868\u793a\u3055\u308c"
                 "\u306a\u304f\u306a\u308a\u3001\u7d71\u5408\u3055\u308c\u307e\u3059\u3002",
         /* pt */ "Deseja atualizar este show antigo para a nova \"Arquitetura Unificada\"?\n"
                 "\nAs 3 playlists deste show ser\u00e3o consolidadas em UMA \u00fanica playlist, e divididas "
                 "automaticamente usando os separadores de Ato.\n"
                 "\nTodos os arquivos de \u00e1udio das antigas playlists ser\u00e3o copiados para a nova "
                 "playlist principal com seguran\u00e7a.\n\nEssa opera\u00e7\u00e3o n\u00e3o pode ser "
                 "desfeita, portanto as playlists originais soltas n\u00e3o ficar\u00e3o mais vis\u00edveis "
                 "pela UI, elas ser\u00e3o absorvidas.",
         /* zh */ "\u662f\u5426\u8981\u5c06\u6b64\u65e7\u6f14\u51fa\u66f4\u65b0\u4e3a\u5168\u65b0\u7684\u201c"
                 "\u7edf\u4e00\u67b6\u6784\u201d\uff1f\n\n\u6b64\u6f14\u51fa\u7684 3 "
                 "\u4e2a\u64ad\u653e\u5217\u8868\u5c06\u5408\u5e76\u4e3a\u4e00\u4e2a\u64ad\u653e\u5217\u8868"
                 "\uff0c\u5e76\u4f7f\u7528\u5e55\u5206\u9694\u7b26\u81ea\u52a8\u62c6\u5206\u3002\n"
                 "\n\u65e7\u64ad\u653e\u5217\u8868\u4e2d\u7684\u6240\u6709\u97f3\u9891\u6587\u4ef6\u90fd\u5c06"
                 "\u5b89\u5168\u5730\u590d\u5236\u5230\u65b0\u7684\u4e3b\u64ad\u653e\u5217\u8868\u4e2d\u3002\n"
                 "\n\u6b64\u64cd\u4f5c\u65e0\u6cd5\u64a4\u9500\uff0c\u539f\u6765\u72ec\u7acb\u7684\u64ad\u653e"
                 "\u5217\u8868\u5c06\u4e0d\u518d\u5728\u754c\u9762\u4e2d\u663e\u793a\uff0c\u5b83\u4eec\u5c06"
                 "\u88ab\u5408\u5e76\u5438\u6536\u3002",
     }},
    {"migratingShow(\"<show>\")", [](const AppLocalizations& t) { return t.migratingShow("<show>"); },
     {
         /* de */ "Show \"<show>\" wird migriert...",
         /* en */ "Migrating show \"<show>\"...",
         /* es */ "Migrando el show \"<show>\"...",
         /* fr */ "Migration du show \u00ab <show> \u00bb...",
         /* it */ "Migrazione dello show \"<show>\"...",
         /* ja */ "\u30b7\u30e7\u30fc\u300c<show>\u300d\u3092\u79fb\u884c\u4e2d...",
         /* pt */ "Migrando o show \"<show>\"...",
         /* zh */ "\u6b63\u5728\u8fc1\u79fb\u6f14\u51fa\u201c<show>\u201d...",
     }},
    {"playlistUnifiedSuccessfully(\"<name>\")",
     [](const AppLocalizations& t) { return t.playlistUnifiedSuccessfully("<name>"); },
     {
         /* de */ "Playlist \"<name>\" erfolgreich vereinheitlicht.",
         /* en */ "Playlist \"<name>\" unified successfully.",
         /* es */ "Playlist \"<name>\" unificada con \u00e9xito.",
         /* fr */ "Playlist \u00ab <name> \u00bb unifi\u00e9e avec succ\u00e8s.",
         /* it */ "Playlist \"<name>\" unificata con successo.",
         /* ja */ "\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u300c<name>\u300d\u3092\u7d71\u5408\u3057\u307e\u3057"
                 "\u305f\u3002",
         /* pt */ "Playlist \"<name>\" unificada com sucesso.",
         /* zh */ "\u64ad\u653e\u5217\u8868\u201c<name>\u201d\u5df2\u6210\u529f\u5408\u5e76\u3002",
     }},
    {"errorUnifying(\"<error>\")", [](const AppLocalizations& t) { return t.errorUnifying("<error>"); },
     {
         /* de */ "Fehler bei der Vereinheitlichung: <error>",
         /* en */ "Error unifying: <error>",
         /* es */ "Error al unificar: <error>",
         /* fr */ "Erreur lors de l'unification : <error>",
         /* it */ "Errore durante l'unificazione: <error>",
         /* ja */ "\u7d71\u5408\u30a8\u30e9\u30fc: <error>",
         /* pt */ "Erro ao unificar: <error>",
         /* zh */ "\u5408\u5e76\u51fa\u9519\uff1a<error>",
     }},
    {"renamedTo(\"<name>\")", [](const AppLocalizations& t) { return t.renamedTo("<name>"); },
     {
         /* de */ "Umbenannt in \"<name>\"",
         /* en */ "Renamed to \"<name>\"",
         /* es */ "Renombrada a \"<name>\"",
         /* fr */ "Renomm\u00e9e \u00ab <name> \u00bb",
         /* it */ "Rinominata in \"<name>\"",
         /* ja */ "\u300c<name>\u300d\u306b\u540d\u524d\u5909\u66f4\u3057\u307e\u3057\u305f",
         /* pt */ "Renomeada para \"<name>\"",
         /* zh */ "\u5df2\u91cd\u547d\u540d\u4e3a\u201c<name>\u201d",
     }},
    {"playlistMovedTo(\"<show>\")", [](const AppLocalizations& t) { return t.playlistMovedTo("<show>"); },
     {
         /* de */ "Playlist zu \"<show>\" verschoben",
         /* en */ "Playlist moved to \"<show>\"",
         /* es */ "Playlist movida a \"<show>\"",
         /* fr */ "Playlist d\u00e9plac\u00e9e vers \u00ab <show> \u00bb",
         /* it */ "Playlist spostata in \"<show>\"",
         /* ja */ "\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u3092\u300c<show>\u300d\u306b\u79fb\u52d5\u3057\u307e"
                 "\u3057\u305f",
         /* pt */ "Playlist movida para \"<show>\"",
         /* zh */ "\u64ad\u653e\u5217\u8868\u5df2\u79fb\u52a8\u5230\u201c<show>\u201d",
     }},
    {"deletePlaylistConfirm(\"<name>\")", [](const AppLocalizations& t) { return t.deletePlaylistConfirm("<name>"); },
     {
         /* de */ "\"<name>\" dauerhaft l\u00f6schen?\nAudiodateien werden nicht gel\u00f6scht.",
         /* en */ "Delete \"<name>\" permanently?\nAudio files will not be deleted.",
         /* es */ "\u00bfEliminar \"<name>\" permanentemente?\nLos audios no ser\u00e1n eliminados.",
         /* fr */ "Supprimer \"<name>\" d\u00e9finitivement ?\nLes fichiers audio ne seront pas supprim\u00e9s.",
         /* it */ "Eliminare \"<name>\" definitivamente?\nI file audio non verranno cancellati.",
         /* ja */ "\u300c<name>\u300d\u3092\u5b8c\u5168\u306b\u524a\u9664\u3057\u307e\u3059\u304b\uff1f\n"
                 "\u30aa\u30fc\u30c7\u30a3\u30aa\u30d5\u30a1\u30a4\u30eb\u306f\u524a\u9664\u3055\u308c\u307e"
                 "\u305b\u3093\u3002",
         /* pt */ "Excluir \"<name>\" permanentemente?\nOs \u00e1udios n\u00e3o ser\u00e3o apagados.",
         /* zh */ "\u6c38\u4e45\u5220\u9664\u300c<name>\u300d\uff1f\n"
                 "\u97f3\u9891\u6587\u4ef6\u4e0d\u4f1a\u88ab\u5220\u9664\u3002",
     }},
    {"inPlaylist(\"<acts>\")", [](const AppLocalizations& t) { return t.inPlaylist("<acts>"); },
     {
         /* de */ "<acts> in der Playlist",
         /* en */ "<acts> in Playlist",
         /* es */ "<acts> en la Playlist",
         /* fr */ "<acts> dans la Playlist",
         /* it */ "<acts> nella Playlist",
         /* ja */ "\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u5185 <acts>",
         /* pt */ "<acts> na Playlist",
         /* zh */ "\u64ad\u653e\u5217\u8868\u4e2d <acts>",
     }},
    {"cellCount(1)", [](const AppLocalizations& t) { return t.cellCount(1); },
     {
         /* de */ "1 Zelle",
         /* en */ "1 cell",
         /* es */ "1 celda",
         /* fr */ "1 cellule",
         /* it */ "1 cella",
         /* ja */ "1\u4ef6\u306e\u30bb\u30eb",
         /* pt */ "1 c\u00e9lula",
         /* zh */ "1 \u4e2a\u5355\u5143\u683c",
     }},
    {"cellCount(0)", [](const AppLocalizations& t) { return t.cellCount(0); },
     {
         /* de */ "0 Zellen",
         /* en */ "0 cells",
         /* es */ "0 celdas",
         /* fr */ "0 cellules",
         /* it */ "0 celle",
         /* ja */ "0\u4ef6\u306e\u30bb\u30eb",
         /* pt */ "0 c\u00e9lulas",
         /* zh */ "0 \u4e2a\u5355\u5143\u683c",
     }},
    {"looseCellCount(1)", [](const AppLocalizations& t) { return t.looseCellCount(1); },
     {
         /* de */ "1 Zelle au\u00dferhalb von Akten",
         /* en */ "1 cell outside acts",
         /* es */ "1 celda fuera de actos",
         /* fr */ "1 cellule hors acte",
         /* it */ "1 cella fuori dagli atti",
         /* ja */ "\u5e55\u5916\u306e\u30bb\u30eb1\u4ef6",
         /* pt */ "1 c\u00e9lula fora de atos",
         /* zh */ "1 \u4e2a\u65e0\u5e55\u5f52\u5c5e\u5355\u5143\u683c",
     }},
    {"looseCellCount(0)", [](const AppLocalizations& t) { return t.looseCellCount(0); },
     {
         /* de */ "0 Zellen au\u00dferhalb von Akten",
         /* en */ "0 cells outside acts",
         /* es */ "0 celdas fuera de actos",
         /* fr */ "0 cellules hors acte",
         /* it */ "0 celle fuori dagli atti",
         /* ja */ "\u5e55\u5916\u306e\u30bb\u30eb0\u4ef6",
         /* pt */ "0 c\u00e9lulas fora de atos",
         /* zh */ "0 \u4e2a\u65e0\u5e55\u5f52\u5c5e\u5355\u5143\u683c",
     }},
    {"hiddenActCellCount(1)", [](const AppLocalizations& t) { return t.hiddenActCellCount(1); },
     {
         /* de */ "Bei der Wiedergabe ausgeblendet \u2022 1 Zelle",
         /* en */ "Hidden from playback \u2022 1 cell",
         /* es */ "Oculto en la ejecuci\u00f3n \u2022 1 celda",
         /* fr */ "Masqu\u00e9 \u00e0 l'ex\u00e9cution \u2022 1 cellule",
         /* it */ "Nascosto durante l'esecuzione \u2022 1 cella",
         /* ja */ "\u5b9f\u884c\u6642\u306b\u975e\u8868\u793a \u2022 1\u4ef6\u306e\u30bb\u30eb",
         /* pt */ "Oculto na execu\u00e7\u00e3o \u2022 1 c\u00e9lula",
         /* zh */ "\u6267\u884c\u65f6\u9690\u85cf \u2022 1 \u4e2a\u5355\u5143\u683c",
     }},
    {"hiddenActCellCount(0)", [](const AppLocalizations& t) { return t.hiddenActCellCount(0); },
     {
         /* de */ "Bei der Wiedergabe ausgeblendet \u2022 0 Zellen",
         /* en */ "Hidden from playback \u2022 0 cells",
         /* es */ "Oculto en la ejecuci\u00f3n \u2022 0 celdas",
         /* fr */ "Masqu\u00e9 \u00e0 l'ex\u00e9cution \u2022 0 cellules",
         /* it */ "Nascosto durante l'esecuzione \u2022 0 celle",
         /* ja */ "\u5b9f\u884c\u6642\u306b\u975e\u8868\u793a \u2022 0\u4ef6\u306e\u30bb\u30eb",
         /* pt */ "Oculto na execu\u00e7\u00e3o \u2022 0 c\u00e9lulas",
         /* zh */ "\u6267\u884c\u65f6\u9690\u85cf \u2022 0 \u4e2a\u5355\u5143\u683c",
     }},
    {"actRenamedTo(\"<name>\")", [](const AppLocalizations& t) { return t.actRenamedTo("<name>"); },
     {
         /* de */ "Akt umbenannt in \"<name>\"",
         /* en */ "Act renamed to \"<name>\"",
         /* es */ "Acto renombrado a \"<name>\"",
         /* fr */ "Acte renomm\u00e9 \u00ab <name> \u00bb",
         /* it */ "Atto rinominato in \"<name>\"",
         /* ja */ "\u5e55\u306e\u540d\u524d\u3092\u300c<name>\u300d\u306b\u5909\u66f4\u3057\u307e\u3057\u305f",
         /* pt */ "Ato renomeado para \"<name>\"",
         /* zh */ "\u5e55\u5df2\u91cd\u547d\u540d\u4e3a\u201c<name>\u201d",
     }},
    {"actHiddenFromPlayback(\"<act>\")", [](const AppLocalizations& t) { return t.actHiddenFromPlayback("<act>"); },
     {
         /* de */ "Akt \"<act>\" bei der Wiedergabe ausgeblendet",
         /* en */ "Act \"<act>\" hidden from playback",
         /* es */ "Acto \"<act>\" oculto en la ejecuci\u00f3n",
         /* fr */ "Acte \u00ab <act> \u00bb masqu\u00e9 \u00e0 l'ex\u00e9cution",
         /* it */ "Atto \"<act>\" nascosto durante l'esecuzione",
         /* ja */ "\u5e55\u300c<act>\u300d\u3092\u5b9f\u884c\u6642\u306b\u975e\u8868\u793a\u306b\u3057\u307e"
                 "\u3057\u305f",
         /* pt */ "Ato \"<act>\" oculto na execu\u00e7\u00e3o",
         /* zh */ "\u5e55\u201c<act>\u201d\u5df2\u5728\u6267\u884c\u65f6\u9690\u85cf",
     }},
    {"actReEnabled(\"<act>\")", [](const AppLocalizations& t) { return t.actReEnabled("<act>"); },
     {
         /* de */ "Akt \"<act>\" wieder aktiviert",
         /* en */ "Act \"<act>\" re-enabled",
         /* es */ "Acto \"<act>\" reactivado",
         /* fr */ "Acte \u00ab <act> \u00bb r\u00e9activ\u00e9",
         /* it */ "Atto \"<act>\" riabilitato",
         /* ja */ "\u5e55\u300c<act>\u300d\u3092\u518d\u8868\u793a\u3057\u307e\u3057\u305f",
         /* pt */ "Ato \"<act>\" reabilitado",
         /* zh */ "\u5e55\u201c<act>\u201d\u5df2\u91cd\u65b0\u542f\u7528",
     }},
    {"removeActConfirm(\"<act>\", 1)", [](const AppLocalizations& t) { return t.removeActConfirm("<act>", 1); },
     {
         /* de */ "\"<act>\" mit 1 Zelle entfernen?\n\nDiese Aktion entfernt den Trenner und alle in diesem Akt "
                 "enthaltenen Zellen.",
         /* en */ "Remove \"<act>\" with 1 cell?\n\nThis action removes the divider and all cells contained in "
                 "this act.",
         /* es */ "\u00bfEliminar \"<act>\" con 1 celda?\n\nEsta acci\u00f3n elimina el separador y todas las "
                 "celdas contenidas en este acto.",
         /* fr */ "Supprimer \u00ab <act> \u00bb avec 1 cellule ?\n"
                 "\nCette action supprime le s\u00e9parateur et toutes les cellules contenues dans cet acte.",
         /* it */ "Rimuovere \"<act>\" con 1 cella?\n\nQuesta azione rimuove il separatore e tutte le celle "
                 "contenute in questo atto.",
         /* ja */ "\u300c<act>\u300d\uff081\u4ef6\u306e\u30bb\u30eb\uff09\u3092\u524a\u9664\u3057\u307e\u3059"
                 "\u304b\uff1f\n\n\u3053\u306e\u64cd\u4f5c\u306f\u533a\u5207\u308a\u3068\u3053\u306e\u5e55"
                 "\u306b\u542b\u307e\u308c\u308b\u3059\u3079\u3066\u306e\u30bb\u30eb\u3092\u524a\u9664\u3057"
                 "\u307e\u3059\u3002",
         /* pt */ "Remover \"<act>\" com 1 c\u00e9lula?\n\nEsta a\u00e7\u00e3o remove o separador e todas as "
                 "c\u00e9lulas contidas neste ato.",
         /* zh */ "\u79fb\u9664\u201c<act>\u201d\u53ca\u5176 1 \u4e2a\u5355\u5143\u683c\u5417\uff1f\n"
                 "\n\u6b64\u64cd\u4f5c\u5c06\u79fb\u9664\u5206\u9694\u7b26\u53ca\u6b64\u5e55\u4e2d\u5305\u542b"
                 "\u7684\u6240\u6709\u5355\u5143\u683c\u3002",
     }},
    {"removeActConfirm(\"<act>\", 0)", [](const AppLocalizations& t) { return t.removeActConfirm("<act>", 0); },
     {
         /* de */ "\"<act>\" mit 0 Zellen entfernen?\n\nDiese Aktion entfernt den Trenner und alle in diesem "
                 "Akt enthaltenen Zellen.",
         /* en */ "Remove \"<act>\" with 0 cells?\n\nThis action removes the divider and all cells contained in "
                 "this act.",
         /* es */ "\u00bfEliminar \"<act>\" con 0 celdas?\n\nEsta acci\u00f3n elimina el separador y todas las "
                 "celdas contenidas en este acto.",
         /* fr */ "Supprimer \u00ab <act> \u00bb avec 0 cellules ?\n"
                 "\nCette action supprime le s\u00e9parateur et toutes les cellules contenues dans cet acte.",
         /* it */ "Rimuovere \"<act>\" con 0 celle?\n\nQuesta azione rimuove il separatore e tutte le celle "
                 "contenute in questo atto.",
         /* ja */ "\u300c<act>\u300d\uff080\u4ef6\u306e\u30bb\u30eb\uff09\u3092\u524a\u9664\u3057\u307e\u3059"
                 "\u304b\uff1f\n\n\u3053\u306e\u64cd\u4f5c\u306f\u533a\u5207\u308a\u3068\u3053\u306e\u5e55"
                 "\u306b\u542b\u307e\u308c\u308b\u3059\u3079\u3066\u306e\u30bb\u30eb\u3092\u524a\u9664\u3057"
                 "\u307e\u3059\u3002",
         /* pt */ "Remover \"<act>\" com 0 c\u00e9lulas?\n\nEsta a\u00e7\u00e3o remove o separador e todas as "
                 "c\u00e9lulas contidas neste ato.",
         /* zh */ "\u79fb\u9664\u201c<act>\u201d\u53ca\u5176 0 \u4e2a\u5355\u5143\u683c\u5417\uff1f\n"
                 "\n\u6b64\u64cd\u4f5c\u5c06\u79fb\u9664\u5206\u9694\u7b26\u53ca\u6b64\u5e55\u4e2d\u5305\u542b"
                 "\u7684\u6240\u6709\u5355\u5143\u683c\u3002",
     }},
    {"actRemoved(\"<act>\")", [](const AppLocalizations& t) { return t.actRemoved("<act>"); },
     {
         /* de */ "Akt \"<act>\" entfernt",
         /* en */ "Act \"<act>\" removed",
         /* es */ "Acto \"<act>\" eliminado",
         /* fr */ "Acte \u00ab <act> \u00bb supprim\u00e9",
         /* it */ "Atto \"<act>\" rimosso",
         /* ja */ "\u5e55\u300c<act>\u300d\u3092\u524a\u9664\u3057\u307e\u3057\u305f",
         /* pt */ "Ato \"<act>\" removido",
         /* zh */ "\u5e55\u201c<act>\u201d\u5df2\u79fb\u9664",
     }},
    {"moving(\"<act>\")", [](const AppLocalizations& t) { return t.moving("<act>"); },
     {
         /* de */ "\"<act>\" wird verschoben...",
         /* en */ "Moving \"<act>\"...",
         /* es */ "Moviendo \"<act>\"...",
         /* fr */ "D\u00e9placement de \u00ab <act> \u00bb...",
         /* it */ "Spostamento di \"<act>\"...",
         /* ja */ "\u300c<act>\u300d\u3092\u79fb\u52d5\u4e2d...",
         /* pt */ "Movendo \"<act>\"...",
         /* zh */ "\u6b63\u5728\u79fb\u52a8\u201c<act>\u201d...",
     }},
    {"actMovedTo(\"<act>\", \"<show>\")", [](const AppLocalizations& t) { return t.actMovedTo("<act>", "<show>"); },
     {
         /* de */ "Akt \"<act>\" zu \"<show>\" verschoben",
         /* en */ "Act \"<act>\" moved to \"<show>\"",
         /* es */ "Acto \"<act>\" movido a \"<show>\"",
         /* fr */ "Acte \u00ab <act> \u00bb d\u00e9plac\u00e9 vers \u00ab <show> \u00bb",
         /* it */ "Atto \"<act>\" spostato in \"<show>\"",
         /* ja */ "\u5e55\u300c<act>\u300d\u3092\u300c<show>\u300d\u306b\u79fb\u52d5\u3057\u307e\u3057\u305f",
         /* pt */ "Ato \"<act>\" movido para \"<show>\"",
         /* zh */ "\u5e55\u201c<act>\u201d\u5df2\u79fb\u52a8\u5230\u201c<show>\u201d",
     }},
    {"errorMovingAct(\"<error>\")", [](const AppLocalizations& t) { return t.errorMovingAct("<error>"); },
     {
         /* de */ "Fehler beim Verschieben des Akts: <error>",
         /* en */ "Error moving act: <error>",
         /* es */ "Error al mover acto: <error>",
         /* fr */ "Erreur lors du d\u00e9placement de l'acte : <error>",
         /* it */ "Errore durante lo spostamento dell'atto: <error>",
         /* ja */ "\u5e55\u306e\u79fb\u52d5\u30a8\u30e9\u30fc: <error>",
         /* pt */ "Erro ao mover ato: <error>",
         /* zh */ "\u79fb\u52a8\u5e55\u51fa\u9519\uff1a<error>",
     }},
    {"extractActConfirm(\"<show>\")", [](const AppLocalizations& t) { return t.extractActConfirm("<show>"); },
     {
         /* de */ "Eine neue Show namens \"<show>\" erstellen und diesen Akt aus der aktuellen Playlist "
                 "entfernen?",
         /* en */ "Create a new show called \"<show>\" and remove this act from the current playlist?",
         /* es */ "\u00bfCrear un nuevo show llamado \"<show>\" y quitar este acto de la playlist actual?",
         /* fr */ "Cr\u00e9er un nouveau show nomm\u00e9 \u00ab <show> \u00bb et retirer cet acte de la "
                 "playlist actuelle ?",
         /* it */ "Creare un nuovo show chiamato \"<show>\" e rimuovere questo atto dalla playlist attuale?",
         /* ja */ "\u300c<show>\u300d\u3068\u3044\u3046\u65b0\u3057\u3044\u30b7\u30e7\u30fc\u3092\u4f5c\u6210"
                 "\u3057\u3001\u3053\u306e\u5e55\u3092\u73fe\u5728\u306e\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8"
                 "\u304b\u3089\u524a\u9664\u3057\u307e\u3059\u304b\uff1f",
         /* pt */ "Criar um novo show chamado \"<show>\" e remover este ato da playlist atual?",
         /* zh */ "\u521b\u5efa\u4e00\u4e2a\u540d\u4e3a\u201c<show>\u201d\u7684\u65b0\u6f14\u51fa\uff0c\u5e76"
                 "\u4ece\u5f53\u524d\u64ad\u653e\u5217\u8868\u4e2d\u79fb\u9664\u8be5\u5e55\u5417\uff1f",
     }},
    {"creatingShow(\"<show>\")", [](const AppLocalizations& t) { return t.creatingShow("<show>"); },
     {
         /* de */ "Show \"<show>\" wird erstellt...",
         /* en */ "Creating show \"<show>\"...",
         /* es */ "Creando show \"<show>\"...",
         /* fr */ "Cr\u00e9ation du show \u00ab <show> \u00bb...",
         /* it */ "Creazione dello show \"<show>\"...",
         /* ja */ "\u30b7\u30e7\u30fc\u300c<show>\u300d\u3092\u4f5c\u6210\u4e2d...",
         /* pt */ "Criando show \"<show>\"...",
         /* zh */ "\u6b63\u5728\u521b\u5efa\u6f14\u51fa\u201c<show>\u201d...",
     }},
    {"actExtractedAsNew(\"<act>\")", [](const AppLocalizations& t) { return t.actExtractedAsNew("<act>"); },
     {
         /* de */ "Akt \"<act>\" als neue Show extrahiert",
         /* en */ "Act \"<act>\" extracted as new show",
         /* es */ "Acto \"<act>\" extra\u00eddo como nuevo show",
         /* fr */ "Acte \u00ab <act> \u00bb extrait comme nouveau show",
         /* it */ "Atto \"<act>\" estratto come nuovo show",
         /* ja */ "\u5e55\u300c<act>\u300d\u3092\u65b0\u3057\u3044\u30b7\u30e7\u30fc\u3068\u3057\u3066\u62bd"
                 "\u51fa\u3057\u307e\u3057\u305f",
         /* pt */ "Ato \"<act>\" extra\u00eddo como novo show",
         /* zh */ "\u5e55\u201c<act>\u201d\u5df2\u63d0\u53d6\u4e3a\u65b0\u6f14\u51fa",
     }},
    {"errorCreatingShow(\"<error>\")", [](const AppLocalizations& t) { return t.errorCreatingShow("<error>"); },
     {
         /* de */ "Fehler beim Erstellen der Show: <error>",
         /* en */ "Error creating show: <error>",
         /* es */ "Error al crear show: <error>",
         /* fr */ "Erreur lors de la cr\u00e9ation du show : <error>",
         /* it */ "Errore durante la creazione dello show: <error>",
         /* ja */ "\u30b7\u30e7\u30fc\u4f5c\u6210\u30a8\u30e9\u30fc: <error>",
         /* pt */ "Erro ao criar show: <error>",
         /* zh */ "\u521b\u5efa\u6f14\u51fa\u51fa\u9519\uff1a<error>",
     }},
    {"errorSavingPlaylistManager(\"<error>\")",
     [](const AppLocalizations& t) { return t.errorSavingPlaylistManager("<error>"); },
     {
         /* de */ "Fehler beim Speichern der Playlist: <error>",
         /* en */ "Error saving playlist: <error>",
         /* es */ "Error al guardar playlist: <error>",
         /* fr */ "Erreur lors de l'enregistrement de la playlist : <error>",
         /* it */ "Errore durante il salvataggio della playlist: <error>",
         /* ja */ "\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u306e\u4fdd\u5b58\u30a8\u30e9\u30fc: <error>",
         /* pt */ "Erro ao salvar playlist: <error>",
         /* zh */ "\u4fdd\u5b58\u64ad\u653e\u5217\u8868\u51fa\u9519\uff1a<error>",
     }},
};

const std::vector<ValueCase> kImportExportCases = {
    {"errorImporting(\"<error>\")", [](const AppLocalizations& t) { return t.errorImporting("<error>"); },
     {
         /* de */ "Fehler beim Importieren: <error>",
         /* en */ "Error importing: <error>",
         /* es */ "Error al importar: <error>",
         /* fr */ "Erreur lors de l'import : <error>",
         /* it */ "Errore durante l'importazione: <error>",
         /* ja */ "\u30a4\u30f3\u30dd\u30fc\u30c8\u30a8\u30e9\u30fc: <error>",
         /* pt */ "Erro ao importar: <error>",
         /* zh */ "\u5bfc\u5165\u51fa\u9519\uff1a<error>",
     }},
    {"importingPlaylist(3, 3)", [](const AppLocalizations& t) { return t.importingPlaylist(3, 3); },
     {
         /* de */ "Playlist 3/3 wird importiert...",
         /* en */ "Importing playlist 3/3...",
         /* es */ "Importando playlist 3/3...",
         /* fr */ "Importation de la playlist 3/3...",
         /* it */ "Importazione playlist 3/3...",
         /* ja */ "\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u3092\u30a4\u30f3\u30dd\u30fc\u30c8\u4e2d 3/3...",
         /* pt */ "Importando playlist 3/3...",
         /* zh */ "\u6b63\u5728\u5bfc\u5165\u64ad\u653e\u5217\u8868 3/3...",
     }},
    {"showImportedWithPlaylists(\"<name>\", 1)",
     [](const AppLocalizations& t) { return t.showImportedWithPlaylists("<name>", 1); },
     {
         /* de */ "\"<name>\" mit 1 Playlist importiert!",
         /* en */ "\"<name>\" imported with 1 playlist!",
         /* es */ "\u00a1\"<name>\" importado con 1 playlist!",
         /* fr */ "\u00ab <name> \u00bb import\u00e9 avec 1 playlist !",
         /* it */ "\"<name>\" importato con 1 playlist!",
         /* ja */ "\u300c<name>\u300d\u30921\u4ef6\u306e\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u3068\u5171\u306b"
                 "\u30a4\u30f3\u30dd\u30fc\u30c8\u3057\u307e\u3057\u305f\uff01",
         /* pt */ "\"<name>\" importado com 1 playlist!",
         /* zh */ "\u201c<name>\u201d\u5df2\u5bfc\u5165\uff0c\u5305\u542b 1 \u4e2a\u64ad\u653e\u5217\u8868\uff01",
     }},
    {"showImportedWithPlaylists(\"<name>\", 0)",
     [](const AppLocalizations& t) { return t.showImportedWithPlaylists("<name>", 0); },
     {
         /* de */ "\"<name>\" mit 0 Playlists importiert!",
         /* en */ "\"<name>\" imported with 0 playlists!",
         /* es */ "\u00a1\"<name>\" importado con 0 playlists!",
         /* fr */ "\u00ab <name> \u00bb import\u00e9 avec 0 playlists !",
         /* it */ "\"<name>\" importato con 0 playlist!",
         /* ja */ "\u300c<name>\u300d\u30920\u4ef6\u306e\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u3068\u5171\u306b"
                 "\u30a4\u30f3\u30dd\u30fc\u30c8\u3057\u307e\u3057\u305f\uff01",
         /* pt */ "\"<name>\" importado com 0 playlists!",
         /* zh */ "\u201c<name>\u201d\u5df2\u5bfc\u5165\uff0c\u5305\u542b 0 \u4e2a\u64ad\u653e\u5217\u8868\uff01",
     }},
    {"errorImportingShow(\"<error>\")", [](const AppLocalizations& t) { return t.errorImportingShow("<error>"); },
     {
         /* de */ "Fehler beim Importieren der Show: <error>",
         /* en */ "Error importing show: <error>",
         /* es */ "Error al importar show: <error>",
         /* fr */ "Erreur lors de l'import du show : <error>",
         /* it */ "Errore durante l'importazione dello show: <error>",
         /* ja */ "\u30b7\u30e7\u30fc\u306e\u30a4\u30f3\u30dd\u30fc\u30c8\u30a8\u30e9\u30fc: <error>",
         /* pt */ "Erro ao importar show: <error>",
         /* zh */ "\u5bfc\u5165\u6f14\u51fa\u51fa\u9519\uff1a<error>",
     }},
    {"showImportedSuccessfully(\"<name>\")",
     [](const AppLocalizations& t) { return t.showImportedSuccessfully("<name>"); },
     {
         /* de */ "Show \"<name>\" erfolgreich importiert!",
         /* en */ "Show \"<name>\" imported successfully!",
         /* es */ "\u00a1Espect\u00e1culo \"<name>\" importado con \u00e9xito!",
         /* fr */ "Spectacle \u00ab <name> \u00bb import\u00e9 avec succ\u00e8s !",
         /* it */ "Spettacolo \"<name>\" importato con successo!",
         /* ja */ "\u30b7\u30e7\u30fc\u300c<name>\u300d\u306e\u30a4\u30f3\u30dd\u30fc\u30c8\u306b\u6210\u529f"
                 "\u3057\u307e\u3057\u305f\uff01",
         /* pt */ "Espet\u00e1culo \"<name>\" importado com sucesso!",
         /* zh */ "\u6f14\u51fa\u201c<name>\u201d\u5bfc\u5165\u6210\u529f\uff01",
     }},
    {"importErrorLibrary(\"<error>\")", [](const AppLocalizations& t) { return t.importErrorLibrary("<error>"); },
     {
         /* de */ "Importfehler: <error>",
         /* en */ "Import error: <error>",
         /* es */ "Error al importar: <error>",
         /* fr */ "Erreur d'import : <error>",
         /* it */ "Errore di importazione: <error>",
         /* ja */ "\u30a4\u30f3\u30dd\u30fc\u30c8\u30a8\u30e9\u30fc\uff1a<error>",
         /* pt */ "Erro na importa\u00e7\u00e3o: <error>",
         /* zh */ "\u5bfc\u5165\u9519\u8bef\uff1a<error>",
     }},
    {"pleckImportSummary(\"<name>\", 12, 0, 9, 2, 1)",
     [](const AppLocalizations& t) { return t.pleckImportSummary("<name>", 12, 0, 9, 2, 1); },
     {
         /* de */ "<name>\n\n12 Audios; 0 mit Wiederholung.\n9 MP3-Dateien zugeordnet; 2 fehlen; 1 Namen sind "
                 "mehrdeutig.",
         /* en */ "<name>\n\n12 audio tracks; 0 set to loop.\n9 MP3 files matched; 2 missing; 1 ambiguous names.",
         /* es */ "<name>\n\n12 pistas de audio; 0 en repetici\u00f3n.\n"
                 "9 archivos MP3 asociados; faltan 2; 1 nombres ambiguos.",
         /* fr */ "<name>\n\n12 pistes audio ; 0 en boucle.\n9 fichiers MP3 associ\u00e9s ; 2 manquants ; 1 "
                 "noms ambigus.",
         /* it */ "<name>\n\n12 tracce audio; 0 in ripetizione.\n9 file MP3 associati; 2 mancanti; 1 nomi "
                 "ambigui.",
         /* ja */ "<name>\n\n\u97f3\u58f0 12 \u4ef6\u3001\u30eb\u30fc\u30d7\u518d\u751f 0 \u4ef6\u3002\n"
                 "MP3 \u3092 9 \u4ef6\u95a2\u9023\u4ed8\u3051\u307e\u3057\u305f\u3002\u4e0d\u8db3 2 "
                 "\u4ef6\u3001\u540d\u524d\u304c\u91cd\u8907 1 \u4ef6\u3002",
         /* pt */ "<name>\n\n12 \u00e1udios; 0 com repeti\u00e7\u00e3o.\n"
                 "9 arquivos MP3 associados; 2 ausentes; 1 nomes amb\u00edguos.",
         /* zh */ "<name>\n\n12 \u4e2a\u97f3\u9891\uff1b0 \u4e2a\u8bbe\u4e3a\u5faa\u73af\u64ad\u653e\u3002\n"
                 "\u5df2\u5339\u914d 9 \u4e2a MP3\uff1b\u7f3a\u5c11 2 \u4e2a\uff1b\u6709 1 "
                 "\u4e2a\u6587\u4ef6\u540d\u4e0d\u552f\u4e00\u3002",
     }},
    {"showImportedFromAudiocues(\"<name>\")",
     [](const AppLocalizations& t) { return t.showImportedFromAudiocues("<name>"); },
     {
         /* de */ "Show \"<name>\" von AudioCues importiert!",
         /* en */ "Show \"<name>\" imported from AudioCues!",
         /* es */ "\u00a1Show \"<name>\" importado desde AudioCues!",
         /* fr */ "Show \u00ab <name> \u00bb import\u00e9 depuis AudioCues !",
         /* it */ "Show \"<name>\" importato da AudioCues!",
         /* ja */ "\u30b7\u30e7\u30fc\u300c<name>\u300d\u3092AudioCues\u304b\u3089\u30a4\u30f3\u30dd\u30fc\u30c8"
                 "\u3057\u307e\u3057\u305f\uff01",
         /* pt */ "Show \"<name>\" importado do AudioCues!",
         /* zh */ "\u6f14\u51fa\u201c<name>\u201d\u5df2\u4ece AudioCues \u5bfc\u5165\uff01",
     }},
    {"importedOfTotalCues(9, 12)", [](const AppLocalizations& t) { return t.importedOfTotalCues(9, 12); },
     {
         /* de */ "(9/12 Cues)",
         /* en */ "(9/12 cues)",
         /* es */ "(9/12 cues)",
         /* fr */ "(9/12 cues)",
         /* it */ "(9/12 cues)",
         /* ja */ "\uff089/12 cues\uff09",
         /* pt */ "(9/12 cues)",
         /* zh */ "\uff089/12 cues\uff09",
     }},
    {"skippedCount(1)", [](const AppLocalizations& t) { return t.skippedCount(1); },
     {
         /* de */ "1 \u00fcbersprungen",
         /* en */ "1 skipped",
         /* es */ "1 omitida",
         /* fr */ "1 ignor\u00e9",
         /* it */ "1 saltata",
         /* ja */ "1\u4ef6\u30b9\u30ad\u30c3\u30d7",
         /* pt */ "1 ignorada",
         /* zh */ "1 \u4e2a\u5df2\u8df3\u8fc7",
     }},
    {"skippedCount(0)", [](const AppLocalizations& t) { return t.skippedCount(0); },
     {
         /* de */ "0 \u00fcbersprungen",
         /* en */ "0 skipped",
         /* es */ "0 omitidas",
         /* fr */ "0 ignor\u00e9s",
         /* it */ "0 saltate",
         /* ja */ "0\u4ef6\u30b9\u30ad\u30c3\u30d7",
         /* pt */ "0 ignoradas",
         /* zh */ "0 \u4e2a\u5df2\u8df3\u8fc7",
     }},
    {"errorImportingAudiocues(\"<error>\")",
     [](const AppLocalizations& t) { return t.errorImportingAudiocues("<error>"); },
     {
         /* de */ "Fehler beim Importieren von AudioCues: <error>",
         /* en */ "Error importing AudioCues: <error>",
         /* es */ "Error al importar AudioCues: <error>",
         /* fr */ "Erreur lors de l'import AudioCues : <error>",
         /* it */ "Errore durante l'importazione di AudioCues: <error>",
         /* ja */ "AudioCues\u306e\u30a4\u30f3\u30dd\u30fc\u30c8\u30a8\u30e9\u30fc: <error>",
         /* pt */ "Erro ao importar AudioCues: <error>",
         /* zh */ "\u5bfc\u5165 AudioCues \u51fa\u9519\uff1a<error>",
     }},
    {"converted(\"<list>\")", [](const AppLocalizations& t) { return t.converted("<list>"); },
     {
         /* de */ "\u2705 Konvertiert: <list>",
         /* en */ "\u2705 Converted: <list>",
         /* es */ "\u2705 Convertido: <list>",
         /* fr */ "\u2705 Converti : <list>",
         /* it */ "\u2705 Convertito: <list>",
         /* ja */ "\u2705 \u5909\u63db\u6e08\u307f: <list>",
         /* pt */ "\u2705 Convertido: <list>",
         /* zh */ "\u2705 \u5df2\u8f6c\u6362\uff1a<list>",
     }},
    {"audioCount(1)", [](const AppLocalizations& t) { return t.audioCount(1); },
     {
         /* de */ "1 Audio",
         /* en */ "1 audio",
         /* es */ "1 audio",
         /* fr */ "1 audio",
         /* it */ "1 audio",
         /* ja */ "\u30aa\u30fc\u30c7\u30a3\u30aa1\u4ef6",
         /* pt */ "1 \u00e1udio",
         /* zh */ "1 \u4e2a\u97f3\u9891",
     }},
    {"audioCount(3)", [](const AppLocalizations& t) { return t.audioCount(3); },
     {
         /* de */ "3 Audio",
         /* en */ "3 audio",
         /* es */ "3 audio",
         /* fr */ "3 audio",
         /* it */ "3 audio",
         /* ja */ "\u30aa\u30fc\u30c7\u30a3\u30aa3\u4ef6",
         /* pt */ "3 \u00e1udio",
         /* zh */ "3 \u4e2a\u97f3\u9891",
     }},
    {"debugReport(\"<path>\")", [](const AppLocalizations& t) { return t.debugReport("<path>"); },
     {
         /* de */ "\U0001f4c4 Debug-Bericht: <path>",
         /* en */ "\U0001f4c4 Debug report: <path>",
         /* es */ "\U0001f4c4 Informe de depuraci\u00f3n: <path>",
         /* fr */ "\U0001f4c4 Rapport de d\u00e9bogage : <path>",
         /* it */ "\U0001f4c4 Rapporto di debug: <path>",
         /* ja */ "\U0001f4c4 \u30c7\u30d0\u30c3\u30b0\u30ec\u30dd\u30fc\u30c8: <path>",
         /* pt */ "\U0001f4c4 Relat\u00f3rio de debug: <path>",
         /* zh */ "\U0001f4c4 \u8c03\u8bd5\u62a5\u544a\uff1a<path>",
     }},
    {"audioFilesCopiedFrom(1)", [](const AppLocalizations& t) { return t.audioFilesCopiedFrom(1); },
     {
         /* de */ "1 Audiodatei aus ZIP kopiert.",
         /* en */ "1 audio file copied from ZIP.",
         /* es */ "1 archivo de audio copiado del ZIP.",
         /* fr */ "1 fichier audio copi\u00e9 depuis le ZIP.",
         /* it */ "1 file audio copiato dallo ZIP.",
         /* ja */ "ZIP\u304b\u30891\u4ef6\u306e\u30aa\u30fc\u30c7\u30a3\u30aa\u30d5\u30a1\u30a4\u30eb\u3092"
                 "\u30b3\u30d4\u30fc\u3057\u307e\u3057\u305f\u3002",
         /* pt */ "1 ficheiro de \u00e1udio copiado do ZIP.",
         /* zh */ "\u5df2\u4ece ZIP \u590d\u5236 1 \u4e2a\u97f3\u9891\u6587\u4ef6\u3002",
     }},
    {"audioFilesCopiedFrom(0)", [](const AppLocalizations& t) { return t.audioFilesCopiedFrom(0); },
     {
         /* de */ "0 Audiodateien aus ZIP kopiert.",
         /* en */ "0 audio files copied from ZIP.",
         /* es */ "0 archivos de audio copiados del ZIP.",
         /* fr */ "0 fichiers audio copi\u00e9s depuis le ZIP.",
         /* it */ "0 file audio copiati dallo ZIP.",
         /* ja */ "ZIP\u304b\u30890\u4ef6\u306e\u30aa\u30fc\u30c7\u30a3\u30aa\u30d5\u30a1\u30a4\u30eb\u3092"
                 "\u30b3\u30d4\u30fc\u3057\u307e\u3057\u305f\u3002",
         /* pt */ "0 ficheiros de \u00e1udio copiados do ZIP.",
         /* zh */ "\u5df2\u4ece ZIP \u590d\u5236 0 \u4e2a\u97f3\u9891\u6587\u4ef6\u3002",
     }},
    {"audioFilesNotFound(1)", [](const AppLocalizations& t) { return t.audioFilesNotFound(1); },
     {
         /* de */ "1 Audiodatei nicht im ZIP gefunden.",
         /* en */ "1 audio file not found in ZIP.",
         /* es */ "1 archivo de audio no encontrado en el ZIP.",
         /* fr */ "1 fichier audio introuvable dans le ZIP.",
         /* it */ "1 file audio non trovato nello ZIP.",
         /* ja */ "ZIP\u5185\u306b1\u4ef6\u306e\u30aa\u30fc\u30c7\u30a3\u30aa\u30d5\u30a1\u30a4\u30eb\u304c"
                 "\u898b\u3064\u304b\u308a\u307e\u305b\u3093\u3067\u3057\u305f\u3002",
         /* pt */ "1 ficheiro de \u00e1udio n\u00e3o encontrado no ZIP.",
         /* zh */ "ZIP \u4e2d\u672a\u627e\u5230 1 \u4e2a\u97f3\u9891\u6587\u4ef6\u3002",
     }},
    {"audioFilesNotFound(0)", [](const AppLocalizations& t) { return t.audioFilesNotFound(0); },
     {
         /* de */ "0 Audiodateien nicht im ZIP gefunden.",
         /* en */ "0 audio files not found in ZIP.",
         /* es */ "0 archivos de audio no encontrados en el ZIP.",
         /* fr */ "0 fichiers audio introuvables dans le ZIP.",
         /* it */ "0 file audio non trovati nello ZIP.",
         /* ja */ "ZIP\u5185\u306b0\u4ef6\u306e\u30aa\u30fc\u30c7\u30a3\u30aa\u30d5\u30a1\u30a4\u30eb\u304c"
                 "\u898b\u3064\u304b\u308a\u307e\u305b\u3093\u3067\u3057\u305f\u3002",
         /* pt */ "0 ficheiros de \u00e1udio n\u00e3o encontrados no ZIP.",
         /* zh */ "ZIP \u4e2d\u672a\u627e\u5230 0 \u4e2a\u97f3\u9891\u6587\u4ef6\u3002",
     }},
    {"exportError(\"<error>\")", [](const AppLocalizations& t) { return t.exportError("<error>"); },
     {
         /* de */ "Exportfehler: <error>",
         /* en */ "Export error: <error>",
         /* es */ "Error en la exportaci\u00f3n: <error>",
         /* fr */ "Erreur d'export : <error>",
         /* it */ "Errore di esportazione: <error>",
         /* ja */ "\u30a8\u30af\u30b9\u30dd\u30fc\u30c8\u30a8\u30e9\u30fc\uff1a<error>",
         /* pt */ "Erro na exporta\u00e7\u00e3o: <error>",
         /* zh */ "\u5bfc\u51fa\u9519\u8bef\uff1a<error>",
     }},
    {"copyLibrary(\"<name>\")", [](const AppLocalizations& t) { return t.copyLibrary("<name>"); },
     {
         /* de */ "<name> (Kopie)",
         /* en */ "<name> (Copy)",
         /* es */ "<name> (Copia)",
         /* fr */ "<name> (Copie)",
         /* it */ "<name> (Copia)",
         /* ja */ "<name>\uff08\u30b3\u30d4\u30fc\uff09",
         /* pt */ "<name> (C\u00f3pia)",
         /* zh */ "<name>\uff08\u526f\u672c\uff09",
     }},
};

// Each ROW names a getter without arguments and gives its English text; expectPlainRows reads the
// result back as key, member and english. Some getters share an English text, such as
// renameShowManager and renameShowTitle with "Rename Show". They still need a row each, because
// they are separate methods that another language may word differently. The order of the rows has
// no effect. ROW is undefined after the last table, so new rows have to go above that point.
const std::vector<PlainRow> kShowManagerRows = {
    ROW(noShowsFound, "No shows found."),
    ROW(activateShow, "Activate Show"),
    ROW(activePlaylistManager, "Active Playlist"),
    ROW(thisPlaylistIsEmpty, "This playlist is empty.\nOpen it to add acts."),
    ROW(restoreManager, "Restore"),
    ROW(duplicateShow, "Duplicate show"),
    ROW(renameShowManager, "Rename Show"),
    ROW(resetShowManager, "Reset Show"),
    ROW(deleteShowManager, "Delete Show"),
    ROW(newShow, "New Show"),
    ROW(showName, "Show name"),
    ROW(showNameHint, "E.g.: Stage show"),
    ROW(create, "Create"),
    ROW(renameShowTitle, "Rename Show"),
    ROW(resetShowTitle, "Reset Show"),
    ROW(reset, "Reset"),
    ROW(show, "Show"),
    ROW(showReset, "Show reset"),
    ROW(deleteShowTitle, "Delete Show"),
    ROW(deleteManager, "Delete"),
    ROW(cannotDeleteOnlyPlaylist, "Cannot delete the only playlist."),
    ROW(playlistDeleted, "Playlist deleted"),
    ROW(duplicating, "Duplicating..."),
    ROW(showMigration, "Show Migration"),
    ROW(yesMigrate, "Yes, Migrate"),
    ROW(activePlaylistBadge, "Active Playlist"),
    ROW(rename, "Rename"),
    ROW(exportZip, "Export (.zip)"),
    ROW(info, "Info"),
    ROW(moveToShow, "Move to Show"),
    ROW(moveToPlaylist, "Move to Playlist"),
    ROW(cuesInfoLabel, "Cues"),
    ROW(audioFiles, "Audio files"),
    ROW(size, "Size"),
    ROW(id, "ID"),
    ROW(open, "Open"),
    ROW(noActDividerFound,
        "No Act divider found in this show. Add acts from the main menu (Add \u2192 Show \u2192 New Act)."),
    ROW(openShow, "Open Show"),
    ROW(hideAct, "Hide Act"),
    ROW(reEnableAct, "Re-enable Act"),
    ROW(renameAct, "Rename Act"),
    ROW(duplicateAct, "Duplicate Act"),
    ROW(exportAct, "Export Act"),
    ROW(moveToAnotherPlaylist, "Move to another Playlist"),
    ROW(extractAsNewShow, "Extract as new Show"),
    ROW(removeAct, "Remove Act"),
    ROW(actNameManager, "Act name"),
    ROW(cellsWithoutActCanBeEdited, "Cells without an act can be edited in the main list."),
    ROW(actDuplicated, "Act duplicated"),
    ROW(actCopy, "Act (Copy)"),
    ROW(cellsWithoutActCannotBeDuplicated, "Cells without an act cannot be duplicated as an act."),
    ROW(cellsWithoutActCannotBeHidden, "Cells without an act cannot be hidden as an act."),
    ROW(cellsWithoutActCanBeRemoved, "Cells without an act can be removed in the main list."),
    ROW(moveActToPlaylist, "Move Act to Playlist"),
    ROW(targetShowHasNo, "The target show has no playlists."),
    ROW(cellsWithoutActCannotBeMoved, "Cells without an act cannot be moved as an act."),
    ROW(createAnotherPlaylistFirst, "Create another playlist first to move the act."),
    ROW(createShow, "Create Show"),
    ROW(cellsWithoutActCannotBecome, "Cells without an act cannot become a playlist on their own."),
    ROW(actsReordered, "Acts reordered"),
    ROW(operationCouldNotBe, "The operation could not be completed safely. Your data was preserved."),
};

// Most rows here are single lines; eachAudioTrackWill is the one with line breaks. Its literal
// pieces join into a text with one blank line, so the shape check expects one "\n\n" and two "\n"
// from each language. Moving the breaks between the pieces changes nothing as long as the joined
// string is the same. The tables are namespace-scope constants, filled before main starts the
// tests, so the tests can read them without any setup.
const std::vector<PlainRow> kImportExportRows = {
    ROW(importPlaylistZip, "Import Playlist (.zip)"),
    ROW(checkingFile, "Checking file..."),
    ROW(formatNotRecognizedExpectedCorvaneZip,
        "Format not recognized. Expected: .corvane.zip, .corvane_show.zip or AudioCues."),
    ROW(formatNotRecognizedExpectedCorvaneBackup,
        "Format not recognized. Expected: Corvane backup (.zip) or AudioCues (.txt/.json)."),
    ROW(importingShow, "Importing show..."),
    ROW(importedShow, "Imported show"),
    ROW(fileNotFoundLibrary, "File not found."),
    ROW(importPleckRepertoire, "Import The Pleck repertoire?"),
    ROW(eachAudioTrackWill,
        "Each audio track will be followed by a targeted Stop cell. Automatic advance stays off. To stop a "
        "track, select the next Stop cell and press GO; then advance to the next track.\n"
        "\nVolume is converted from 0\u2013100 to 0\u20131. Fade-out applies when Stop runs. At natural "
        "completion, select the Stop cell and press GO. Fade-in is preserved. Missing files remain marked as "
        "pending."),
    ROW(pleckPathsBelongTo,
        "Pleck paths belong to another computer. Only MP3 files selected here are copied. The source file will "
        "not be changed."),
    ROW(import, "Import"),
    ROW(copyingAudio, "Copying audio..."),
    ROW(importingFromAudiocues, "Importing from AudioCues..."),
    ROW(audiocuesImport, "AudioCues Import"),
    ROW(importResult, "Import Result"),
    ROW(showIsReadyTo, "\U0001f4cb The show is ready to use. Open the playlist and check the cells."),
    ROW(stopLibrary, "Stop"),
    ROW(openingShareSheet, "Opening share sheet..."),
};
// clang-format on

#undef ROW

// Builds one object per language and hands ownership to the caller. The element at index i is the
// language whose enum value is i, and expectEveryLanguage depends on that when it pairs
// languages[l] with expected[l]. This needs the Language values to run without gaps from 0 to
// kLanguageCount - 1. Each call creates new objects, so tests share no language state with each
// other.
std::vector<std::unique_ptr<AppLocalizations>> everyLanguage() {
  std::vector<std::unique_ptr<AppLocalizations>> out;
  // Counting up from 0 is what gives the result its order; adding languages in another order would
  // make expectEveryLanguage compare, say, German text with the English string. A language added
  // to the enum is picked up here once kLanguageCount grows, and each ValueCase then needs one
  // more expected string.
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    // The cast is needed because an integer does not convert to an enum by itself. It performs no
    // range check, so the loop bound is what keeps i on a real language. Callers dereference the
    // stored pointers without testing them, so forLanguage has to deliver an object for each of
    // these values.
    out.push_back(AppLocalizations::forLanguage(static_cast<Language>(i)));
  }
  // The elements are unique_ptr and cannot be copied, so the vector is moved or built directly in
  // the caller's variable. The language objects live as long as that variable and are freed with
  // it.
  return out;
}

// Counts occurrences of part that do not overlap, scanning from left to right. In "a\n\nb\nc" it
// finds one "\n\n" and three "\n", because the two breaks of a pair also count as single ones.
// Three breaks in a row hold just one "\n\n": the search resumes after the first pair and finds a
// lone break. part must not be empty, since the search position would then stop moving; the calls
// here pass fixed texts that have at least one character.
std::size_t countOf(std::string_view text, std::string_view part) {
  // Unsigned like the sizes it comes from, and both sides of the comparisons in expectPlainRows
  // come from this function, so they have the same type. It stays 0 when part does not occur, and
  // also when text is empty.
  std::size_t n = 0;
  // The next search starts at + part.size(), just behind the match, which is what keeps matches
  // from overlapping and lets the loop end. After a match at the very end, that start equals
  // text.size(); find accepts this and returns npos, so no extra bounds check is needed.
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Runs each case against each language and compares the full strings, so punctuation, spaces and
// line breaks count as much as words. It only records failures and returns nothing: EXPECT_EQ lets
// the loops go on, so one run lists all the wrong texts and the calling test is marked as failed.
// With an empty table it would pass without checking anything; the size checks in
// TablesCoverEveryKey rule that out for the tables used here.
void expectEveryLanguage(const std::vector<ValueCase>& cases) {
  // Built once and reused for all cases, since the calls take the language by const reference.
  // Building it inside the loop would create the whole set again for each entry. It has exactly
  // kLanguageCount elements, which makes the unchecked languages[l] below valid.
  const auto languages = everyLanguage();
  // Taken by reference because a ValueCase holds a std::function and the array of expected views,
  // which would otherwise be copied on each round.
  for (const auto& c : cases) {
    // Stays active until the end of this round, so a failure in the inner loop shows which call
    // produced it. Without it the message would give the same source line for each entry of the
    // table.
    SCOPED_TRACE(c.call);
    // An index is used instead of a range loop because two sequences are walked together: the
    // language objects and the expected strings. Both have kLanguageCount elements, so one bound
    // covers them.
    for (std::size_t l = 0; l < kLanguageCount; ++l) {
      // For cellCount(1) with l = 0 this compares the German result with "1 Zelle", with l = 1 the
      // English one with "1 cell", and so on. The locale tag is added to the message only when the
      // comparison fails. Together with the trace label it names the exact string to correct. If
      // one language fails in nearly every entry, look at the order of the enum and the array
      // before changing single strings.
      EXPECT_EQ(c.text(*languages[l]), c.expected[l]) << languages[l]->localeTag();
    }
  }
}

// Compares exact wording for English only. For the other languages it checks that a text exists
// and has the same number of line breaks and product name mentions as the English text, so a
// translation can be reworded without touching the tables. A text that was left in English in
// another language passes too, because it has the right shape. Wording that must be the same
// across languages is pinned separately in SomeTextsAreTheSameInEveryLanguage.
void expectPlainRows(const std::vector<PlainRow>& rows) {
  // Created directly by its class instead of being taken from the list by index, so the exact
  // comparison does not depend on where English stands in the enum. The list below includes
  // English as well, which means its text also goes through the shape checks.
  const AppLocalizationsEn english;
  // Shared by all rows, as the getters are called on these objects and return texts without
  // arguments. The order does not matter in this function, because each language is compared with
  // the same English text of the row.
  const auto languages = everyLanguage();
  // The text stored in the row is the reference for both kinds of checks. When the English wording
  // changes on purpose, the row has to change with it; if the change adds or drops a line break,
  // the other languages have to follow too.
  for (const auto& row : rows) {
    // Names the getter in each failure below. It is the outer of two traces: the inner one adds
    // the language, so a message about a lost line break can be followed to one getter in one
    // language.
    SCOPED_TRACE(row.key);
    // row.member is a pointer to a member function, so the same loop can call a different getter
    // for each row. The parentheses around english.*row.member are required, because the call
    // operator binds tighter than .* and the expression would not compile without them. This is
    // the only check on wording in the function; the ones below compare counts against
    // row.english, not against the string returned here.
    EXPECT_EQ((english.*row.member)(), row.english);
    // A range loop is enough here, unlike in expectEveryLanguage, because there is no second list
    // to keep in step: the rows hold no text for the single languages.
    for (const auto& language : languages) {
      // The checks below have no message about the language, so this trace is what tells a failure
      // in Italian from one in Japanese. It ends with the round, before the next language is set
      // up.
      SCOPED_TRACE(std::string(language->localeTag()));
      // The pointer is dereferenced first because unique_ptr offers no ->* operator. The result is
      // kept in a variable so that the getter runs once and the four checks below look at the same
      // text.
      const auto text = ((*language).*row.member)();
      // This is the check that finds an absent text. The counts below cannot do it for most rows:
      // an English text without line breaks or product name gives 0 for each count, and an empty
      // string gives 0 as well. As a non-fatal check it lets the remaining ones run on the empty
      // text, which countOf handles by returning 0.
      EXPECT_FALSE(text.empty());
      // Line breaks are part of the layout: every language keeps the same ones.
      EXPECT_EQ(countOf(text, "\n\n"), countOf(row.english, "\n\n"));
      // Needed beside the check for blank lines, since that one misses single breaks.
      // thisPlaylistIsEmpty has one "\n" and no "\n\n", so a translation that ran its two
      // sentences together would pass above and fail here. The reverse also holds: "a\n\nb" and
      // "a\nb\nc" both have two breaks and differ only in the count of pairs. Where the breaks
      // stand in the text is not compared.
      EXPECT_EQ(countOf(text, "\n"), countOf(row.english, "\n"));
      // The search is case-sensitive, so the row that lists the expected file endings in lower
      // case counts 0, while the row that asks for a backup file counts 1. Because equal counts
      // are required, a translation may neither drop the name nor add it where the English text
      // does without it.
      EXPECT_EQ(countOf(text, "Corvane"), countOf(row.english, "Corvane")) << "the product name is never translated";
    }
  }
}

// Compares the number of entries in each table with a fixed number, so a row that is dropped by
// accident, for instance while resolving a merge, does not pass unnoticed. Only sizes are looked
// at, not which getters the entries call. Adding or removing an entry therefore means changing the
// number here in the same step. The two import and export tables are checked here as well, so a
// run filtered to ImportExportTexts skips their size check.
TEST(ShowManagerTexts, TablesCoverEveryKey) {
  // Counts entries, not methods: 32 methods give 39 entries because seven of them, such as
  // cellCount and removeActConfirm, are tried with two counts. A second sample for an existing
  // method raises the number too. The u suffix makes the literal unsigned like size(), which
  // avoids a signed and unsigned comparison inside the macro.
  EXPECT_EQ(kShowManagerCases.size(), 39u);
  // Here 18 methods give 23 entries. Five appear twice: showImportedWithPlaylists, skippedCount,
  // audioCount, audioFilesCopiedFrom and audioFilesNotFound.
  EXPECT_EQ(kImportExportCases.size(), 23u);
  // In the row tables each getter appears once, as there is no argument to vary, so this number is
  // also the number of getters covered.
  EXPECT_EQ(kShowManagerRows.size(), 61u);
  // As in the other row table, one row stands for one getter, so a new import or export text
  // without arguments raises this by one.
  EXPECT_EQ(kImportExportRows.size(), 18u);
}

// With the eight languages listed in the table, the 39 entries lead to 312 exact comparisons. A
// deliberate change of wording in one language means editing the string at that language's
// position, and for a method listed twice, such as showMigrationConfirm, in both entries.
TEST(ShowManagerTexts, KeysWithValuesGiveTheirTextInEveryLanguage) { expectEveryLanguage(kShowManagerCases); }

// Has the same test name as the one above, which is allowed because GoogleTest identifies a test
// by suite and name together. The separate suite lets the import and export texts run alone with
// the filter ImportExportTexts.*.
TEST(ImportExportTexts, KeysWithValuesGiveTheirTextInEveryLanguage) { expectEveryLanguage(kImportExportCases); }

// A failure on the English comparison points to the row or the English text, while a failure under
// a language trace points to that language's text. With eight languages, the 61 rows give 488
// texts to check for shape, beside the 61 exact English comparisons.
TEST(ShowManagerTexts, PlainKeysHaveTheirEnglishTextAndATextInEveryLanguage) { expectPlainRows(kShowManagerRows); }

// The rows with most to lose in translation are in this table: the long explanation with a blank
// line between its paragraphs, and the message that mentions the product name. For the other rows
// the shape checks come down to a text that is not empty and has no line break.
TEST(ImportExportTexts, PlainKeysHaveTheirEnglishTextAndATextInEveryLanguage) { expectPlainRows(kImportExportRows); }

// Pins labels that are meant to read the same in each language. The row tables also contain these
// getters, but expectPlainRows fixes only their English wording, so a translated "Cues" or "Show"
// would pass there. A language that needs its own word for one of them has to be taken out of this
// test on purpose.
TEST(ShowManagerTexts, SomeTextsAreTheSameInEveryLanguage) {
  // The vector returned by everyLanguage is a temporary, but a range loop keeps it alive until the
  // loop ends, so the references are valid inside the body. They must not be stored for use after
  // it.
  for (const auto& language : everyLanguage()) {
    // The expected strings are the same in each round, so without this trace a failure would not
    // show which language returned a different text.
    SCOPED_TRACE(std::string(language->localeTag()));
    // Concerns this one label only. The counter built by importedOfTotalCues has its own spelling
    // per language, with "Cues" in German and "cues" in the other entries of the table.
    EXPECT_EQ(language->cuesInfoLabel(), "Cues");
    // A two-letter label is easily changed in one language, for example to "Id", and the shape
    // checks would accept that, since the text is not empty and holds no line break.
    EXPECT_EQ(language->id(), "ID");
    // The label stays "Show" even where a sentence uses a local word: showImportedSuccessfully
    // expects Spectacle in French and Spettacolo in Italian. Do not align the two by changing this
    // getter.
    EXPECT_EQ(language->show(), "Show");
    // The whole phrase is fixed, including the word Import, although importErrorLibrary and the
    // other import messages are translated. Translating only the second word in one language would
    // fail here.
    EXPECT_EQ(language->audiocuesImport(), "AudioCues Import");
    // Two keys, one text: the card subtitle part and the badge in the playlist list.
    EXPECT_EQ(language->activePlaylistManager(), language->activePlaylistBadge());
  }
}

// Covers arguments that the tables leave out: empty names, names with quotes and line breaks, text
// that looks like a placeholder, and counts outside the usual range. The texts are expected to
// insert a name exactly as given, without trimming, escaping or expanding it. A caller that wants
// a tidy name has to prepare it before the call.
TEST(ShowManagerTexts, InsertedNamesAreKeptVerbatim) {
  // Two classes are used by name in this test because the expected strings belong to fixed
  // languages; no lookup by enum value is involved. The language objects are const or temporary,
  // which works since the getters can be called through a const reference, as the tables do.
  const AppLocalizationsEn en;
  // An empty name is not replaced by a default and the quotes around it stay, so the result has
  // two quotes side by side. Code that could pass an empty name will show exactly this text.
  EXPECT_EQ(en.actRemoved(""), "Act \"\" removed");
  // The backslashes belong to the C++ literal only. The name holds two quotes and one line break,
  // and the result adds two quotes around it: four quotes and one break in total, with nothing
  // escaped. The line break in the name makes a message of one line run over two.
  EXPECT_EQ(en.showRenamedTo("The \"Big\" One\nPart 2"), "Show renamed to \"The \"Big\" One\nPart 2\"");
  // A name that itself looks like a placeholder must come out unchanged. An implementation that
  // searched the finished text again for {name} could replace part of the user's input, and this
  // check would show it.
  EXPECT_EQ(en.copyManager("{name}"), "{name} (Copy)");
  // Both arguments are empty, so only the fixed parts remain. The French text puts a space inside
  // each quotation mark, and with nothing between them two spaces stand next to each other in both
  // places. They must not be collapsed. The temporary object lives until the comparison is
  // finished.
  EXPECT_EQ(AppLocalizationsFr().actMovedTo("", ""), "Acte \u00ab  \u00bb d\u00e9plac\u00e9 vers \u00ab  \u00bb");
  // Counts are plain digits, and only exactly 1 takes the singular.
  EXPECT_EQ(en.cellCount(1000000), "1000000 cells");
  // A negative count keeps its sign and takes the plural, because the singular depends on the
  // value being exactly 1, not on its size without the sign. It also needs a signed parameter: an
  // unsigned one would turn -1 into a very large number.
  EXPECT_EQ(en.cellCount(-1), "-1 cells");
  // The count here is part of a longer text, and the part after the bullet has to read just like
  // the result of cellCount(0). If the plural rule changes in one of the two, it has to change in
  // the other.
  EXPECT_EQ(en.hiddenActCellCount(0), "Hidden from playback \u2022 0 cells");
  // French is worth its own check because common plural rules, such as those of Unicode CLDR,
  // treat 0 as singular there and would give "0 cellule". The texts use the plural for 0, so
  // moving them to a library with those rules would change the wording and fail here and in the
  // tables.
  EXPECT_EQ(AppLocalizationsFr().cellCount(0), "0 cellules");
  EXPECT_EQ(AppLocalizationsPt().cellCount(0), "0 c\u00e9lulas");
  // Italian leaves the noun unchanged, so it has no ending in brackets, unlike English, where the
  // same call gives "1 playlist(s)". The table expects "3 playlist" for 3, which shows that the
  // missing ending is intended and not a form for 1 only.
  EXPECT_EQ(AppLocalizationsIt().playlistCount(1), "1 playlist");
  // The two numbers are joined by a slash without spaces, and the text ends in three separate full
  // stops, not in the single ellipsis character. That difference is hard to see in an editor but
  // enough to fail an exact comparison. Equal numbers, as on the last item of an import, get no
  // special wording.
  EXPECT_EQ(en.importingPlaylist(3, 3), "Importing playlist 3/3...");
}

}  // namespace
}  // namespace corvane
