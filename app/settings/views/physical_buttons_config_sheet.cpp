/*
 * Builds the page on which physical buttons are bound to show commands, with ButtonConfigManager
 * holding the bindings. Opening the page loads them, turns on listening and subscribes to the
 * learned key; close() or the destructor undoes the last two. A change starts at a capture or a
 * card, passes through editBinding and its choice dialogs, and ends in a binding_writer call on
 * the manager followed by save and rebuild, which draws the list anew from the manager. Dialog
 * answers arrive later, so those that touch the page hold a QPointer to it, and _disposed marks a
 * page that is shutting down.
 */
#include "app/settings/views/physical_buttons_config_sheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/devices/input/button_config_manager.h"
#include "app/settings/button_bindings.h"
#include "app/settings/views/settings_widgets.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/page_wheel.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"
#include "platform/api/preference_store.h"

namespace corvane {

namespace {

constexpr std::uint32_t kPrimary = 0xFF48ACC0;
constexpr std::uint32_t kRed = 0xFFFF5252;

// The rule is tied to the object name because QLabel is itself a QFrame in Qt: a plain "QFrame"
// rule would also draw the border and background on each label inside the card.
QFrame* card(QWidget* parent, const QString& name, std::uint32_t border = 0x1FFFFFFF) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(name);
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: #1E1E2C; border: 1px solid %2; border-radius: 12px; }")
                           .arg(name, cssColour(border)));
  return frame;
}

}  // namespace

// Returns null without a parent or a manager, and then `closed` is not called. Loading comes
// before construction because the constructor already draws the list from the manager.
PhysicalButtonsConfigSheet* openPhysicalButtonsPage(QWidget* parent, ButtonsPageDeps deps, std::function<void()> closed) {
  if (!parent || !deps.manager) return nullptr;
  // A failed load does not keep the page from opening; it is logged when there is a log function.
  try {
    deps.manager->load(deps.log);
  } catch (const std::exception& e) {
    // The page shows what the manager holds.
    if (deps.log) deps.log("BTN_CFG", std::string("❌ Erro ao carregar cache de botões: ") + e.what());
  }
  return new PhysicalButtonsConfigSheet(parent, std::move(deps), std::move(closed));
}

// Sets up the fixed frame once: top bar, scroll area and record button. Only the contents of
// _listLayout are replaced later, by rebuild(), so the connections made here last as long as the
// page.
PhysicalButtonsConfigSheet::PhysicalButtonsConfigSheet(QWidget* parent, ButtonsPageDeps deps, std::function<void()> closed)
    : SheetOverlay(parent, 1.0, true, 0xFF15151C), _deps(std::move(deps)), _closedCallback(std::move(closed)) {
  setObjectName("buttonsPage");
  _deps.manager->setListening(true);
  auto t = textsFrom(_deps.texts);
  auto* layout = new QVBoxLayout(panel());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* bar = new QFrame(panel());
  bar->setStyleSheet("background: #1E1E2C;");
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 6, 16, 6);
  auto* back = new QToolButton(bar);
  back->setObjectName("buttonsBack");
  back->setIcon(materialIcon("arrow_back", 24, Qt::white));
  back->setIconSize(QSize(24, 24));
  back->setAutoRaise(true);
  back->setAccessibleName(qs(t->cancel()));
  barRow->addWidget(back);
  barRow->addWidget(plainLabel("Controles do show", bar, 18, true), 1);
  layout->addWidget(bar);
  connect(back, &QToolButton::clicked, this, [this] { close(); });

  auto* scroll = new QScrollArea(panel());
  scrollPageOverUnfocusedControls(scroll);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(scrollAreaStyle());
  auto* holder = new QWidget();
  // This layout stays for the page's lifetime and receives a new _list at each rebuild(); its
  // parent widget is the scroll area's holder.
  _listLayout = new QVBoxLayout(holder);
  _listLayout->setContentsMargins(16, 12, 16, 24);
  scroll->setWidget(holder);
  layout->addWidget(scroll, 1);

  auto* bottom = new QFrame(panel());
  bottom->setStyleSheet("background: #1E1E2C;");
  auto* bottomRow = new QHBoxLayout(bottom);
  bottomRow->setContentsMargins(16, 10, 16, 12);
  auto* record = new QPushButton(materialIcon("add", 22, Qt::white), "Gravar botão", bottom);
  record->setObjectName("buttonsRecord");
  record->setMinimumHeight(50);
  record->setCursor(Qt::PointingHandCursor);
  record->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                       " font-weight: bold; font-size: 15px; }")
                            .arg(cssColour(kPrimary)));
  bottomRow->addWidget(record);
  layout->addWidget(bottom);
  connect(record, &QPushButton::clicked, this, [this] { startCapture(); });

  // The listener holds a QPointer instead of a bare `this`, so a late key event finds null once
  // the page is destroyed. It changes only the test card's text, not the whole list.
  QPointer<PhysicalButtonsConfigSheet> self(this);
  _learned = _deps.manager->learnedKey().listen([self](const std::optional<std::string>&) {
    if (self) self->refreshTestCard();
  });
  onDismissRequested = [this] { close(); };
  // The callback is moved into a local before it runs, so the call does not depend on the member
  // staying alive if the callback leads to the page being destroyed.
  onClosed = [this] {
    auto closedCallback = std::move(_closedCallback);
    if (closedCallback) closedCallback();
  };
  // Comes last because it needs _listLayout, and because it creates the label that
  // refreshTestCard() writes to.
  rebuild();
}

