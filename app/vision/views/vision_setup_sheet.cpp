/*
 * Builds a scrolling settings sheet and keeps it in step with a shared VisionSetupSheetState. User
 * input goes out as calls on the state, and the state's callbacks come back into refresh(), which
 * copies source, threshold, presets, last result and extra gestures into the widgets. Hold
 * progress is the exception and only repaints its bar. The build methods must run before the
 * callbacks are registered and before the first refresh(), because that method uses the widgets
 * without null checks. The fullscreen preview is a separate page under the window, which the sheet
 * tracks and removes in its destructor.
 */
#include "app/vision/views/vision_setup_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/shell/views/material_icon.h"
#include "app/shell/views/page_wheel.h"
#include "app/vision/pose_action.h"
#include "app/vision/views/vision_camera_panel.h"
#include "app/vision/views/vision_line_panel.h"
#include "app/vision/views/vision_sheet_widgets.h"
#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_service.h"
#include "base/async.h"

namespace corvane {

using namespace vision_views;

namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet("background:rgba(255,255,255,30);border:none;");
  return line;
}

// A panel box of the sheet's column.
QWidget* panelBox(const QString& objectName, QWidget* parent, QVBoxLayout** layout) {
  // The caller receives the box and, through the layout pointer, the column to fill; that pointer
  // must not be null. The column belongs to the box.
  auto* box = new QWidget(parent);
  box->setObjectName(objectName);
  // A plain QWidget needs this attribute to paint the background and border of its style sheet.
  // The selector by object name keeps that style off the box's children.
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#%1{background:rgba(255,255,255,10);border:1px solid rgba(255,255,255,28);"
                                    "border-radius:14px;}")
                         .arg(objectName));
  *layout = new QVBoxLayout(box);
  (*layout)->setContentsMargins(12, 12, 12, 12);
  (*layout)->setSpacing(8);
  return box;
}

// The thin amber bar of the recogniser's hold progress.
class HoldBar : public QWidget {
 public:
  // The bar holds a share of the state and reads the progress only while painting, so it moves
  // only when someone calls update() on it. The sheet does so from its progress listener and from
  // refresh().
  explicit HoldBar(std::shared_ptr<VisionSetupSheetState> state, QWidget* parent)
      : QWidget(parent), _state(std::move(state)) {
    setObjectName("visionHoldProgress");
    setFixedHeight(4);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), argb(colours::kFaintFill));
    // Clamped so that a value outside 0 to 1 cannot draw a negative or overlong bar. A progress of
    // 0.25 on a bar 400 wide fills 100 pixels, and zero leaves only the faint track.
    const double progress = std::clamp(_state->holdProgress().value(), 0.0, 1.0);
    if (progress > 0) p.fillRect(QRectF(0, 0, width() * progress, height()), argb(colours::kAmber));
  }

 private:
  std::shared_ptr<VisionSetupSheetState> _state;
};

// The placeholder of a panel another screen provides.
QWidget* slotPlaceholder(QWidget* parent, VisionSlot slot, const VisionSetupSheetState& state) {
  // Both tables are indexed by the slot's enum value, so their order has to follow VisionSlot,
  // starting at zero. A new slot needs an entry in each.
  static constexpr std::array<const char*, 3> kNames{"go", "stop", "back"};
  static constexpr std::array<const char*, 3> kLabels{"GO", "STOP", "BACK"};
  const auto index = static_cast<std::size_t>(slot);
  auto* card = new QWidget(parent);
  // The name also serves as the style sheet's selector below, so it has to be set before the sheet
  // is built from it.
  card->setObjectName(QStringLiteral("visionQuickSlotCard_%1").arg(kNames[index]));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#%1{background:rgba(255,255,255,10);border:1px solid rgba(255,255,255,28);"
                                     "border-radius:12px;}")
                          .arg(card->objectName()));
  card->setMinimumHeight(96);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(10, 8, 10, 8);
  column->addWidget(plainLabel(kLabels[index], card, colours::kAmber, 0, true));
  // May be empty: the snapshot is then left unset and the name becomes a dash, so the card keeps
  // its shape.
  const auto pose = state.slotPose(slot);
  auto* mini = new MiniSnapshotPainter(card);
  mini->setMinimumHeight(44);
  if (pose) mini->setSnapshot(pose->landmarkSnapshot, argb(colours::kAmber));
  column->addWidget(mini, 1);
  auto* name = new ElidedLabel(card);
  name->setText(pose ? qs(pose->name) : QStringLiteral("—"));
  name->setColour(argb(colours::kGrey));
  column->addWidget(name);
  return card;
}

}  // namespace

