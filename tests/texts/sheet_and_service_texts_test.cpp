/*
 * Compares composed and fixed texts with exact strings, mostly language by language. The kRows
 * table pairs a call with one expected string per language, and the first test walks it by index,
 * using that index both to build the language and to pick the string. The other two tests check
 * the language picker's names and how unusual values pass through. Because the index is cast to
 * Language, the strings in a row must follow the enum's order.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts/app_localizations.h"

namespace corvane {
namespace {

// Texts of the settings sheets, the core services and the remote control screens whose words or
// value places differ between languages: every language, byte for byte, in the enum's order
// (de, en, es, fr, it, ja, pt, zh).
struct Row {
  // Used for the failure trace only. The compiler does not link it to the call beside it, so the
  // two have to be kept in step.
  const char* key;
  std::function<std::string(const AppLocalizations&)> call;
  // Indexed by the numeric Language value, so two swapped strings would be checked against the
  // wrong languages. Too many strings do not compile. Too few leave empty views at the end, and a
  // non-empty text then fails the comparison until its string is added.
  std::array<std::string_view, kLanguageCount> expected;
};

// The values are chosen to expose formatting: 0 and 1 show that counts get no special wording ("1
// pose(s)"), 1234567 that digits are not grouped, and 2.4.0 "beta" that quotes are not escaped.
// The dash given to nextCueLabel is a multi-byte character that must come through whole.
const std::vector<Row> kRows = {
    {"restoreSettingsToDefault", [](const AppLocalizations& t) { return t.restoreSettingsToDefault("Audio & Feedback"); },
     {"Einstellungen für \"Audio & Feedback\" auf Standardwerte zurücksetzen?",
      "Restore \"Audio & Feedback\" settings to default values?",
      "¿Restaurar la configuración de \"Audio & Feedback\" a los valores predeterminados?",
      "Restaurer les paramètres de \"Audio & Feedback\" aux valeurs par défaut ?",
      "Ripristinare le impostazioni predefinite di \"Audio & Feedback\"?",
      "「Audio & Feedback」の設定をデフォルトに戻しますか？",
      "Deseja restaurar as configurações de \"Audio & Feedback\" para os valores padrão?",
      "将「Audio & Feedback」恢复为默认设置？"}},
    {"invalidClip", [](const AppLocalizations& t) { return t.invalidClip(0); },
     {"Ungültiger Schnitt (0)",
      "Invalid clip (0)",
      "Corte inválido (0)",
      "Découpe invalide (0)",
      "Taglio non valido (0)",
      "無効なクリップ（0件）",
      "Corte inválido (0)",
      "无效剪辑（0）"}},
    {"commandWithoutTargetSettings", [](const AppLocalizations& t) { return t.commandWithoutTargetSettings(12); },
     {"Befehl ohne Ziel (12)",
      "Command without target (12)",
      "Comando sin destino (12)",
      "Commande sans cible (12)",
      "Comando senza destinazione (12)",
      "ターゲットのないコマンド（12件）",
      "Comando sem alvo (12)",
      "命令没有目标（12）"}},
    {"visionCalibratedPoseS", [](const AppLocalizations& t) { return t.visionCalibratedPoseS(1); },
     {"Vision kalibriert (1 Pose(n))",
      "Vision calibrated (1 pose(s))",
      "Vision calibrado (1 pose(s))",
      "Vision calibré (1 pose(s))",
      "Vision calibrato (1 posa/e)",
      "ビジョンキャリブレーション済み（1件のポーズ）",
      "Vision calibrado (1 pose(s))",
      "视觉已校准（1 个姿势）"}},
    {"activePoseSLoaded", [](const AppLocalizations& t) { return t.activePoseSLoaded(3); },
     {"3 aktive Pose(n) geladen. Vision bereit.",
      "3 active pose(s) loaded. Vision ready.",
      "3 pose(s) activa(s) cargada(s). Vision listo.",
      "3 pose(s) active(s) chargée(s). Vision prêt.",
      "3 posa/e attiva/e caricata/e. Vision pronto.",
      "3件のアクティブなポーズを読み込み。ビジョン準備完了。",
      "3 pose(s) ativa(s) carregada(s). Vision pronto.",
      "已加载 3 个活动姿势。视觉就绪。"}},
    {"versionIsAvailableFor", [](const AppLocalizations& t) { return t.versionIsAvailableFor("2.4.0 \"beta\""); },
     {"Version 2.4.0 \"beta\" ist jetzt für Windows verfügbar.",
      "Version 2.4.0 \"beta\" is available for Windows.",
      "La versión 2.4.0 \"beta\" ya está disponible para Windows.",
      "La version 2.4.0 \"beta\" est disponible pour Windows.",
      "La versione 2.4.0 \"beta\" è ora disponibile per Windows.",
      "Windows 用バージョン 2.4.0 \"beta\" が公開されました。",
      "A versão 2.4.0 \"beta\" já está disponível para Windows.",
      "Windows 版 2.4.0 \"beta\" 已发布。"}},
    {"audioCueSChecked", [](const AppLocalizations& t) { return t.audioCueSChecked(1234567); },
     {"1234567 Audio-Cue(s) geprüft. Keine Probleme.",
      "1234567 audio cue(s) checked. No issues.",
      "1234567 cue(s) de audio verificadas. Sin problemas.",
      "1234567 cue(s) audio vérifiée(s). Aucun problème.",
      "1234567 cue audio verificate. Nessun problema.",
      "1234567 件のオーディオキューを確認しました。問題ありません。",
      "1234567 cue(s) de áudio verificada(s). Nenhum problema.",
      "已检查 1234567 个音频提示。没有问题。"}},
    {"nextCueLabel", [](const AppLocalizations& t) { return t.nextCueLabel("—"); },
     {"Nächste: —",
      "Next: —",
      "Siguiente: —",
      "Suivante : —",
      "Prossima: —",
      "次：—",
      "Próxima: —",
      "下一项：—"}},
};

// Returns a new object owned by the caller, for an index below kLanguageCount. The enumerators
// have to run from 0 without gaps for the cast to reach each language.
std::unique_ptr<AppLocalizations> language(std::size_t i) {
  return AppLocalizations::forLanguage(static_cast<Language>(i));
}

TEST(SheetAndServiceTexts, EveryLanguageHasItsOwnExactText) {
  // Pins the table size, so a row deleted by mistake fails here and does not just leave one key
  // unchecked.
  ASSERT_EQ(kRows.size(), 8u);
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.key);
    for (std::size_t i = 0; i < kLanguageCount; ++i) {
      const auto texts = language(i);
      // The trace gives the key and the message gives the locale tag, which together identify one
      // string in the table.
      EXPECT_EQ(row.call(*texts), row.expected[i]) << texts->localeTag();
    }
  }
}

// A language's name is written in that language whatever the current one is, so users can find
// their own in the picker. English is not in this list; its name is checked in the settings and
// editor tests.
TEST(SheetAndServiceTexts, LanguageNamesReadTheSameInEveryLanguage) {
  using Member = std::string (AppLocalizations::*)() const;
  const std::pair<Member, std::string_view> names[] = {
      {&AppLocalizations::portugues, "Português"}, {&AppLocalizations::espanol, "Español"},
      {&AppLocalizations::francais, "Français"},   {&AppLocalizations::deutsch, "Deutsch"},
      {&AppLocalizations::italiano, "Italiano"},   {&AppLocalizations::nihongo, "日本語"},
      {&AppLocalizations::zhongwen, "中文"},
  };
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    const auto texts = language(i);
    for (const auto& [member, name] : names) EXPECT_EQ(((*texts).*member)(), name) << texts->localeTag();
    // "System default" is the one entry of the picker that is translated.
    if (texts->localeTag() != "en") {
      // Requires only that the text differs from the English wording, which is why English is
      // skipped. An untranslated copy fails, but the translations themselves are not pinned here.
      EXPECT_NE(texts->systemDefault(), "System default") << texts->localeTag();
    }
  }
}

// The values contain characters that formatting code might treat specially. "{7}" has to appear
// unchanged in the cue sentence, which shows that inserted text is not read as a placeholder.
TEST(SheetAndServiceTexts, ValuesGoInVerbatimWhereEachLanguagePutsThem) {
  const AppLocalizationsEn en;
  // A cue list or a failure text arrives as the caller wrote it, braces and line breaks included.
  EXPECT_EQ(en.cueSClipStart("3, 5, {7}"), "Cue(s) 3, 5, {7}: clip start \u2265 end. Audio will play in full.");
  // The line break stays inside the message and is neither escaped nor turned into a space, so
  // whoever displays the text must expect more than one line.
  EXPECT_EQ(en.couldNotCheckAudioCore("timeout\nretry"), "Could not check the audio route: timeout\nretry");
  // An empty section name leaves an empty pair of quotes, with no fallback wording.
  EXPECT_EQ(en.restoreSettingsToDefault(""), "Restore \"\" settings to default values?");
  // Zero is printed like any other level, and the percent sign comes from the text, so the caller
  // passes the bare number.
  EXPECT_EQ(en.controllerBatteryCritical(0), "Controller battery critical (0%)");
  EXPECT_EQ(en.keyButtonLabel("Space"), "Key Space");
  // The section name comes first in Japanese and inside corner brackets in Japanese and Chinese.
  EXPECT_EQ(AppLocalizationsJa().restoreSettingsToDefault("\"x\""),
            "\u300c\"x\"\u300d\u306e\u8a2d\u5b9a\u3092\u30c7\u30d5\u30a9\u30eb\u30c8\u306b\u623b\u3057\u307e\u3059\u304b\uff1f");
  // The FAQ answer quotes the editor's switch names with straight double quotes.
  EXPECT_EQ(en.inAudioEditorBehavior(),
            "In the audio editor, Behavior section, turn on \"Auto-play next\": when that sound ends, the next one "
            "comes in by itself. If you want both to come in at the same time, use \"Trigger simultaneously\".");
}

}  // namespace
}  // namespace corvane
