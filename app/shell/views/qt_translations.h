#pragma once

#include <QString>
#include <memory>
#include <string_view>

class QTranslator;

namespace corvane {

// Qt's own texts (its file dialogs' "Look in", "File name", "Files of type", their buttons and
// columns) in the interface language. The name of Qt's base translation for one of the
// catalogue's languages, as the system installs it ("qtbase_de", "qtbase_pt_BR" for the
// catalogue's Brazilian Portuguese, "qtbase_zh_CN" for its simplified Chinese); empty for
// English, which Qt speaks by itself, and for any other code.
QString qtBaseTranslationName(std::string_view language);

// Qt's base translation for `language` from the system's Qt translations folder, ready to
// install; null for English, an unknown language or a file that is not there.
std::unique_ptr<QTranslator> loadQtBaseTranslation(std::string_view language);

}  // namespace corvane
