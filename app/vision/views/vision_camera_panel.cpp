/*
 * Shows the live vision preview with its buttons, as a panel inside a sheet and as a page covering
 * a whole window. Both read one shared VisionSetupSheetState: clicks change that state, and
 * refresh() copies it back into icons, tooltips and enabled flags. The drawing layer listens to
 * poses and line results itself and repaints on each. The page also listens for state and display
 * changes and refreshes itself, while the panel has no such listener and depends on its owner
 * calling refresh(). An aspect box keeps the page's picture in proportion and centred.
 */
#include "app/vision/views/vision_camera_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/shell/views/material_icon.h"
#include "app/shell/views/page_wheel.h"
#include "app/vision/views/vision_line_panel.h"
#include "app/vision/views/vision_sheet_widgets.h"
#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_service.h"
#include "base/async.h"

namespace corvane::vision_views {

// --- button looks ---

void applyRecordButton(QToolButton* button, const VisionSetupSheetState& state) {
  // Used by both the panel and the full screen page, so the two record buttons cannot drift apart
  // in look or wording.
  const bool recording = state.isRecordingVideo();
  setButtonIcon(button, recording ? "stop" : "fiber_manual_record", recording ? colours::kWhite : colours::kRed,
                recording ? 0xFFE53935 : 0x8C000000);
  button->setToolTip(recording ? QStringLiteral("Parar gravação") : QStringLiteral("Gravar"));
  button->setAccessibleName(button->toolTip());
  // Disabled while a recording is starting or stopping, so a second click cannot launch another
  // toggle in the middle of the first.
  button->setEnabled(!state.recordingBusy());
}

void applySkeletonButton(QToolButton* button, const VisionSetupSheetState& state) {
  const bool shown = state.display().showSkeletonOverlay();
  // Icon and text name what a click will do, not the present state: with the skeleton visible the
  // button offers to hide it.
  setButtonIcon(button, shown ? "visibility_off" : "visibility");
  button->setToolTip(shown ? QStringLiteral("Ocultar esqueleto") : QStringLiteral("Mostrar esqueleto"));
  button->setAccessibleName(button->toolTip());
}

void applyCameraButton(QToolButton* button, const VisionSetupSheetState& state) {
  button->setToolTip(qs(state.cameraTooltip()));
  button->setAccessibleName(button->toolTip());
  // The initial "Câmera" label given when the button is made lasts until the first call here,
  // which replaces it with the state's own tooltip.
  button->setEnabled(state.canCycleCamera());
}

// --- VisionPreviewLayers ---

VisionPreviewLayers::VisionPreviewLayers(std::shared_ptr<VisionSetupSheetState> state, QWidget* parent)
    : QWidget(parent), _state(std::move(state)) {
  // The layer covers the whole panel, so without this it would take clicks meant for the widgets
  // beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName("visionPreviewLayers");
  // Each source asks for a repaint with update(), which Qt merges, so a hand, body and line result
  // arriving together cost one paint.
  _hand = _state->currentHandPose().listen([this](const auto&) { update(); });
  _body = _state->currentBodyPose().listen([this](const auto&) { update(); });
  _line = _state->lineResult().listen([this](const auto&) { update(); });
}

void VisionPreviewLayers::paintEvent(QPaintEvent*) {
  // The camera layer draws nothing, whether the picture switch is on or off.
  if (!_state->display().showSkeletonOverlay()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto source = _state->source();
  if (source == PreviewSource::linhaPluma) {
    // The line overlay: its stroke tells the state, and without hand tracking there is no
    // line to draw with it.
    const auto stroke = linhaPlumaStroke(_state->lineResult().value());
    QPen pen(QColor::fromRgba(stroke.argb));
    pen.setWidthF(stroke.width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    return;
  }
  // Stays null in two cases, when the chosen source has no pose at the moment and when the source
  // is neither hand nor body. Both end in the hint text.
  const std::vector<Landmark>* points = nullptr;
  if (source == PreviewSource::hand && _state->currentHandPose().value()) {
    points = &_state->currentHandPose().value()->landmarks;
  } else if (source == PreviewSource::body && _state->currentBodyPose().value()) {
    points = &_state->currentBodyPose().value()->landmarks;
  }
  if (!points) {
    QFont f = font();
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(argb(colours::kFaintText));
    p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, qs(previewHintText(source)));
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(argb(colours::kAmber));
  // Landmarks are fractions of the widget: x = 0.5 on a width of 320 lands at 160. Nothing is
  // clamped, so a point outside 0 to 1 falls beyond the edge and is not seen.
  for (const auto& point : *points) p.drawEllipse(QPointF(point.x * width(), point.y * height()), 3.5, 3.5);
}

// --- VisionCameraPanel ---

VisionCameraPanel::VisionCameraPanel(std::shared_ptr<VisionSetupSheetState> state, bool fullscreen,
                                     std::function<void()> openFullscreen, QWidget* parent)
    : QWidget(parent), _state(std::move(state)), _fullscreen(fullscreen) {
  setObjectName(fullscreen ? "visionCameraPanelFullscreen" : "visionCameraPanel");
  _layers = new VisionPreviewLayers(_state, this);
  // The full screen form gets no buttons and ignores openFullscreen, because VisionFullscreenPage
  // has a row of its own. The other methods test _buttons to tell the two forms apart.
  if (!fullscreen) {
    _buttons = new QWidget(this);
    auto* row = new QHBoxLayout(_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    _camera = iconButton("visionPanelCameraButton", "cameraswitch", "Câmera", _buttons);
    _record = iconButton("visionPanelRecordButton", "fiber_manual_record", "Gravar", _buttons);
    _skeleton = iconButton("visionPanelSkeletonButton", "visibility_off", "Ocultar esqueleto", _buttons);
    _picture = iconButton("visionPanelPictureButton", "videocam_off", "Ocultar câmera", _buttons);
    _full = iconButton("visionPanelFullscreenButton", "fullscreen", "Tela cheia", _buttons);
    for (auto* b : {_camera, _record, _skeleton, _picture, _full}) row->addWidget(b);
    // A click handler is a plain function and cannot co_await, so the task is passed to spawn().
    connect(_camera, &QToolButton::clicked, this, [this] { spawn(_state->cycleCamera()); });
    connect(_record, &QToolButton::clicked, this, [this] { spawn(_state->toggleRecording()); });
    // The new value is the opposite of what the display settings hold now, not of a flag kept
    // here, so the switch stays right when the full screen page has changed it meanwhile.
    connect(_skeleton, &QToolButton::clicked, this,
            [this] { _state->setShowSkeletonOverlay(!_state->display().showSkeletonOverlay()); });
    connect(_picture, &QToolButton::clicked, this,
            [this] { _state->setShowCameraPreview(!_state->display().showCameraPreview()); });
    connect(_full, &QToolButton::clicked, this, [open = std::move(openFullscreen)] {
      if (open) open();
    });
  }
  refresh();
}

// Call it after a change of state or display settings. The repaint comes before the early return
// because the full screen form needs it as well.
void VisionCameraPanel::refresh() {
  _layers->update();
  if (!_buttons) return;
  applyCameraButton(_camera, *_state);
  applyRecordButton(_record, *_state);
  applySkeletonButton(_skeleton, *_state);
  const bool picture = _state->display().showCameraPreview();
  setButtonIcon(_picture, picture ? "videocam_off" : "videocam");
  _picture->setToolTip(picture ? QStringLiteral("Ocultar câmera") : QStringLiteral("Mostrar câmera"));
  _picture->setAccessibleName(_picture->toolTip());
}

void VisionCameraPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Full screen fills to the corners; the embedded form gets a rounded box with a thin border.
  if (_fullscreen) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  QPainterPath path;
  // A one pixel pen is centred on its path. Moving the path in by half a pixel lets the line cover
  // exactly the outermost pixel instead of being half cut off.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  p.fillPath(path, Qt::black);
  p.setPen(QPen(argb(colours::kFaintBorder), 1));
  p.drawPath(path);
}

void VisionCameraPanel::resizeEvent(QResizeEvent*) { place(); }

void VisionCameraPanel::place() {
  // The layer is placed by hand, with no layout, so that the buttons can lie on top of it.
  _layers->setGeometry(rect());
  // Content is clipped to the rounded box.
  if (!_fullscreen) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    // Child widgets paint over their parent, so the rounded corners drawn by the panel would be
    // covered without a mask on the child itself.
    _layers->setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
  if (_buttons) {
    const QSize hint = _buttons->sizeHint();
    // Keeps the row 10 pixels from the top right corner: on a width of 640, a row 180 wide starts
    // at 640 - 180 - 10 = 450.
    _buttons->setGeometry(width() - hint.width() - 10, 10, hint.width(), hint.height());
    _buttons->raise();
  }
}

// --- AspectBox ---

AspectBox::AspectBox(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  // The box becomes the child's parent, so Qt deletes the child with it.
  _child->setParent(this);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Layouts ask for heightForWidth() only when the size policy says so.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void AspectBox::setAspect(double ratio) {
  // The ratio is a divisor below, so zero and negative values are refused. An unchanged one is
  // skipped because the page sets it on each refresh.
  if (ratio <= 0 || ratio == _ratio) return;
  _ratio = ratio;
  updateGeometry();
  // A new ratio need not change the size of the box, so Qt may send no resize event. The handler
  // does not use its argument, which allows calling it directly to place the child again.
  resizeEvent(nullptr);
}

void AspectBox::setMaxHeight(int height) {
  if (height == _maxHeight) return;
  // The cap does not go below 120: asking for 80 stores 120.
  _maxHeight = std::max(120, height);
  updateGeometry();
  resizeEvent(nullptr);
}

// With a ratio of 1.5 and a cap of 300, a width of 600 would want 400 and gets 300, while a width
// of 300 gets 200.
int AspectBox::heightForWidth(int width) const {
  return std::min(_maxHeight, static_cast<int>(width / _ratio));
}

QSize AspectBox::sizeHint() const { return {static_cast<int>(_maxHeight * _ratio), _maxHeight}; }

void AspectBox::resizeEvent(QResizeEvent*) {
  // Fits the largest child of the wanted ratio and centres it. A box of 800 by 300 with ratio 1.5
  // gives h = min(300, 533) = 300 and w = 450, placed at x = 175 with bars on both sides.
  int h = std::min(height(), static_cast<int>(width() / _ratio));
  int w = static_cast<int>(h * _ratio);
  if (w > width()) {
    w = width();
    h = static_cast<int>(w / _ratio);
  }
  _child->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

// --- VisionFullscreenPage ---

VisionFullscreenPage::VisionFullscreenPage(std::shared_ptr<VisionSetupSheetState> state, QWidget* window)
    : QWidget(window), _state(std::move(state)) {
  setObjectName("visionFullscreenPage");
  // A plain QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("#visionFullscreenPage{background:black;}");
  // Needed for setFocus() at the end to work and so for Escape to reach keyPressEvent().
  setFocusPolicy(Qt::StrongFocus);

  // Created without a parent, as AspectBox adopts it on the next line. The empty callback is never
  // used, since the full screen form has no button to call it.
  _panel = new VisionCameraPanel(_state, true, {}, nullptr);
  _panelBox = new AspectBox(_panel, this);

  _topButtons = new QWidget(this);
  auto* row = new QHBoxLayout(_topButtons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  _tune = iconButton("visionFullscreenTune", "tune", "Calibrar", _topButtons, 44);
  _camera = iconButton("visionFullscreenCamera", "cameraswitch", "Câmera", _topButtons, 44);
  _record = iconButton("visionFullscreenRecord", "fiber_manual_record", "Gravar", _topButtons, 44);
  _skeleton = iconButton("visionFullscreenSkeleton", "visibility_off", "Ocultar esqueleto", _topButtons, 44);
  _back = iconButton("visionFullscreenBack", "arrow_back", "Voltar", _topButtons, 44);
  for (auto* b : {_tune, _camera, _record, _skeleton, _back}) row->addWidget(b);
  // _calibrating belongs to the page and not to the shared state, so no listener reports it and
  // refresh() is called by hand. The tile is expanded on opening alone; leaving calibration does
  // not fold it.
  connect(_tune, &QToolButton::clicked, this, [this] {
    _calibrating = !_calibrating;
    if (_calibrating) _state->setCalibrationTileExpanded(true);
    refresh();
  });
  connect(_camera, &QToolButton::clicked, this, [this] { spawn(_state->cycleCamera()); });
  connect(_record, &QToolButton::clicked, this, [this] { spawn(_state->toggleRecording()); });
  connect(_skeleton, &QToolButton::clicked, this,
          [this] { _state->setShowSkeletonOverlay(!_state->display().showSkeletonOverlay()); });
  connect(_back, &QToolButton::clicked, this, [this] { closePage(); });

  _status = new VisionLineStatus(_state, this);
  _status->setStyleSheet("#visionLineStatus{background:rgba(0,0,0,150);}");
  auto* scroll = new QScrollArea(this);
  scrollPageOverUnfocusedControls(scroll);
  scroll->setObjectName("visionFullscreenTileScroll");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet("QScrollArea{background:rgba(26,26,36,235);border-radius:14px;}"
                        "QScrollArea > QWidget > QWidget{background:transparent;}");
  _tile = new VisionCalibrationTile(_state, scroll);
  scroll->setWidget(_tile);
  _tileBox = scroll;
  // The box grows with the tile's opened sections, up to its cap.
  _tile->installEventFilter(this);

  // Subscribed after all widgets exist, because refresh() touches every one of them.
  _changed = _state->onChanged([this] { refresh(); });
  _display = _state->display().addListener([this] { refresh(); });
  if (window) {
    // The page is a child outside any layout and would keep its size when the window changes.
    // Watching the window's resize events lets it follow.
    window->installEventFilter(this);
    setGeometry(window->rect());
  }
  // Content and geometry are settled before show(), so the first paint is already right. raise()
  // then puts the page above its siblings, and the focus brings it the keys.
  refresh();
  show();
  raise();
  setFocus();
}

// Covers a page deleted with its window, without closePage(): the owner still hears of it. After a
// regular close, _closing keeps the callback from running twice.
VisionFullscreenPage::~VisionFullscreenPage() {
  if (!_closing && closed) closed();
}

// Runs from the page's own button or key handler, so deletion is left to the event loop. `closed`
// must not delete the page itself, as deleteLater() is still to come. The guard handles a second
// click or key before the page is gone.
void VisionFullscreenPage::closePage() {
  if (_closing) return;
  _closing = true;
  hide();
  if (closed) closed();
  deleteLater();
}

void VisionFullscreenPage::refresh() {
  _panel->refresh();
  applyCameraButton(_camera, *_state);
  applyRecordButton(_record, *_state);
  applySkeletonButton(_skeleton, *_state);
  setButtonIcon(_tune, "tune", _calibrating ? colours::kAmber : colours::kWhite);
  _status->refresh();
  _tile->refresh();
  // The status line and the calibration tile share the bottom edge, so one hides whenever the
  // other shows.
  _status->setVisible(!_calibrating);
  _tileBox->setVisible(_calibrating);
  // The last argument tells whether the page is taller than wide, so a resize alone can call for
  // another ratio; it is taken up at the next refresh.
  _panelBox->setAspect(previewAspectRatio(_state->source(), _state->display().devicePerformance(), std::nullopt,
                                          height() > width()));
  // Comes last because the refreshed status and tile may ask for new heights.
  layoutPage();
}

void VisionFullscreenPage::layoutPage() {
  // The cap is raised to the page's height first, so that it does not limit the picture when the
  // box is then stretched over the page.
  _panelBox->setMaxHeight(height());
  _panelBox->setGeometry(rect());
  // The buttons wrap to a column when the row does not fit.
  QSize hint = _topButtons->sizeHint();
  if (hint.width() + 24 > width()) hint.setWidth(width() - 24);
  _topButtons->setGeometry(width() - hint.width() - 12, 12, hint.width(), hint.height());
  _topButtons->raise();
  const int statusHeight = _status->sizeHint().height();
  // Leaves a margin of 12 on both sides up to a width of 560: a page 400 wide gives 376 at x = 12,
  // one 800 wide gives 560 at x = 120.
  const int statusWidth = std::min(width() - 24, 560);
  _status->setGeometry((width() - statusWidth) / 2, height() - statusHeight - 12, statusWidth, statusHeight);
  _status->raise();
  const int tileWidth = std::min(width() - 24, 560);
  // The tile takes the height it needs up to 62 % of the page. On a page 500 high, a tile of 200
  // gets 204, and one of 600 is held at 310 and scrolls inside its box.
  const int tileHeight = std::min(static_cast<int>(height() * 0.62), _tile->sizeHint().height() + 4);
  _tileBox->setGeometry((width() - tileWidth) / 2, height() - tileHeight - 12, tileWidth, tileHeight);
  _tileBox->raise();
}

void VisionFullscreenPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    // The page survives this call, since closePage() only schedules the deletion, so finishing the
    // event afterwards is still valid.
    closePage();
    // Escape is also the show's panic key: the window still gets it.
    event->ignore();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VisionFullscreenPage::resizeEvent(QResizeEvent*) { layoutPage(); }

// Watches two objects: a window resize stretches the page over it again, and a layout request from
// the tile, as when a section opens, recomputes the box height. Neither event is consumed, so both
// objects still handle it themselves.
bool VisionFullscreenPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  if (watched == _tile && event->type() == QEvent::LayoutRequest) layoutPage();
  return QWidget::eventFilter(watched, event);
}

}  // namespace corvane::vision_views