// Handles a page destroyed without close(), for example together with its parent widget. After
// close(), _disposed is already true and the manager is not touched a second time.
PhysicalButtonsConfigSheet::~PhysicalButtonsConfigSheet() {
  if (!_disposed) {
    _disposed = true;
    _learned.cancel();
    _deps.manager->cancelCapture();
    _deps.manager->setListening(false);
  }
}

// Ends the page's work with the manager before the sheet goes away. A second call while closing
// does nothing. The order matters: _disposed and _alive are changed first, so a capture that ends
// because of cancelCapture() finds a dead token and does not open the editor on a closing page.
void PhysicalButtonsConfigSheet::close() {
  if (isClosing()) return;
  _disposed = true;
  _alive.kill();
  _learned.cancel();
  // Presses run their commands again once the page is gone.
  _deps.manager->cancelCapture();
  _deps.manager->setListening(false);
  closeSheet();
}

void PhysicalButtonsConfigSheet::log(const std::string& tag, const std::string& message) {
  if (_deps.log) _deps.log(tag, message);
}

// Failures are logged and not passed on, so callers carry on with their next step either way. The
// change stays in the manager for as long as it lives.
void PhysicalButtonsConfigSheet::save() {
  try {
    _deps.manager->save();
  } catch (const std::exception& e) {
    // The page keeps showing the bindings held in memory.
    log("BTN_CFG", std::string("❌ Erro ao salvar botões: ") + e.what());
  }
}

// Common last step after a binding was changed in the manager. Saving comes before the _disposed
// check, so a change made just before the page closes is still stored, while the redraw and the
// two callbacks are left out. Both callbacks are optional.
void PhysicalButtonsConfigSheet::written(const NoticeText& notice, bool isError) {
  save();
  if (_disposed) return;
  rebuild();
  if (_deps.changed) _deps.changed();
  if (_deps.notice) _deps.notice(notice, isError);
}

// Shows the manager's current learned key, or the prompt when there is none. Called by the key
// listener and by rebuild(), since a new label starts out empty. Before the first rebuild there is
// no label and the call returns.
void PhysicalButtonsConfigSheet::refreshTestCard() {
  if (!_testSubtitle || _disposed) return;
  auto t = textsFrom(_deps.texts);
  const auto& key = _deps.manager->learnedKey().state();
  _testSubtitle->setText(key ? "Botão reconhecido: " + qs(buttonKeyLabel(*key, *t))
                             : QStringLiteral("Pressione um botão. Nenhuma ação será executada."));
}

