#include "app/settings/views/settings_sheet_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/settings/settings_labels.h"
#include "app/settings/views/settings_sheet_style.h"
#include "app/settings/views/settings_widgets.h"
#include "app/shell/locale_service.h"
#include "app/texts/app_localizations.h"
#include "platform/api/preference_store.h"

namespace corvane {

using namespace settings_sheet;

namespace {

// The picker's share of the window, and the strip above it that stays free for a tap that
// dismisses it.
constexpr double kPickerShare = 0.62;
constexpr int kDismissStrip = 48;

// Sizes the picker to its rows: at least its share of the window, more where the share
// would hide rows and the window has the room, so that on a low window every language shows
// without scrolling while the space above stays free. Set again whenever the window's
// height changes, before the sheet places itself.
class PickerHeight final : public QObject {
 public:
  PickerHeight(SheetOverlay* picker, QVBoxLayout* layout, QScrollArea* scroll)
      : QObject(picker), _picker(picker), _layout(layout), _scroll(scroll) {
    if (QWidget* window = picker->parentWidget()) window->installEventFilter(this);
    apply();
    // Once more when the rows are shown and polished, which is when their heights are final.
    QTimer::singleShot(0, this, [this] { apply(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _picker->parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
      apply();
    return QObject::eventFilter(watched, event);
  }

 private:
  // The panel's height with every row shown: the scroll area counts as the list it holds.
  int contentHeight() const {
    _picker->panel()->ensurePolished();
    const QMargins margins = _layout->contentsMargins();
    int height = margins.top() + margins.bottom();
    int shown = 0;
    for (int i = 0; i < _layout->count(); ++i) {
      QLayoutItem* item = _layout->itemAt(i);
      const bool list = item->widget() == _scroll && _scroll->widget();
      height += list ? _scroll->widget()->sizeHint().height() : item->sizeHint().height();
      ++shown;
    }
    return height + std::max(0, shown - 1) * std::max(0, _layout->spacing());
  }

  void apply() {
    const QWidget* window = _picker->parentWidget();
    if (!window || window->height() <= 0) return;
    const int windowHeight = window->height();
    const int share = static_cast<int>(windowHeight * kPickerShare);
    const int height = std::max(share, std::min(contentHeight(), windowHeight - kDismissStrip));
    _picker->setHeightFraction(static_cast<double>(height) / windowHeight);
  }

  SheetOverlay* _picker;
  QVBoxLayout* _layout;
  QScrollArea* _scroll;
};

}  // namespace

void SettingsSheetView::openLanguagePicker() {
  auto t = textsFrom(_options.texts);
  LocaleService& locale = _options.locale ? *_options.locale : LocaleService::instance();
  auto* picker = new SheetOverlay(parentWidget(), kPickerShare, false, 0xFF1E1E2C);
  picker->setObjectName("languagePicker");
  auto* layout = new QVBoxLayout(picker->panel());
  layout->setContentsMargins(18, 10, 18, 16);
  auto* handle = new QFrame(picker->panel());
  handle->setFixedSize(40, 4);
  handle->setStyleSheet("background: rgba(255,255,255,0.3); border-radius: 2px;");
  layout->addWidget(handle, 0, Qt::AlignHCenter);
  layout->addWidget(plainLabel(qs(t->selectLanguage()), picker->panel(), 17, true));
  layout->addWidget(divider(picker->panel()));
  // On a window too low for even the free height, the nine rows scroll rather than squeeze
  // into each other.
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
  new PickerHeight(picker, layout, scroll);
  picker->onDismissRequested = [pickerRef] {
    if (pickerRef) pickerRef->closeSheet();
  };
}

}  // namespace corvane
