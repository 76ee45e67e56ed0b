#include "app/shell/views/qt_translations.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <array>
#include <utility>

namespace corvane {

QString qtBaseTranslationName(std::string_view language) {
  // Qt ships Portuguese and Chinese per country only: the catalogue's are Brazil's and the
  // simplified script of the mainland.
  static constexpr std::array<std::pair<std::string_view, const char*>, 7> kNames = {{
      {"de", "qtbase_de"},
      {"es", "qtbase_es"},
      {"fr", "qtbase_fr"},
      {"it", "qtbase_it"},
      {"ja", "qtbase_ja"},
      {"pt", "qtbase_pt_BR"},
      {"zh", "qtbase_zh_CN"},
  }};
  for (const auto& [code, name] : kNames) {
    if (code == language) return QString::fromLatin1(name);
  }
  return {};
}

std::unique_ptr<QTranslator> loadQtBaseTranslation(std::string_view language) {
  const QString name = qtBaseTranslationName(language);
  if (name.isEmpty()) return nullptr;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return nullptr;
  return translator;
}

}  // namespace corvane