// Throws the whole list away and draws it again from the manager, so no card has to be kept in
// step with its binding by hand. Since every card is replaced, pointers to widgets in the list
// must not be kept across a call; _testSubtitle is set again further down.
void PhysicalButtonsConfigSheet::rebuild() {
  if (_disposed) return;
  auto t = textsFrom(_deps.texts);
  // The old list is hidden at once but deleted only when control is back in the event loop.
  // rebuild() is often reached from a click on one of its own cards, for example delete, then
  // removeBinding(), then written(); deleting at once would destroy the button and the captured
  // key while they are still in use.
  if (_list) {
    _list->hide();
    _list->deleteLater();
  }
  _list = new QWidget(_listLayout->parentWidget());
  _listLayout->addWidget(_list);
  auto* rows = new QVBoxLayout(_list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);
  QPointer<PhysicalButtonsConfigSheet> self(this);

  // Space card.
  auto* space = new ClickableFrame(_list);
  space->setObjectName("buttonsSpaceGo");
  space->setAccessibleName(qs(t->spaceRunsGo()));
  space->setStyleSheet(clickableFrameStyle("background: #1E1E2C; border-radius: 12px;"));
  auto* spaceRow = new QHBoxLayout(space);
  spaceRow->setContentsMargins(14, 10, 14, 10);
  spaceRow->addWidget(iconLabel("keyboard", 26, argb(kPrimary), space));
  auto* spaceTexts = new QVBoxLayout();
  spaceTexts->addWidget(plainLabel(qs(t->spaceRunsGo()), space, 14, true));
  spaceTexts->addWidget(plainLabel(qs(t->worksOnMainShow()), space, 12, false, QColor(255, 255, 255, 150)));
  spaceRow->addLayout(spaceTexts, 1);
  auto* spaceSwitch = new SwitchIndicator(kPrimary, space);
  spaceSwitch->setObjectName("buttonsSpaceGoSwitch");
  spaceSwitch->setOn(_deps.manager->windowsSpaceGoEnabled());
  spaceRow->addWidget(spaceSwitch);
  // Reads the switch state at the time of the click instead of a value captured when the card was
  // drawn, so the click inverts what the manager holds now.
  space->onClick = [self] {
    if (self) self->setSpaceGo(!self->_deps.manager->windowsSpaceGoEnabled());
  };
  rows->addWidget(space);

  // Help card.
  QFrame* help = card(_list, "buttonsHelp");
  auto* helpRow = new QHBoxLayout(help);
  helpRow->setContentsMargins(14, 12, 14, 12);
  helpRow->addWidget(iconLabel("settings_remote", 26, argb(kPrimary), help), 0, Qt::AlignTop);
  auto* helpTexts = new QVBoxLayout();
  helpTexts->addWidget(plainLabel("Como usar seu controle", help, 14, true));
  helpTexts->addWidget(plainLabel("1. Se ele já funciona em outro aplicativo, já está conectado ao aparelho.\n"
                                  "2. Toque em “Gravar botão” e pressione a tecla que quer usar.\n"
                                  "3. Escolha o comando que ela deve executar no show.",
                                  help, 13, false, QColor(255, 255, 255, 200)));
  helpTexts->addWidget(plainLabel("Se o botão não for reconhecido aqui, esta versão do Corvane ainda não recebe um "
                                  "evento compatível desse botão.",
                                  help, 11, false, QColor(255, 255, 255, 130)));
  helpRow->addLayout(helpTexts, 1);
  rows->addWidget(help);

  // Test card.
  QFrame* test = card(_list, "buttonsTest", 0x6648ACC0);
  auto* testRow = new QHBoxLayout(test);
  testRow->setContentsMargins(14, 10, 14, 10);
  testRow->addWidget(iconLabel("checklist", 26, argb(kPrimary), test));
  auto* testTexts = new QVBoxLayout();
  testTexts->addWidget(plainLabel("Testar controle", test, 14, true));
  _testSubtitle = plainLabel("", test, 12, false, QColor(255, 255, 255, 170));
  _testSubtitle->setObjectName("buttonsTestText");
  testTexts->addWidget(_testSubtitle);
  testRow->addLayout(testTexts, 1);
  rows->addWidget(test);
  // Fills the new label straight away; otherwise a key learned before the rebuild would vanish
  // from the card until the next press.
  refreshTestCard();

  // Bindings.
  const std::vector<std::string> keys = sortedButtonKeys(*_deps.manager);
  rows->addWidget(plainLabel("Comandos configurados", _list, 15, true));
  QLabel* count = plainLabel(QString::number(keys.size()) + " botão(ões) gravado(s)", _list, 12, false,
                             QColor(255, 255, 255, 150));
  count->setObjectName("buttonsCount");
  rows->addWidget(count);
  if (keys.empty()) {
    auto* empty = new QWidget(_list);
    empty->setObjectName("buttonsEmpty");
    auto* column = new QVBoxLayout(empty);
    column->addWidget(iconLabel("settings_remote", 64, QColor(158, 158, 158), empty), 0, Qt::AlignHCenter);
    QLabel* none = plainLabel("Nenhum botão gravado", empty, 15, true);
    none->setAlignment(Qt::AlignHCenter);
    column->addWidget(none);
    QLabel* hint = plainLabel("Grave os botões que você quer usar para controlar o show.", empty, 12, false,
                              QColor(255, 255, 255, 150));
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    rows->addWidget(empty);
  }
  for (const std::string& key : keys) {
    // The pointer from configFor() is used without a check because the key was just listed by the
    // same manager and nothing changes the bindings in between. The binding is copied for use in
    // the rest of the loop body.
    const ActionConfig binding = *_deps.manager->configFor(key);
    // A binding without a type gives an empty string, which commandIconFor() is asked about like
    // any other type.
    const std::string type = configValue(binding, "type").value_or("");
    const CommandIcon icon = commandIconFor(type);
    auto* tile = new ClickableFrame(_list);
    tile->setObjectName(qs("buttonCard_" + key));
    tile->setStyleSheet(clickableFrameStyle(QStringLiteral("background: #1E1E2C; border: 1px solid %1; border-radius: 12px;")
                                                .arg(cssColour(icon.argb, 0.3))));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 8, 8);
    auto* badge = new QFrame(tile);
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px; border: none;").arg(cssColour(icon.argb, 0.2)));
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->addWidget(iconLabel(qs(icon.icon), 22, argb(icon.argb), badge), 0, Qt::AlignCenter);
    row->addWidget(badge);
    auto* names = new QVBoxLayout();
    names->setSpacing(1);
    // Shows the label stored with the binding, or the general text for "configured" when it has
    // none.
    const std::string label = configValue(binding, "label").value_or(t->configured());
    QLabel* title = plainLabel(qs(label), tile, 14, true);
    title->setStyleSheet("color: white; background: transparent; border: none;");
    names->addWidget(title);
    std::string subtitle = buttonKeyLabel(key, *t);
    // Only a binding with a "double_type" gets the second part, so the subtitle reads either as
    // the key name alone or as the key name followed by " · 2 toques: " and the double tap
    // command.
    if (auto dbl = configValue(binding, "double_type")) subtitle += " · 2 toques: " + doubleTapLabel(*dbl, *t);
    QLabel* sub = plainLabel(qs(subtitle), tile, 12, false, QColor(158, 158, 158));
    sub->setStyleSheet("color: #9E9E9E; background: transparent; border: none;");
    names->addWidget(sub);
    row->addLayout(names, 1);
    auto* edit = new QToolButton(tile);
    edit->setObjectName(qs("buttonEdit_" + key));
    edit->setIcon(materialIcon("settings", 20, QColor(255, 255, 255, 200)));
    edit->setAutoRaise(true);
    edit->setStyleSheet("border: none;");
    auto* remove = new QToolButton(tile);
    remove->setObjectName(qs("buttonDelete_" + key));
    remove->setIcon(materialIcon("delete", 20, argb(kRed)));
    remove->setAutoRaise(true);
    remove->setStyleSheet("border: none;");
    row->addWidget(edit);
    row->addWidget(remove);
    // The key is captured by value: `key` refers to an element of a vector that is gone when
    // rebuild() returns, while the click comes later.
    connect(edit, &QToolButton::clicked, this, [self, key] {
      if (self) self->editBinding(key);
    });
    connect(remove, &QToolButton::clicked, this, [self, key] {
      if (self) self->removeBinding(key);
    });
    // A click on the card itself opens the same editor as its settings button, so the two must
    // lead to the same call.
    tile->onClick = [self, key] {
      if (self) self->editBinding(key);
    };
    rows->addWidget(tile);
  }
  rows->addStretch(1);
}