// The state is moved into _state in the initialiser list, so the parameter is empty in the body
// and everything below has to use _state. The deps are needed only while building.
VisionSetupSheet::VisionSetupSheet(std::shared_ptr<VisionSetupSheetState> state, const VisionSetupSheetDeps& deps,
                                   QWidget* parent)
    : QWidget(parent), _state(std::move(state)) {
  setObjectName("visionSetupSheet");
  // Child widgets inherit this palette, which gives them light text on dark without a style sheet
  // on each one.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, argb(colours::kSheetBackground));
  pal.setColor(QPalette::WindowText, Qt::white);
  pal.setColor(QPalette::Text, Qt::white);
  pal.setColor(QPalette::ButtonText, Qt::white);
  pal.setColor(QPalette::Base, argb(0xFF24242F));
  pal.setColor(QPalette::Button, argb(0xFF2A2A36));
  pal.setColor(QPalette::Highlight, argb(colours::kAmber));
  pal.setColor(QPalette::ToolTipBase, argb(0xFF24242F));
  pal.setColor(QPalette::ToolTipText, Qt::white);
  setPalette(pal);
  // paintEvent draws the background with rounded top corners; an automatic fill would paint those
  // corners square.
  setAutoFillBackground(false);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 10, 0, 0);
  outer->setSpacing(0);
  // The drag handle.
  auto* handleRow = new QHBoxLayout;
  auto* handle = new QWidget(this);
  handle->setFixedSize(40, 4);
  handle->setAttribute(Qt::WA_StyledBackground);
  handle->setStyleSheet("background:rgba(255,255,255,60);border-radius:2px;");
  handleRow->addStretch(1);
  handleRow->addWidget(handle);
  handleRow->addStretch(1);
  outer->addLayout(handleRow);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 12, 16, 4);
  header->setSpacing(10);
  header->addWidget(iconLabel("visibility", 26, colours::kAmber, this));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  auto* title = plainLabel("CORVANE VISION", this, colours::kWhite, 18, true);
  title->setObjectName("visionSheetTitle");
  titles->addWidget(title);
  titles->addWidget(plainLabel("Configure seus 3 gestos de controle", this, colours::kGrey));
  header->addLayout(titles, 1);
  outer->addLayout(header);

  _scroll = new QScrollArea(this);
  scrollPageOverUnfocusedControls(_scroll);
  _scroll->setObjectName("visionSheetScroll");
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // qt_scrollarea_viewport is the object name Qt gives the viewport. It and the content are named
  // so that the dark background reaches them without spreading to the panels inside.
  _scroll->setStyleSheet(
      "QScrollArea{background:#1A1A24;border:none;}"
      "QWidget#qt_scrollarea_viewport,QWidget#visionSheetContent{background:#1A1A24;}"
      "QScrollBar:vertical{background:transparent;width:8px;}"
      "QScrollBar::handle:vertical{background:rgba(255,255,255,60);border-radius:4px;min-height:30px;}"
      "QScrollBar::add-line,QScrollBar::sub-line{height:0;}");
  // Created without a parent because setWidget() below hands it to the scroll area, which then
  // owns it.
  auto* content = new QWidget;
  content->setObjectName("visionSheetContent");
  content->setAutoFillBackground(false);
  _scroll->viewport()->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(14);

  auto* slotRow = new QHBoxLayout;
  slotRow->setSpacing(8);
  for (auto slot : {VisionSlot::go, VisionSlot::stop, VisionSlot::back}) {
    // The card factory is optional and may also return null for a slot; in both cases the
    // placeholder takes the place, so the row keeps three cards.
    QWidget* card = deps.quickSlotCard ? deps.quickSlotCard(content, slot, _state) : nullptr;
    if (!card) card = slotPlaceholder(content, slot, *_state);
    slotRow->addWidget(card, 1);
  }
  column->addLayout(slotRow);
  column->addWidget(buildPreviewPanel(content));
  column->addWidget(buildExtrasPanel(content));
  column->addStretch(1);
  _scroll->setWidget(content);
  outer->addWidget(_scroll, 1);

  // Kept out of the layouts so that it floats over the content without pushing it. Its place is
  // worked out in resizeEvent.
  _notice = new QLabel(this);
  _notice->setObjectName("visionSheetNotice");
  _notice->setTextFormat(Qt::PlainText);
  _notice->setWordWrap(true);
  _notice->hide();

  // These callbacks capture the bare this, so none may run once the sheet is gone. The returned
  // handles are kept in members for the sheet's lifetime.
  _changed = _state->onChanged([this] { refresh(); });
  _notices = _state->onNotice([this](const VisionSheetNotice& n) { showNotice(n); });
  // Progress can change many times during one hold, so it repaints the bar alone and does not run
  // the whole refresh().
  _hold = _state->holdProgress().listen([this](const double&) { _holdBar->update(); });
  _recognized = _state->lastRecognition().listen([this](const auto&) { refresh(); });
  _display = _state->display().addListener([this] { refresh(); });
  // Fills in the texts, selections and slider position that the build methods left blank.
  refresh();
}

