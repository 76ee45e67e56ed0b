#include "app/settings/views/settings_sheet_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/settings/settings_labels.h"
#include "app/settings/views/settings_sheet_style.h"
#include "app/settings/views/settings_widgets.h"
#include "app/shell/locale_service.h"
#include "app/texts/app_localizations.h"
#include "platform/api/preference_store.h"

namespace corvane {

using namespace settings_sheet;

void SettingsSheetView::openLanguagePicker() {
  auto t = textsFrom(_options.texts);
  LocaleService& locale = _options.locale ? *_options.locale : LocaleService::instance();
  auto* picker = new SheetOverlay(parentWidget(), 0.62, false, 0xFF1E1E2C);
  picker->setObjectName("languagePicker");
  auto* layout = new QVBoxLayout(picker->panel());
  layout->setContentsMargins(18, 10, 18, 16);
  auto* handle = new QFrame(picker->panel());
  handle->setFixedSize(40, 4);
  handle->setStyleSheet("background: rgba(255,255,255,0.3); border-radius: 2px;");
  layout->addWidget(handle, 0, Qt::AlignHCenter);
  layout->addWidget(plainLabel(qs(t->selectLanguage()), picker->panel(), 17, true));
  layout->addWidget(divider(picker->panel()));
  // The sheet takes a share of the window: on a low window its nine rows scroll rather than
  // squeeze into each other.
  auto* scroll = new QScrollArea(picker->panel());
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(scrollAreaStyle());
  auto* list = new QWidget();
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  QPointer<SettingsSheetView> self(this);
  QPointer<SheetOverlay> pickerRef(picker);
  for (const LanguageOption& option : languageOptions()) {
    auto* row = new ClickableFrame(list);
    row->setObjectName(qs("language_" + option.code.value_or("system")));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(6, 8, 6, 8);
    const QString name = option.code ? qs(option.name) : qs(t->systemDefault());
    row->setAccessibleName(name);
    rowLayout->addWidget(plainLabel(name, row, 15), 1);
    if (languageOptionSelected(option, locale.value()))
      rowLayout->addWidget(iconLabel("check", 20, argb(kAccent), row));
    rows->addWidget(row);
    const std::optional<std::string> code = option.code;
    LocaleService* localePtr = &locale;
    row->onClick = [self, pickerRef, code, localePtr] {
      if (pickerRef) pickerRef->closeSheet();
      localePtr->setValue(code);
      if (!self) return;
      PreferenceStore& prefs = self->_model->deps().prefs ? *self->_model->deps().prefs : PreferenceStore::instance();
      if (code)
        prefs.setText(LocaleService::kKey, *code);
      else
        prefs.remove(LocaleService::kKey);
      // The whole sheet speaks the new language at once.
      QTimer::singleShot(0, self, [self] {
        if (self && !self->isClosing()) self->build();
      });
    };
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);
  picker->onDismissRequested = [pickerRef] {
    if (pickerRef) pickerRef->closeSheet();
  };
}

}  // namespace corvane