// Changes the manager first and then stores the preference, so the switch takes effect even when
// the write fails; that failure is only logged. A null _deps.prefs means the shared store. No
// notice is shown, because the redrawn switch already tells the result.
void PhysicalButtonsConfigSheet::setSpaceGo(bool on) {
  _deps.manager->setWindowsSpaceGoEnabled(on);
  PreferenceStore& prefs = _deps.prefs ? *_deps.prefs : PreferenceStore::instance();
  if (!prefs.setBool(ButtonConfigManager::kSpaceGoKey, on)) log("BTN_CFG", "❌ Erro ao salvar: " + prefs.lastError());
  if (_disposed) return;
  rebuild();
  if (_deps.changed) _deps.changed();
}

void PhysicalButtonsConfigSheet::removeBinding(const std::string& key) {
  binding_writer::clear(*_deps.manager, key);
  written(NoticeText::of(&AppLocalizations::buttonRemoved));
}

// Starts two things that end together: a coroutine waiting for the manager's next key, and the
// dialog that tells the user to press it. A recognised key closes the dialog through
// onCaptureFinished; closing the dialog ends the wait through cancelCapture().
void PhysicalButtonsConfigSheet::startCapture() {
  if (_disposed) return;
  log("BTN_CAPTURE", "🔍 Modo captura INICIADO. Aguardando botão...");
  QPointer<PhysicalButtonsConfigSheet> self(this);
  const AliveToken alive = _alive.token();
  // The manager, page and token are passed as parameters, not captured. Parameters are copied into
  // the coroutine frame, whereas captures would live in the temporary lambda object, which is gone
  // after this statement while the coroutine may still be waiting.
  spawn([](ButtonConfigManager* manager, QPointer<PhysicalButtonsConfigSheet> page, AliveToken token) -> Task<void> {
    Task<std::optional<std::string>> capture = manager->captureNextKey();
    const std::optional<std::string> key = co_await std::move(capture);
    // Both checks are needed: the QPointer turns null only when the page is destroyed, while the
    // token already goes dead in close(), when the object still exists.
    if (page && token) page->captureEnded(key);
  }(_deps.manager, self, alive));
  openCaptureDialog();
}