// Null while no fullscreen page is open.
vision_views::VisionFullscreenPage* VisionSetupSheet::fullscreenPage() const { return _fullscreen.data(); }

VisionSetupSheet::~VisionSetupSheet() {
  // The page is a child of the window, not of the sheet, so it would otherwise stay behind.
  // deleteLater lets any handler of the page that is still running finish first.
  if (_fullscreen) _fullscreen->deleteLater();
}

// Besides returning the box, this sets the members that refresh() reads: the source buttons, the
// preview stack and its box, the line status, the calibration tile and the recognition panel.
QWidget* VisionSetupSheet::buildPreviewPanel(QWidget* parent) {
  QVBoxLayout* layout = nullptr;
  auto* box = panelBox("visionPreviewPanel", parent, &layout);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  heading->addWidget(iconLabel("visibility", 18, colours::kAmber, box));
  heading->addWidget(plainLabel("Preview ao vivo — teste seus gestos", box, colours::kWhite, 0, true), 1);
  layout->addLayout(heading);

  auto* sources = new QHBoxLayout;
  sources->setSpacing(8);
  struct Source {
    const char* label;
    const char* icon;
    const char* name;
    PreviewSource source;
  };
  // The position in this table becomes the index in _sources, and refresh() walks the same indices
  // with its own kOrder. The two orders have to match, or the wrong button lights up.
  static constexpr std::array<Source, 3> kSources{{{"Mãos", "pan_tool", "visionSourceHand", PreviewSource::hand},
                                                   {"Corpo", "accessibility_new", "visionSourceBody", PreviewSource::body},
                                                   {"Linha", "horizontal_rule", "visionSourceLine",
                                                    PreviewSource::linhaPluma}}};
  for (std::size_t i = 0; i < kSources.size(); ++i) {
    _sources[i] = new SourceButton(QString::fromUtf8(kSources[i].label), kSources[i].icon, box);
    _sources[i]->setObjectName(kSources[i].name);
    const auto source = kSources[i].source;
    // The click only asks the state to switch. Which button looks selected is decided in refresh()
    // from the state's source, so a switch that does not happen leaves the old one marked.
    connect(_sources[i], &QPushButton::clicked, this, [this, source] { spawn(_state->switchSource(source)); });
    sources->addWidget(_sources[i], 1);
  }
  layout->addLayout(sources);

  _previewStack = new QWidget;
  _camera = new VisionCameraPanel(_state, false, [this] { openFullscreen(); }, _previewStack);
  // Stands in for the camera panel while the fullscreen page is open. Both sit in one column and
  // refresh() shows exactly one of them.
  _blackBox = new QWidget(_previewStack);
  _blackBox->setObjectName("visionPreviewBlackBox");
  _blackBox->setAttribute(Qt::WA_StyledBackground);
  _blackBox->setStyleSheet("background:black;border-radius:14px;");
  _blackBox->hide();
  auto* stack = new QVBoxLayout(_previewStack);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(_camera);
  stack->addWidget(_blackBox);
  _previewBox = new AspectBox(_previewStack, box);
  _previewBox->setObjectName("visionPreviewArea");
  layout->addWidget(_previewBox);

  _lineStatus = new VisionLineStatus(_state, box);
  layout->addWidget(_lineStatus);
  _tile = new VisionCalibrationTile(_state, box);
  layout->addWidget(_tile);
  _recognition = buildRecognitionPanel(box);
  layout->addWidget(_recognition);
  return box;
}