// No key means that the wait ended without a button, so only the log line is written. With a key
// the editor opens, whether the key is new or already bound.
void PhysicalButtonsConfigSheet::captureEnded(const std::optional<std::string>& key) {
  log("BTN_CAPTURE", "🔍 Modo captura FINALIZADO. Resultado: " + key.value_or("null"));
  if (key) editBinding(*key);
}

void PhysicalButtonsConfigSheet::openCaptureDialog() {
  auto t = textsFrom(_deps.texts);
  auto* body = new QFrame();
  body->setObjectName("captureBox");
  body->setStyleSheet(QStringLiteral("QFrame#captureBox { background: %1; border-radius: 12px; }").arg(cssColour(kPrimary, 0.12)));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(18, 16, 18, 16);
  column->addWidget(iconLabel("touch_app", 56, argb(kPrimary), body), 0, Qt::AlignHCenter);
  QLabel* press = plainLabel(qs(t->pressButtonOnYour()), body, 15, true);
  press->setAlignment(Qt::AlignHCenter);
  column->addWidget(press);
  QLabel* wait = plainLabel("O Corvane está aguardando um botão. Se nada for reconhecido, esta versão ainda não recebe "
                            "um evento compatível desse botão.",
                            body, 12, false, QColor(255, 255, 255, 140));
  wait->setAlignment(Qt::AlignHCenter);
  column->addWidget(wait);
  QPointer<PhysicalButtonsConfigSheet> self(this);
  ButtonConfigManager* manager = _deps.manager;
  InputLog logger = _deps.log;
  // The result handler captures the manager and the log function but not the page, because ending
  // the capture must also work when the page is gone. It ignores which answer was given.
  QDialog* dialog = openButtonsDialog(this, "buttonCaptureDialog", "sensors", argb(kPrimary), qs(t->buttonCapture()),
                                      body, {{qs(t->cancel()), "captureCancel", 0xFFB0BEC5, false}},
                                      [manager, logger](std::optional<int>) {
                                        if (logger) logger("BTN_CAPTURE", "❌ Diálogo fechado (cancelado)");
                                        manager->cancelCapture();
                                      });
  QPointer<QDialog> dialogRef(dialog);
  // The manager closes the dialog through this hook. The QPointer covers a dialog the user has
  // already closed, and each new capture replaces the hook with one for its own dialog.
  manager->onCaptureFinished = [dialogRef] {
    if (dialogRef) dialogRef->done(QDialog::Accepted);
  };
}

// Offers the actions for one key and passes the answer on. A key without a binding gets 9 options;
// a bound one also gets double tap and clear, 11 in all, and the tap window as a 12th once a
// double tap is set. `current` is read only while the entries are built, so the later answer does
// not depend on that pointer staying valid.
void PhysicalButtonsConfigSheet::editBinding(const std::string& key) {
  if (_disposed) return;
  auto t = textsFrom(_deps.texts);
  const ActionConfig* current = _deps.manager->configFor(key);
  const bool bound = current != nullptr;
  const bool hasDouble = bound && configValue(*current, "double_type").has_value();
  // The id serves as the answer of the dialog, as the key for the icon, and as the command type
  // stored by assignCommand(), so all three must use the same spelling.
  auto option = [](const std::string& id, const std::string& text) {
    const CommandIcon icon = commandIconFor(id);
    return ChoiceEntry{ChoiceEntry::option, id, qs(text), qs(icon.icon), icon.argb, {}};
  };
  std::vector<ChoiceEntry> entries = {
      {ChoiceEntry::heading, "", qs(t->appFunctions()), {}, 0, {}},
      option("go", t->goFireNextCell()),
      option("stop", t->stopStopAll()),
      option("back", t->backOneCell()),
      option("forward", "Avançar agulha sem executar"),
      option("goto", t->gotoGoToCell()),
      {ChoiceEntry::divider, "", {}, {}, 0, {}},
      {ChoiceEntry::heading, "", qs(t->specificAudio()), {}, 0, {}},
      option("audio", t->playSpecificAudio()),
      {ChoiceEntry::divider, "", {}, {}, 0, {}},
      {ChoiceEntry::heading, "", qs(t->volumeButtons()), {}, 0, {}},
      option("volume_up", t->increaseVolume()),
      option("volume_down", t->decreaseVolume()),
      option("mute", t->muteUnmuteSound()),
  };
  if (bound) {
    entries.push_back({ChoiceEntry::divider, "", {}, {}, 0, {}});
    entries.push_back({ChoiceEntry::option, "double", "Configurar toque duplo", "touch_app", 0xFFFFFFFF, {}});
    if (hasDouble)
      entries.push_back(
          {ChoiceEntry::option, "double_window", "Ajustes avançados: tempo entre toques", "timer", 0xFFFFFFFF, {}});
    entries.push_back({ChoiceEntry::option, "clear", qs(t->clearConfiguration()), "delete", kRed, {}});
  }
  QPointer<PhysicalButtonsConfigSheet> self(this);
  openChoiceDialog(this, "buttonActionDialog", qs(t->buttonAction()), {}, entries,
                   [self, key](std::optional<std::string> answer) {
                     // An empty answer means nothing was chosen. The page may also have been
                     // closed or destroyed while the dialog was open, and then the answer is
                     // dropped.
                     if (!self || !answer || self->_disposed) return;
                     const std::string& type = *answer;
                     if (type == "double") {
                       self->editDoubleTap(key);
                     } else if (type == "double_window") {
                       self->editTapWindow(key);
                     } else if (type == "audio") {
                       self->assignAudio(key);
                     } else if (type == "clear") {
                       binding_writer::clear(*self->_deps.manager, key);
                       self->written(NoticeText::of(&AppLocalizations::configurationRemoved));
                     } else {
                       // Everything without its own branch is a command type, so a new plain
                       // command only needs an entry above. A new entry that is not a command
                       // needs a branch before this one.
                       self->assignCommand(key, type);
                     }
                   });
}