// The result line and the threshold text are created empty; refresh() gives them their content and
// hides the whole panel for the line source.
QWidget* VisionSetupSheet::buildRecognitionPanel(QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName("visionRecognitionPanel");
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(8);
  _holdBar = new HoldBar(_state, panel);
  column->addWidget(_holdBar);
  _result = plainLabel({}, panel, colours::kFaintText);
  _result->setObjectName("visionRecognitionResult");
  column->addWidget(_result);
  column->addWidget(divider(panel));

  column->addWidget(plainLabel("Distância mínima da mão", panel, colours::kWhite, 0, true));
  auto* presets = new QHBoxLayout;
  presets->setSpacing(8);
  const auto& values = handAreaPresets();
  for (std::size_t i = 0; i < values.size(); ++i) {
    // _areaPresets is indexed by position in handAreaPresets(), here and in refresh(), so it needs
    // at least as many places as that list has entries.
    _areaPresets[i] = new PresetButton(QString::fromUtf8(values[i].label), panel);
    _areaPresets[i]->setObjectName(QStringLiteral("visionHandAreaPreset%1").arg(i));
    // Copied so that the handler carries its own value and does not depend on the loop variable.
    const double value = values[i].value;
    connect(_areaPresets[i], &QPushButton::clicked, this, [this, value] { _state->setMinHandArea(value); });
    presets->addWidget(_areaPresets[i], 1);
  }
  column->addLayout(presets);

  auto* thresholdRow = new QHBoxLayout;
  thresholdRow->setSpacing(12);
  thresholdRow->addWidget(plainLabel("Sensibilidade de reconhecimento", panel, colours::kWhite, 0, true));
  _thresholdText = plainLabel({}, panel, colours::kFaintText, 0, false, true);
  _thresholdText->setObjectName("visionThresholdDescription");
  _thresholdText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Caps the description at two lines so that a long text cannot stretch the row. With a line
  // spacing of 16 the limit is 34 pixels.
  _thresholdText->setMaximumHeight(_thresholdText->fontMetrics().lineSpacing() * 2 + 2);
  thresholdRow->addWidget(_thresholdText, 1);
  column->addLayout(thresholdRow);
  _threshold = new QSlider(Qt::Horizontal, panel);
  _threshold->setObjectName("visionThresholdSlider");
  _threshold->setAccessibleName("Sensibilidade de reconhecimento");
  // QSlider works in whole numbers, so the threshold is handled as a step from 0 to
  // kMatchThresholdDivisions and converted in the handler below and again in refresh().
  _threshold->setRange(0, kMatchThresholdDivisions);
  // Page keys and clicks in the groove then move a single step, the same as the arrow keys.
  _threshold->setPageStep(1);
  // Maps the step linearly onto the threshold range: step 0 gives the minimum, at the end marked
  // Exigente, the last step gives the maximum, and a step halfway gives the middle.
  connect(_threshold, &QSlider::valueChanged, this, [this](int position) {
    const double value =
        kMatchThresholdMin + (kMatchThresholdMax - kMatchThresholdMin) * position / kMatchThresholdDivisions;
    // Floating point values are compared with a tiny tolerance so that a move to the value already
    // held does not store it again.
    if (std::abs(value - _state->matchThreshold()) > 1e-9) _state->setMatchThreshold(value);
  });
  column->addWidget(_threshold);
  auto* ends = new QHBoxLayout;
  ends->addWidget(plainLabel("Exigente", panel, colours::kFaintText, 11));
  ends->addStretch(1);
  ends->addWidget(plainLabel("Tolerante", panel, colours::kFaintText, 11));
  column->addLayout(ends);
  return panel;
}

QWidget* VisionSetupSheet::buildExtrasPanel(QWidget* parent) {
  QVBoxLayout* layout = nullptr;
  auto* box = panelBox("visionExtrasPanel", parent, &layout);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  heading->addWidget(iconLabel("gesture", 20, colours::kAmber, box));
  heading->addWidget(plainLabel("Gestos extras", box, colours::kWhite, 0, true), 1);
  _extrasCount = plainLabel({}, box, colours::kGrey, 0, true);
  _extrasCount->setObjectName("visionExtrasCount");
  heading->addWidget(_extrasCount);
  layout->addLayout(heading);
  // The rows live in a widget of their own, so rebuildExtras() can empty its layout without
  // touching the heading or the add button.
  auto* list = new QWidget(box);
  _extrasList = new QVBoxLayout(list);
  _extrasList->setContentsMargins(0, 0, 0, 0);
  _extrasList->setSpacing(6);
  layout->addWidget(list);
  auto* add = new QPushButton(materialIcon("add", 18, Qt::white), "Adicionar gesto extra", box);
  add->setObjectName("visionAddExtraGesture");
  add->setCursor(Qt::PointingHandCursor);
  add->setStyleSheet("QPushButton{color:white;background:transparent;border:1px solid rgba(255,193,7,150);"
                     "border-radius:10px;padding:9px;}QPushButton:focus{border-color:#FFC107;}");
  connect(add, &QPushButton::clicked, this, [this] { spawn(_state->recordExtraGesture()); });
  layout->addWidget(add);
  return box;
}