// Binds a command to the key. Only "goto" needs a target cue and asks for it first; "stop", for
// example, goes straight to `finish` with no target.
void PhysicalButtonsConfigSheet::assignCommand(const std::string& key, const std::string& type) {
  QPointer<PhysicalButtonsConfigSheet> self(this);
  // Holds copies of the key and the type because for "goto" it runs after this method has
  // returned, when the references may no longer be valid.
  auto finish = [self, key, type](const std::optional<SimpleCue>& target) {
    if (!self || self->_disposed) return;
    auto t = textsFrom(self->_deps.texts);
    binding_writer::assignCommand(*self->_deps.manager, key, type, target, *t);
    // The binding keeps the label of the moment; the notice names it in the language it is read in.
    const std::string title = target ? target->title() : std::string();
    self->written(NoticeText::rendered([type, title](const AppLocalizations& texts) {
      return texts.buttonConfigured(commandLabel(type, title, texts));
    }));
  };
  if (type != "goto") {
    finish(std::nullopt);
    return;
  }
  auto t = textsFrom(_deps.texts);
  std::vector<ChoiceEntry> entries;
  // Rows are numbered from 1 for the reader, so the cue at index 0 appears as "1. " and its title.
  // The answer is the cue's id, not its number.
  for (std::size_t i = 0; i < _deps.cues.size(); ++i)
    entries.push_back({ChoiceEntry::option, _deps.cues[i].id(),
                       QString::number(i + 1) + ". " + qs(_deps.cues[i].title()), {}, 0xFFFFFFFF, {}});
  const std::vector<SimpleCue> cues = _deps.cues;
  openChoiceDialog(this, "chooseTargetDialog", qs(t->chooseTargetCell()), {}, entries,
                   [finish, cues](std::optional<std::string> id) {
                     if (!id) return;
                     // Uses the copied list, so the search does not read the page's members, which
                     // may be gone by now. The first cue with the id is taken; if none matches,
                     // the binding stays as it is.
                     for (const auto& cue : cues)
                       if (cue.id() == *id) return finish(cue);
                   });
}

// Like the "goto" path, but limited to cues that audioCuesOf() returns. With none, an error notice
// is shown in place of an empty dialog and the binding is left alone.
void PhysicalButtonsConfigSheet::assignAudio(const std::string& key) {
  auto t = textsFrom(_deps.texts);
  const std::vector<SimpleCue> audio = audioCuesOf(_deps.cues);
  if (audio.empty()) {
    if (_deps.notice) _deps.notice(NoticeText::of(&AppLocalizations::noAudioCellsIn), true);
    return;
  }
  std::vector<ChoiceEntry> entries;
  for (const auto& cue : audio)
    entries.push_back({ChoiceEntry::option, cue.id(), qs(cue.title()), "audiotrack", 0xFF64FFDA, qs(pathTail(cue.path()))});
  QPointer<PhysicalButtonsConfigSheet> self(this);
  openChoiceDialog(this, "chooseAudioDialog", qs(t->chooseAudio()), {}, entries,
                   [self, key, audio](std::optional<std::string> id) {
                     if (!self || !id || self->_disposed) return;
                     for (const auto& cue : audio) {
                       if (cue.id() != *id) continue;
                       // Texts are fetched again at the time of the answer, so the label is
                       // written in the language in use then, not the one in use when the dialog
                       // opened.
                       auto texts = textsFrom(self->_deps.texts);
                       binding_writer::assignAudio(*self->_deps.manager, key, cue, *texts);
                       self->written(NoticeText::of(&AppLocalizations::buttonConfiguredForAudio, cue.title()));
                       return;
                     }
                   });
}