// Runs on each refresh() but recreates the rows only when something they show has changed.
// Otherwise each recognised gesture would destroy the buttons and lose their focus and hover.
void VisionSetupSheet::rebuildExtras() {
  const auto poses = _state->libraryPoses();
  std::vector<std::string> shown;
  for (const auto& pose : poses) {
    // One string per pose with the fields the row displays. The separator keeps neighbouring
    // fields apart, so id "ab" with name "c" does not equal id "a" with name "bc". A field newly
    // shown in the row has to be added here, or its changes will not appear.
    shown.push_back(pose.id + '\x1f' + pose.name + '\x1f' + (pose.isActive ? "1" : "0") + '\x1f' +
                    pose.action.label());
  }
  _extrasCount->setText(qs(extraGestureCountText(poses)));
  // The flag covers the first run: an empty library equals the initial empty list, and without the
  // flag the message for no gestures would not be created.
  if (_extrasBuilt && shown == _extrasShown) return;
  _extrasBuilt = true;
  _extrasShown = shown;
  while (auto* item = _extrasList->takeAt(0)) {
    // takeAt() only detaches the item, so the widget and the item are released separately. The
    // widget goes through deleteLater because the rebuild may have been set off by a click on a
    // button in that same row.
    if (auto* w = item->widget()) w->deleteLater();
    delete item;
  }
  auto* host = _extrasList->parentWidget();
  if (poses.empty()) {
    auto* empty = plainLabel("Nenhum gesto extra configurado", host, colours::kFaintText);
    empty->setObjectName("visionExtrasEmpty");
    empty->setAlignment(Qt::AlignCenter);
    empty->setMinimumHeight(56);
    empty->setAttribute(Qt::WA_StyledBackground);
    empty->setStyleSheet("QLabel{color:rgba(255,255,255,138);background:rgba(255,255,255,8);border-radius:10px;}");
    _extrasList->addWidget(empty);
    return;
  }
  for (const auto& pose : poses) {
    auto* row = new QWidget(host);
    // The pose id becomes part of the object name, which is used as a selector below, so it must
    // hold only characters a style sheet accepts in a name.
    row->setObjectName(QStringLiteral("visionExtraRow_%1").arg(qs(pose.id)));
    row->setAttribute(Qt::WA_StyledBackground);
    // One arg() call with three values replaces them in a single pass, so a percent sign in the
    // name is not taken for another placeholder.
    row->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:10px;}")
                           .arg(row->objectName(), pose.isActive ? "rgba(255,193,7,22)" : "rgba(255,255,255,8)",
                                pose.isActive ? "rgba(255,193,7,150)" : "rgba(255,255,255,28)"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 6, 6, 6);
    line->setSpacing(10);
    line->addWidget(pose.isActive ? iconLabel("circle", 14, colours::kAmber, row)
                                  : iconLabel("pause", 14, colours::kFaintText, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new ElidedLabel(row);
    name->setObjectName("visionExtraName");
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setText(qs(pose.name));
    auto* action = new ElidedLabel(row);
    action->setText(qs(pose.action.label()));
    action->setColour(argb(colours::kGrey));
    texts->addWidget(name);
    texts->addWidget(action);
    line->addLayout(texts, 1);
    // The handlers outlive the local list of poses, so they capture a copy of the id and not a
    // reference to the pose.
    const std::string id = pose.id;
    auto* toggle = iconButton(QStringLiteral("visionExtraToggle_%1").arg(qs(id)),
                              pose.isActive ? "toggle_on" : "toggle_off",
                              pose.isActive ? "Desativar" : "Ativar", row, 34);
    setButtonIcon(toggle, pose.isActive ? "toggle_on" : "toggle_off", pose.isActive ? colours::kGreen : colours::kGrey,
                  0x00000000);
    auto* again = iconButton(QStringLiteral("visionExtraRerecord_%1").arg(qs(id)), "fiber_manual_record", "Regravar",
                             row, 34);
    setButtonIcon(again, "fiber_manual_record", colours::kRed, 0x00000000);
    auto* remove = iconButton(QStringLiteral("visionExtraRemove_%1").arg(qs(id)), "delete_outline", "Remover", row,
                              34);
    setButtonIcon(remove, "delete_outline", colours::kGrey, 0x00000000);
    // Each action finds the pose again by its id.
    connect(toggle, &QToolButton::clicked, this, [this, id] { _state->toggleExtraGesture(id); });
    connect(again, &QToolButton::clicked, this, [this, id] { spawn(_state->rerecordExtraGesture(id)); });
    connect(remove, &QToolButton::clicked, this, [this, id] { _state->removeExtraGesture(id); });
    line->addWidget(toggle);
    line->addWidget(again);
    line->addWidget(remove);
    _extrasList->addWidget(row);
  }
}

// Copies the state into the widgets and may run at any time after construction, as often as
// needed. The constructor and the change, recognition and display callbacks all end up here.
void VisionSetupSheet::refresh() {
  const auto source = _state->source();
  // Has to keep the order of kSources in buildPreviewPanel, since both index _sources.
  static constexpr std::array<PreviewSource, 3> kOrder{PreviewSource::hand, PreviewSource::body,
                                                       PreviewSource::linhaPluma};
  for (std::size_t i = 0; i < kOrder.size(); ++i) _sources[i]->setSelected(kOrder[i] == source);

  // The camera interface reports no preview size, so a body preview keeps 4:3.
  const std::optional<double> cameraAspect;
  const QWidget* top = window();
  // Orientation is judged from the whole window and not from the sheet; a square window counts as
  // landscape.
  const bool portrait = top && top->height() > top->width();
  _previewBox->setAspect(previewAspectRatio(source, _state->display().devicePerformance(), cameraAspect, portrait));
  const bool full = _state->fullscreenOpen();
  // While the fullscreen page is open the sheet's own preview is swapped for the black box.
  _camera->setVisible(!full);
  _blackBox->setVisible(full);
  _camera->refresh();
  _lineStatus->refresh();
  _tile->refresh();

  // The line source has no gesture recognition to set up. The fields below are still updated while
  // hidden, so they are right when the panel comes back.
  _recognition->setVisible(source != PreviewSource::linhaPluma);
  _holdBar->update();
  const auto& result = _state->lastRecognition().value();
  if (result) {
    // Rounded to the nearest whole percent: a confidence of 0.876 is shown as 88%.
    _result->setText(qs(result->poseName) + QStringLiteral(" • ") +
                     QString::number(static_cast<int>(std::lround(result->confidence * 100))) + QStringLiteral("%"));
  } else {
    _result->setText(QStringLiteral("Nenhum gesto detectado ainda"));
  }
  const auto& presets = handAreaPresets();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    // Presets are matched against the stored area, so if it fits none of them no button is marked.
    _areaPresets[i]->setSelected(handAreaPresetSelected(_state->minHandArea(), presets[i].value));
  }
  const auto description = matchThresholdDescription(_state->matchThreshold());
  _thresholdText->setText(qs(description.text));
  setLabelColour(_thresholdText, description.warning ? colours::kOrange : colours::kFaintText);
  // During a drag the handle belongs to the user; setting it here would pull it away from the
  // pointer.
  if (!_threshold->isSliderDown()) {
    // The reverse of the slider handler's formula. Rounding matters because the division can yield
    // something like 6.9999 for step 7, which plain truncation would turn into 6.
    const int position = static_cast<int>(std::lround((_state->matchThreshold() - kMatchThresholdMin) /
                                                      (kMatchThresholdMax - kMatchThresholdMin) *
                                                      kMatchThresholdDivisions));
    // Without the block, setValue() would run the valueChanged handler, which would overwrite a
    // stored threshold lying between two steps with the rounded one.
    QSignalBlocker block(_threshold);
    _threshold->setValue(position);
  }
  rebuildExtras();
}