// A double tap is an addition to an existing binding, so an unbound key is turned away. The entry
// for switching it off appears only when there is a double tap to remove.
void PhysicalButtonsConfigSheet::editDoubleTap(const std::string& key) {
  const ActionConfig* current = _deps.manager->configFor(key);
  if (!current) return;
  std::vector<ChoiceEntry> entries = {
      {ChoiceEntry::option, "forward", "Avançar agulha sem executar", "arrow_forward", 0xFF448AFF, {}},
      {ChoiceEntry::option, "back", "Voltar agulha sem executar", "arrow_back", 0xFF448AFF, {}},
      {ChoiceEntry::option, "go", "Executar próxima célula", "play_arrow", 0xFF69F0AE, {}},
      {ChoiceEntry::option, "stop", "Parar execução", "stop_circle", kRed, {}},
  };
  if (configValue(*current, "double_type")) {
    entries.push_back({ChoiceEntry::divider, "", {}, {}, 0, {}});
    entries.push_back({ChoiceEntry::option, "clear", "Desativar toque duplo", "timer_off", kRed, {}});
  }
  QPointer<PhysicalButtonsConfigSheet> self(this);
  openChoiceDialog(this, "doubleTapDialog", "Ação de toque duplo",
                   "O Corvane espera 0,5 s para saber se haverá um segundo toque.", entries,
                   [self, key](std::optional<std::string> answer) {
                     if (!self || !answer || self->_disposed) return;
                     // "clear" goes through the same call as the command types; only the notice
                     // tells the two cases apart.
                     binding_writer::setDoubleTap(*self->_deps.manager, key, *answer);
                     self->written(*answer == "clear" ? "Toque duplo desativado." : "Ação de toque duplo configurada.");
                   });
}

// Sets how long to wait for a second tap. It applies only to a binding that has a double tap;
// otherwise it returns without a dialog.
void PhysicalButtonsConfigSheet::editTapWindow(const std::string& key) {
  const ActionConfig* current = _deps.manager->configFor(key);
  if (!current || !configValue(*current, "double_type")) return;
  auto t = textsFrom(_deps.texts);
  const int start = tapWindowStartValue(*current);
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  QLabel* seconds = plainLabel(qs(tapWindowSecondsLabel(start)), body, 22, true, argb(kPrimary));
  seconds->setObjectName("tapWindowSeconds");
  seconds->setAlignment(Qt::AlignHCenter);
  column->addWidget(seconds);
  auto* slider = new QSlider(Qt::Horizontal, body);
  slider->setObjectName("tapWindowSlider");
  slider->setRange(0, 6);
  // Turns milliseconds into the nearest of seven positions, 0 to 6 for 300 to 900 ms. Adding 50
  // before the integer division rounds: 500 gives 250 / 100 = 2, which is 500 ms again, and 460
  // gives 210 / 100 = 2, also shown at the 500 ms position.
  slider->setValue((start - 300 + 50) / 100);
  column->addWidget(slider);
  QLabel* ms = plainLabel(QString::number(start) + " ms", body, 12, false, QColor(255, 255, 255, 160));
  ms->setAlignment(Qt::AlignHCenter);
  column->addWidget(ms);
  QLabel* note = plainLabel("Um tempo maior facilita o toque duplo, mas atrasa mais a ação de um toque.", body, 12, false,
                            QColor(255, 255, 255, 160));
  note->setAlignment(Qt::AlignHCenter);
  column->addWidget(note);
  // Shared by the slider and the result handler, so the handler does not have to read a slider
  // that may be gone. The slider is connected after its first setValue(), so this keeps the exact
  // starting value until the user moves it: 460 stays 460 if saved untouched.
  auto value = std::make_shared<int>(start);
  QObject::connect(slider, &QSlider::valueChanged, body, [value, seconds, ms](int position) {
    *value = 300 + position * 100;
    seconds->setText(qs(tapWindowSecondsLabel(*value)));
    ms->setText(QString::number(*value) + " ms");
  });
  QPointer<PhysicalButtonsConfigSheet> self(this);
  openButtonsDialog(this, "tapWindowDialog", "timer", argb(kPrimary), "Tempo entre toques", body,
                    {{qs(t->cancel()), "tapWindowCancel", 0xFFB0BEC5, false}, {"Salvar", "tapWindowSave", kPrimary, true}},
                    [self, key, value](std::optional<int> answer) {
                      // The answer is the index of the button: 0 is cancel and 1 is save. An empty
                      // answer also differs from 1, so dismissing the dialog changes nothing.
                      if (answer != 1 || !self) return;
                      binding_writer::setTapWindow(*self->_deps.manager, key, *value);
                      // Follows the steps of written() but without a notice: save first, then
                      // redraw and tell the home screen only if the page is still open.
                      self->save();
                      if (self->_disposed) return;
                      self->rebuild();
                      if (self->_deps.changed) self->_deps.changed();
                    });
}

}  // namespace corvane