void VisionSetupSheet::openFullscreen() {
  // A refusal from the state means no page is created. Once this has returned true,
  // endFullscreen() has to follow, which the closed callback below takes care of.
  if (!_state->beginFullscreen()) return;
  // Parented to the window so that the page is not confined to the sheet or its scroll area.
  auto* page = new VisionFullscreenPage(_state, window());
  _fullscreen = page;
  // The page may close after the sheet has been destroyed; the guarded pointer turns null in that
  // case and the callback does nothing.
  QPointer<VisionSetupSheet> self(this);
  page->closed = [self] {
    if (self) {
      self->_state->endFullscreen();
      // Forgetting the page here keeps fullscreenPage() and the destructor from using one that has
      // already closed.
      self->_fullscreen = nullptr;
    }
  };
}

void VisionSetupSheet::showNotice(const VisionSheetNotice& notice) {
  // With a start position of 0, rfind tests only the beginning of the text, so "Falha ao salvar"
  // is a warning and "Sem Falha" is not. The colour thus depends on the wording and on the capital
  // letter.
  const bool warning = notice.text.rfind("Falha", 0) == 0;
  _notice->setText(qs(notice.text));
  _notice->setStyleSheet(QStringLiteral("QLabel{background:%1;color:white;border-radius:8px;padding:10px 14px;}")
                             .arg(warning ? "#E65100" : "#323244"));
  _notice->show();
  _notice->raise();
  // The notice has no layout, so it is placed by hand for its new text. This has to come after
  // show(), because resizeEvent skips a hidden notice; the null event is fine as that method does
  // not read it.
  resizeEvent(nullptr);
  // Ties each timer to its own notice. If notice 1 is due to hide after 3 seconds and notice 2
  // appears after 2, the first timer finds serial 2 and leaves the newer notice up.
  const int serial = ++_noticeSerial;
  QPointer<VisionSetupSheet> self(this);
  QTimer::singleShot(static_cast<int>(notice.durationMs), this, [self, serial] {
    if (self && self->_noticeSerial == serial) self->_notice->hide();
  });
}

// Rounds only the top two corners; the bottom ones stay square, as on a sheet that rises from the
// lower edge. The area outside the curve is left unpainted, so what lies behind shows through.
void VisionSetupSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const QRectF r = rect();
  const double radius = 20;
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top() + radius);
  // The corner itself is the control point, which bends the curve from 20 below it to 20 beside
  // it.
  path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
  path.lineTo(r.right() - radius, r.top());
  path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  p.fillPath(path, argb(colours::kSheetBackground));
}

// Also called directly by showNotice with a null event, so the event must stay unused or be
// checked first.
void VisionSetupSheet::resizeEvent(QResizeEvent*) {
  // Limits the preview to 55 percent of the window's height but not below 180 pixels, so the rest
  // of the sheet stays within reach. A window 800 high allows 440; one 300 high would give 165 and
  // gets 180.
  if (_previewBox && window()) _previewBox->setMaxHeight(std::max(180, window()->height() * 55 / 100));
  if (_notice && _notice->isVisible()) {
    // Leaves 16 pixels on each side and stops at 560: a sheet 400 wide gives a notice of 368 at x
    // 16, one 1000 wide gives 560 at x 220.
    const int w = std::min(width() - 32, 560);
    // The text wraps, so the height follows from the chosen width. The notice then ends 16 pixels
    // above the bottom edge and grows upwards.
    const int h = _notice->heightForWidth(w);
    _notice->setGeometry((width() - w) / 2, height() - h - 16, w, h);
  }
}

}  // namespace corvane
