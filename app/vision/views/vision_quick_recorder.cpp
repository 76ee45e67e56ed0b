#include "app/vision/views/vision_quick_recorder.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "app/shell/views/material_icon.h"
#include "app/vision/pose_features.h"
#include "app/vision/views/action_config_panels.h"

namespace corvane {

namespace {

const QColor kWhite(255, 255, 255);
const QColor kFaint(255, 255, 255, 150);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kPageBlack(0, 0, 0);
const QColor kRecordRed = QColor::fromRgba(kRecorderRed);
const QColor kFrameOrange = QColor::fromRgba(kRecorderOrange);

QColor argb(std::uint32_t c) { return QColor::fromRgba(c); }

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* plainLabel(const QString& text, QWidget* parent, int px = 14, bool bold = false, QColor colour = kWhite) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setBold(bold);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, colour);
  l->setPalette(p);
  return l;
}

QLabel* iconLabel(const QString& name, int size, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setPixmap(materialIconPixmap(name, size, colour, parent ? parent->devicePixelRatioF() : 1.0));
  l->setFixedSize(size, size);
  return l;
}

QString filledButtonStyle(const QColor& fill) {
  return QString(
             "QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 10px 18px; "
             "font-weight: bold; font-size: 14px; } QPushButton:focus { border: 2px solid white; }")
      .arg(css(fill));
}

QString outlineButtonStyle() {
  return "QPushButton { background: transparent; color: white; border: 1px solid #80ffffff; border-radius: 8px; "
         "padding: 10px 18px; font-size: 14px; } QPushButton:focus { border: 2px solid white; }";
}

// Pairs of landmark indices drawn as lines: the wrist to each finger, and along the fingers.
const std::pair<int, int> kHandBones[] = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {0, 5},   {5, 6},   {6, 7},
                                          {7, 8},   {5, 9},   {9, 10},  {10, 11}, {11, 12}, {9, 13},  {13, 14},
                                          {14, 15}, {15, 16}, {13, 17}, {0, 17},  {17, 18}, {18, 19}, {19, 20}};

}  // namespace

// The camera's last sample inside a rounded frame, or a hint while there is none.
class RecorderLiveBox final : public QWidget {
 public:
  RecorderLiveBox(QColor frame, QWidget* parent) : QWidget(parent), _frame(frame) {
    setMinimumSize(280, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  void setSample(PoseSource source, const std::optional<CorvaneHandPose>& hand,
                 const std::optional<CorvanePose>& body) {
    _source = source;
    _points.clear();
    _isHand = source != PoseSource::body;
    if (_isHand && hand) {
      for (const auto& l : hand->landmarks) _points.emplace_back(l.x, l.y);
    } else if (!_isHand && body) {
      for (const auto& l : body->landmarks) _points.emplace_back(l.x, l.y);
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(_frame, 3));
    p.setBrush(QColor(18, 18, 18));
    p.drawRoundedRect(r, 16, 16);
    if (_points.empty()) {
      const QRectF iconRect(r.center().x() - 28, r.center().y() - 44, 56, 56);
      paintMaterialIcon(p, iconRect, _isHand ? "back_hand" : "accessibility_new", kFaint);
      QFont f = font();
      f.setPixelSize(15);
      p.setFont(f);
      p.setPen(kFaint);
      p.drawText(QRectF(r.left(), r.center().y() + 18, r.width(), 24), Qt::AlignCenter,
                 _isHand ? QStringLiteral("Mostre a mão") : QStringLiteral("Posicione o corpo"));
      return;
    }
    const QRectF area = r.adjusted(12, 12, -12, -12);
    auto at = [&](std::size_t i) {
      return QPointF(area.left() + _points[i].first * area.width(), area.top() + _points[i].second * area.height());
    };
    const QColor bone(0x69, 0xF0, 0xAE);
    if (_isHand && _points.size() >= 21) {
      p.setPen(QPen(bone, 3, Qt::SolidLine, Qt::RoundCap));
      for (auto [a, b] : kHandBones) p.drawLine(at(static_cast<std::size_t>(a)), at(static_cast<std::size_t>(b)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    for (std::size_t i = 0; i < _points.size(); ++i) p.drawEllipse(at(i), 4, 4);
  }

 private:
  QColor _frame;
  PoseSource _source = PoseSource::hand;
  bool _isHand = true;
  std::vector<std::pair<double, double>> _points;
};

// The countdown circle (a number) or the record dot (none), following the pulse.
class RecorderPulseWidget final : public QWidget {
 public:
  RecorderPulseWidget(bool circle, QWidget* parent) : QWidget(parent), _circle(circle) {
    setFixedSize(circle ? 170 : 22, circle ? 170 : 22);
  }
  void set(QColor colour, int number, double pulse) {
    _colour = colour;
    _number = number;
    _pulse = pulse;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    if (!_circle) {
      QColor dot = kRecordRed;
      dot.setAlphaF(0.4 + 0.6 * _pulse);
      p.setPen(Qt::NoPen);
      p.setBrush(dot);
      p.drawEllipse(c, 9, 9);
      return;
    }
    const double radius = 64 * (1 + 0.15 * _pulse);
    QColor fill = _colour;
    fill.setAlphaF(0.25 + 0.35 * _pulse);
    p.setPen(QPen(_colour, 4));
    p.setBrush(fill);
    p.drawEllipse(c, radius, radius);
    QFont f = font();
    f.setPixelSize(72);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kWhite);
    p.drawText(rect(), Qt::AlignCenter, QString::number(_number));
  }

 private:
  bool _circle;
  QColor _colour = kWhite;
  int _number = 3;
  double _pulse = 0;
};

// The verdict on a hand recording.
class RecorderQualityCard final : public QWidget {
 public:
  explicit RecorderQualityCard(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(12);
    _icon = new QLabel(this);
    _icon->setFixedSize(26, 26);
    layout->addWidget(_icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    _label = plainLabel({}, this, 15, true);
    _message = plainLabel({}, this, 13);
    _line = plainLabel({}, this, 12, false, kFaint);
    _label->setObjectName("recorderQualityLabel");
    column->addWidget(_label);
    column->addWidget(_message);
    column->addWidget(_line);
    layout->addLayout(column, 1);
  }
  void setReport(const PoseRecordingQualityReport& report) {
    const auto verdict = recordingQualityVerdict(report);
    _colour = argb(verdict.color);
    _icon->setPixmap(materialIconPixmap("tune", 24, _colour, devicePixelRatioF()));
    _label->setText(QString::fromStdString(verdict.label));
    _message->setText(QString::fromStdString(verdict.message));
    _line->setText(QString::fromStdString(recordingQualityLine(report)));
    for (QLabel* l : {_label, _message}) {
      QPalette pal = l->palette();
      pal.setColor(QPalette::WindowText, _colour);
      l->setPalette(pal);
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _colour;
    fill.setAlphaF(0.12);
    QColor border = _colour;
    border.setAlphaF(0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }

 private:
  QLabel* _icon = nullptr;
  QLabel* _label = nullptr;
  QLabel* _message = nullptr;
  QLabel* _line = nullptr;
  QColor _colour = kFrameOrange;
};

// One tile of the action chooser.
class RecorderOptionTile final : public QAbstractButton {
 public:
  RecorderOptionTile(const QString& icon, const QString& label, const QString& description, QColor colour,
                     bool highlighted, QWidget* parent)
      : QAbstractButton(parent),
        _icon(icon),
        _description(description),
        _colour(colour),
        _highlighted(highlighted) {
    setText(label);
    setToolTip(description);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(highlighted ? 86 : 60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setSelected(bool on) {
    if (_selected == on) return;
    _selected = on;
    update();
  }
  bool isSelected() const { return _selected; }
  QSize sizeHint() const override { return {200, _highlighted ? 86 : 60}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double fillA = 0.08, borderA = 0.25, width = 1;
    if (_highlighted) fillA = 0.13, borderA = 0.55;
    if (_selected) fillA = 0.18, borderA = 0.85, width = 1.6;
    QColor fill = _colour;
    fill.setAlphaF(fillA);
    QColor border = _colour;
    border.setAlphaF(borderA);
    if (hasFocus()) border = kWhite;
    p.setPen(QPen(border, width));
    p.setBrush(fill);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.drawRoundedRect(r, 12, 12);
    const int iconSize = _highlighted ? 28 : 22;
    paintMaterialIcon(p, QRectF(r.center().x() - iconSize / 2.0, r.top() + 6, iconSize, iconSize), _icon, _colour);
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kWhite);
    const double textTop = r.top() + 8 + iconSize;
    const double labelHeight = _highlighted ? 20 : r.bottom() - textTop - 2;
    p.drawText(QRectF(r.left() + 6, textTop, r.width() - 12, labelHeight),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
    if (_highlighted) {
      QFont small = font();
      small.setPixelSize(12);
      p.setFont(small);
      p.setPen(kFaint);
      p.drawText(QRectF(r.left() + 6, textTop + 20, r.width() - 12, r.bottom() - textTop - 20),
                 Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _description);
    }
  }

 private:
  QString _icon;
  QString _description;
  QColor _colour;
  bool _highlighted;
  bool _selected = false;
};

// The title of a collapsible section of the action chooser: its upper-case title in small
// spaced letters, a subtitle of at most two lines and the open/closed arrow.
class RecorderSectionHeader final : public QAbstractButton {
 public:
  RecorderSectionHeader(const QString& title, const QString& subtitle, QColor colour, QWidget* parent)
      : QAbstractButton(parent), _subtitle(subtitle), _colour(colour) {
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(58);
  }
  QSize sizeHint() const override { return {300, 58}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
      p.setPen(QPen(kWhite, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    QFont title = font();
    title.setPixelSize(11);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    p.setFont(title);
    p.setPen(_colour);
    p.drawText(QRectF(4, 6, width() - 40, 16), Qt::AlignLeft | Qt::AlignVCenter, text());
    QFont sub = font();
    sub.setPixelSize(12);
    p.setFont(sub);
    p.setPen(kFaint);
    p.drawText(QRectF(4, 24, width() - 40, 32), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, _subtitle);
    paintMaterialIcon(p, QRectF(width() - 28, (height() - 22) / 2.0, 22, 22),
                      isChecked() ? "expand_less" : "expand_more", kFaint);
  }

 private:
  QString _subtitle;
  QColor _colour;
};

VisionQuickRecorder::VisionQuickRecorder(QWidget* parent, QuickRecorderDeps deps,
                                                     std::function<void(std::optional<PoseGesture>)> done)
    : QWidget(parent), _deps(std::move(deps)) {
  if (!_deps.makeConfigPanel) _deps.makeConfigPanel = makeActionConfigPanel;
  setObjectName("visionQuickRecorder");
  setAttribute(Qt::WA_StyledBackground);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kPageBlack);
  pal.setColor(QPalette::WindowText, kWhite);
  setPalette(pal);

  QPointer<VisionQuickRecorder> self(this);
  _model = std::make_unique<VisionQuickRecorderModel>(
      _deps.services, _deps.options, [self, done = std::move(done)](std::optional<PoseGesture> pose) {
        // Left from inside one of the model's own calls: the page goes once that call is over.
        if (self) {
          self->hide();
          self->deleteLater();
        }
        if (done) done(std::move(pose));
      });

  _pulse = new QVariantAnimation(this);
  _pulse->setDuration(1600);
  _pulse->setStartValue(0.0);
  _pulse->setKeyValueAt(0.5, 1.0);
  _pulse->setEndValue(0.0);
  _pulse->setLoopCount(-1);
  connect(_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _pulseValue = v.toDouble();
    const auto& st = _model->state();
    if (_circle) _circle->set(argb(st.accent), st.countdown, _pulseValue);
    if (_dot) _dot->set(kRecordRed, 0, _pulseValue);
  });
  _pulse->start();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildHeader());
  _pages = new QStackedWidget(this);
  _cameraFailedPage = buildMessagePage("videocam_off", _cameraFailedText, &_cameraClose);
  _cameraFailedText->setText("Não foi possível abrir a câmera");
  _cameraClose->setText("Fechar");
  _cameraClose->setObjectName("recorderCameraClose");
  connect(_cameraClose, &QPushButton::clicked, this, [this] { _model->cancel(); });
  _preparingPage = buildMessagePage({}, _preparingText, nullptr);
  _preparingText->setText("Preparando câmera...");
  _setupPage = buildSetupPage();
  _countdownPage = buildCountdownPage();
  _capturingPage = buildCapturingPage();
  _failedPage = buildFailedPage();
  _donePage = buildDonePage();
  for (QWidget* page : {_cameraFailedPage, _preparingPage, _setupPage, _countdownPage, _capturingPage, _failedPage,
                        _donePage}) {
    _pages->addWidget(page);
  }
  layout->addWidget(_pages, 1);

  _notice = new QLabel(this);
  _notice->setTextFormat(Qt::PlainText);
  _notice->setWordWrap(true);
  _notice->setObjectName("recorderNotice");
  _notice->setStyleSheet(QString("background: %1; color: black; padding: 10px 16px; font-size: 14px;")
                             .arg(css(kFrameOrange)));
  _notice->hide();
  layout->addWidget(_notice);

  _changes = _model->listen([this](const QuickRecorderState& st) { render(st); });
  render(_model->state());
  _model->start();
}

VisionQuickRecorder::~VisionQuickRecorder() {
  _changes.cancel();
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  _model.reset();
}

void VisionQuickRecorder::freezePulse(double value) {
  _pulse->stop();
  _pulseValue = value;
  render(_model->state());
}

bool VisionQuickRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == parentWidget()) setGeometry(parentWidget()->rect());
  }
  return QWidget::eventFilter(watched, event);
}

QWidget* VisionQuickRecorder::buildHeader() {
  auto* header = new QWidget(this);
  header->setAutoFillBackground(true);
  QPalette pal = header->palette();
  pal.setColor(QPalette::Window, QColor(14, 14, 14));
  header->setPalette(pal);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(10, 8, 16, 8);
  row->setSpacing(10);
  _close = new QToolButton(header);
  _close->setObjectName("recorderClose");
  _close->setAccessibleName("Fechar");
  _close->setToolTip("Fechar");
  _close->setIcon(materialIcon("close", 24, kWhite));
  _close->setIconSize({24, 24});
  _close->setAutoRaise(true);
  connect(_close, &QToolButton::clicked, this, [this] { _model->cancel(); });
  row->addWidget(_close);
  _headerIcon = new QLabel(header);
  _headerIcon->setFixedSize(26, 26);
  row->addWidget(_headerIcon);
  _title = plainLabel({}, header, 18, true);
  _title->setWordWrap(false);
  _title->setObjectName("recorderTitle");
  _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(_title, 1);
  auto chip = [&](const QString& label, const QString& icon, PoseSource source, const char* name) {
    auto* b = new QPushButton(label, header);
    b->setObjectName(name);
    b->setProperty("chipIcon", icon);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [this, source] { _model->changeSource(source); });
    row->addWidget(b);
    return b;
  };
  _handChip = chip("Mão", "back_hand", PoseSource::hand, "recorderSourceHand");
  _bodyChip = chip("Corpo", "accessibility_new", PoseSource::body, "recorderSourceBody");
  return header;
}

QWidget* VisionQuickRecorder::buildMessagePage(const QString& icon, QLabel*& text, QPushButton** button) {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  if (icon.isEmpty()) {
    auto* spinner = new QProgressBar(page);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(220, 6);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
  } else {
    column->addWidget(iconLabel(icon, 64, kFaint, page), 0, Qt::AlignHCenter);
  }
  column->addSpacing(14);
  text = plainLabel({}, page, 17, false);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  if (button) {
    column->addSpacing(16);
    *button = new QPushButton(page);
    (*button)->setStyleSheet(outlineButtonStyle());
    column->addWidget(*button, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
  return page;
}

QWidget* VisionQuickRecorder::buildSetupPage() {
  auto* page = new QWidget(this);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(24, 16, 24, 16);
  row->setSpacing(24);

  auto* left = new QVBoxLayout;
  left->setSpacing(12);
  left->addWidget(plainLabel("Escolha a célula associada e grave a pose quando estiver pronto.", page, 15));
  _nameBox = new QWidget(page);
  auto* nameColumn = new QVBoxLayout(_nameBox);
  nameColumn->setContentsMargins(0, 0, 0, 0);
  nameColumn->setSpacing(4);
  nameColumn->addWidget(plainLabel("Nome do gesto", _nameBox, 12, false, kFaint));
  _name = new QLineEdit(_nameBox);
  _name->setObjectName("recorderName");
  _name->setPlaceholderText("Ex: Sino, fumaça, entrada do ato");
  _name->setAccessibleName("Nome do gesto");
  _name->setText(QString::fromStdString(_model->state().nameText));
  connect(_name, &QLineEdit::textEdited, this, [this](const QString& t) { _model->setName(t.toStdString()); });
  nameColumn->addWidget(_name);
  left->addWidget(_nameBox);

  _setupLive = new RecorderLiveBox(QColor(255, 255, 255, 60), page);
  auto* overlay = new QVBoxLayout(_setupLive);
  overlay->setContentsMargins(12, 12, 12, 12);
  overlay->addStretch(1);
  _record = new QPushButton("Gravar pose", _setupLive);
  _record->setObjectName("recorderRecord");
  _record->setIconSize({20, 20});
  connect(_record, &QPushButton::clicked, this, [this] { _model->startCountdown(); });
  overlay->addWidget(_record, 0, Qt::AlignRight | Qt::AlignBottom);
  left->addWidget(_setupLive, 1);
  row->addLayout(left, 5);

  auto* scroll = new QScrollArea(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(
      "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; } "
      "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; } QScrollBar::handle:vertical { "
      "background: #55ffffff; border-radius: 4px; min-height: 32px; } QScrollBar::add-line:vertical, "
      "QScrollBar::sub-line:vertical { height: 0; } QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { "
      "background: none; }");
  scroll->setWidget(buildActionChooser());
  row->addWidget(scroll, 6);
  return page;
}

QWidget* VisionQuickRecorder::buildActionChooser() {
  auto* chooser = new QWidget;
  auto* column = new QVBoxLayout(chooser);
  column->setContentsMargins(0, 0, 8, 0);
  column->setSpacing(10);
  auto* titleRow = new QHBoxLayout;
  _chooserIcon = new QLabel(chooser);
  _chooserIcon->setFixedSize(22, 22);
  titleRow->addWidget(_chooserIcon);
  titleRow->addWidget(plainLabel("Célula associada", chooser, 16, true), 1);
  column->addLayout(titleRow);

  struct TileSpec {
    const char* icon;
    const char* label;
    const char* description;
    std::uint32_t colour;
    std::optional<PoseActionType> type;  // none: the sound library
    bool highlighted = false;
  };
  struct SectionSpec {
    const char* title;
    const char* subtitle;
    std::optional<std::uint32_t> accent;
    const char* name;
    std::vector<TileSpec> tiles;
  };
  const std::vector<SectionSpec> sections = {
      {"ÁUDIO",
       "Toque um áudio quando esta pose for reconhecida.",
       0xFF64D8CB,
       "audio",
       {{"folder_open", "Arquivos", "Escolha um arquivo de áudio do dispositivo.", 0xFF448AFF,
         PoseActionType::playAudio, true},
        {"library_music", "Biblioteca Corvane", "Escolha um áudio da Biblioteca Corvane.", 0xFF64D8CB,
         std::nullopt}}},
      {"PLAYBACK",
       "Controles conhecidos do show.",
       std::nullopt,
       "playback",
       {{"stop_circle", "Stop Play", "Para o áudio atual e dispara a próxima célula.", 0xFFFF6E40,
         PoseActionType::stopPlay},
        {"pause_circle", "Pause/Play", "Primeiro disparo pausa sem mover a agulha; o próximo retoma.", kRecorderOrange,
         PoseActionType::pause}}},
      {"CONTROLE",
       "Navegação e ajustes do show.",
       std::nullopt,
       "control",
       {{"playlist_play", "Ir para", "Executa uma célula específica.", 0xFF7C4DFF, PoseActionType::executeCue},
        {"volume_up", "Volume", "Ajusta o volume master.", 0xFF64FFDA, PoseActionType::adjustVolume}}},
      {"SHOW",
       "Comandos de organização do espetáculo.",
       std::nullopt,
       "show",
       {{"theater_comedy", "Separar Ato", "Marcador de ato; não toca áudio.", 0xFFFFD700,
         PoseActionType::actDivider},
        {"skip_next", "Próxima Playlist", "Avança para a próxima playlist do show.", 0xFF00B894,
         PoseActionType::nextPlaylist}}},
  };

  for (const auto& section : sections) {
    auto* header = new RecorderSectionHeader(section.title, section.subtitle,
                                             section.accent ? argb(*section.accent) : kFaint, chooser);
    header->setObjectName(QString("recorderSection_%1").arg(section.name));
    column->addWidget(header);

    auto* body = new QWidget(chooser);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int slot = 0;
    for (const auto& t : section.tiles) {
      auto* tile = new RecorderOptionTile(t.icon, t.label, t.description, argb(t.colour), t.highlighted, body);
      if (t.type) {
        tile->setObjectName(QString("recorderTile_%1").arg(memberName(*t.type)));
        _tiles[*t.type] = tile;
        const PoseActionType type = *t.type;
        if (type == PoseActionType::playAudio) {
          connect(tile, &QAbstractButton::clicked, this, [this] { _model->pickAudio(AudioPickMode::files); });
        } else {
          connect(tile, &QAbstractButton::clicked, this, [this, type] { _model->selectActionType(type); });
        }
      } else {
        tile->setObjectName("recorderTile_library");
        _libraryTile = tile;
        connect(tile, &QAbstractButton::clicked, this, [this] { _model->pickAudio(AudioPickMode::library); });
      }
      if (t.highlighted) {
        grid->addWidget(tile, slot / 2, 0, 1, 2);
        slot += 2;
      } else {
        grid->addWidget(tile, slot / 2, slot % 2);
        ++slot;
      }
    }
    column->addWidget(body);
    const bool startOpen = std::string(section.name) == "audio";
    header->setChecked(startOpen);
    body->setVisible(startOpen);
    connect(header, &QAbstractButton::toggled, body, &QWidget::setVisible);
  }

  _panelHost = new QWidget(chooser);
  auto* panelLayout = new QVBoxLayout(_panelHost);
  panelLayout->setContentsMargins(0, 6, 0, 0);
  column->addWidget(_panelHost);
  column->addStretch(1);
  return chooser;
}

QWidget* VisionQuickRecorder::buildCountdownPage() {
  auto* page = new QWidget(this);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(24, 16, 24, 24);
  row->setSpacing(24);
  auto* left = new QVBoxLayout;
  left->addStretch(1);
  _countdownHint = plainLabel({}, page, 20, true);
  _countdownHint->setAlignment(Qt::AlignCenter);
  left->addWidget(_countdownHint);
  left->addSpacing(18);
  _circle = new RecorderPulseWidget(true, page);
  _circle->setObjectName("recorderCountdown");
  left->addWidget(_circle, 0, Qt::AlignHCenter);
  left->addStretch(1);
  row->addLayout(left, 4);
  _countdownLive = new RecorderLiveBox(kRecordRed, page);
  row->addWidget(_countdownLive, 6);
  return page;
}

QWidget* VisionQuickRecorder::buildCapturingPage() {
  auto* page = new QWidget(this);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(24, 16, 24, 24);
  row->setSpacing(24);
  auto* left = new QVBoxLayout;
  left->setSpacing(14);
  left->addStretch(1);
  auto* titleRow = new QHBoxLayout;
  _dot = new RecorderPulseWidget(false, page);
  titleRow->addStretch(1);
  titleRow->addWidget(_dot);
  titleRow->addWidget(plainLabel("CAPTURANDO O GESTO", page, 20, true));
  titleRow->addStretch(1);
  left->addLayout(titleRow);
  _progress = new QProgressBar(page);
  _progress->setObjectName("recorderProgress");
  _progress->setRange(0, VisionQuickRecorderModel::kCaptureMs);
  _progress->setTextVisible(false);
  _progress->setFixedHeight(10);
  _progress->setStyleSheet(QString("QProgressBar { background: #33ffffff; border: none; border-radius: 5px; } "
                                   "QProgressBar::chunk { background: %1; border-radius: 5px; }")
                               .arg(css(kFrameOrange)));
  left->addWidget(_progress);
  _countLine = plainLabel({}, page, 15, false, kFaint);
  _countLine->setAlignment(Qt::AlignCenter);
  left->addWidget(_countLine);
  left->addStretch(1);
  row->addLayout(left, 4);
  _capturingLive = new RecorderLiveBox(kFrameOrange, page);
  row->addWidget(_capturingLive, 6);
  return page;
}

QWidget* VisionQuickRecorder::buildFailedPage() {
  auto* page = new QWidget(this);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(24, 16, 24, 24);
  row->setSpacing(24);
  auto* left = new QVBoxLayout;
  left->setSpacing(10);
  left->addStretch(1);
  left->addWidget(iconLabel("warning_amber", 40, kFrameOrange, page));
  _failTitle = plainLabel({}, page, 20, true);
  _failTitle->setObjectName("recorderFailTitle");
  _failMessage = plainLabel({}, page, 14, false, QColor(255, 255, 255, 200));
  left->addWidget(_failTitle);
  left->addWidget(_failMessage);
  _failCard = new RecorderQualityCard(page);
  left->addWidget(_failCard);
  left->addWidget(plainLabel("Dica: faça o gesto dentro da janela até a barra terminar. Depois teste uma vez; se não "
                             "responder bem, grave de novo mais perto da câmera.",
                             page, 12, false, kFaint));
  auto* buttons = new QHBoxLayout;
  _adjust = new QPushButton("Ajustar", page);
  _adjust->setObjectName("recorderAdjust");
  _adjust->setStyleSheet(outlineButtonStyle());
  connect(_adjust, &QPushButton::clicked, this, [this] { _model->adjust(); });
  _retry = new QPushButton("Tentar novamente", page);
  _retry->setObjectName("recorderRetry");
  connect(_retry, &QPushButton::clicked, this, [this] { _model->retry(); });
  buttons->addWidget(_adjust);
  buttons->addWidget(_retry, 1);
  left->addSpacing(6);
  left->addLayout(buttons);
  left->addStretch(1);
  row->addLayout(left, 5);
  _failedLive = new RecorderLiveBox(kFrameOrange, page);
  row->addWidget(_failedLive, 6);
  return page;
}

QWidget* VisionQuickRecorder::buildDonePage() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 16, 24, 24);
  column->setSpacing(12);
  column->addStretch(1);
  column->addWidget(iconLabel("check_circle", 56, argb(kRecorderGreen), page), 0, Qt::AlignHCenter);
  auto* title = plainLabel("Pose gravada", page, 22, true);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  _doneName = plainLabel({}, page, 16, false, kFaint);
  _doneName->setAlignment(Qt::AlignCenter);
  _doneName->setObjectName("recorderDoneName");
  column->addWidget(_doneName);
  _doneCard = new RecorderQualityCard(page);
  _doneCard->setMaximumWidth(620);
  _doneCard->setMinimumWidth(480);
  column->addWidget(_doneCard, 0, Qt::AlignHCenter);
  _finish = new QPushButton("Concluir", page);
  _finish->setObjectName("recorderFinish");
  connect(_finish, &QPushButton::clicked, this, [this] { _model->finish(); });
  column->addSpacing(8);
  column->addWidget(_finish, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return page;
}

void VisionQuickRecorder::renderStyles(const QuickRecorderState& st) {
  const QColor accent = argb(st.accent);
  _headerIcon->setPixmap(materialIconPixmap(QString::fromStdString(st.iconName), 26, accent, devicePixelRatioF()));
  for (auto [chip, source] : {std::pair{_handChip, PoseSource::hand}, std::pair{_bodyChip, PoseSource::body}}) {
    const bool selected = st.source == source;
    chip->setIcon(materialIcon(chip->property("chipIcon").toString(), 18, selected ? kWhite : kGrey));
    chip->setStyleSheet(
        selected ? QString("QPushButton { background: %1; border: 1px solid %1; color: white; font-weight: bold; "
                           "border-radius: 16px; padding: 6px 14px; font-size: 13px; } QPushButton:focus { border: 2px "
                           "solid white; }")
                       .arg(css(accent))
                 : QString("QPushButton { background: transparent; border: 1px solid #9e9e9e; color: #9e9e9e; "
                           "border-radius: 16px; padding: 6px 14px; font-size: 13px; } QPushButton:focus { border: "
                           "2px solid white; }"));
  }
  _name->setStyleSheet(QString("QLineEdit { background: #1affffff; color: white; border: 1px solid #40ffffff; "
                               "border-radius: 8px; padding: 8px 10px; font-size: 15px; } QLineEdit:focus { border: "
                               "2px solid %1; }")
                           .arg(css(accent)));
  for (QAction* a : _name->actions()) _name->removeAction(a);
  _name->addAction(materialIcon("drive_file_rename_outline", 20, accent), QLineEdit::LeadingPosition);
  _record->setIcon(materialIcon("fiber_manual_record", 20, kWhite));
  _record->setStyleSheet(filledButtonStyle(accent));
  _chooserIcon->setPixmap(materialIconPixmap("add_circle_outline", 22, accent, devicePixelRatioF()));
  _retry->setStyleSheet(filledButtonStyle(accent));
  _finish->setStyleSheet(filledButtonStyle(accent));
}

void VisionQuickRecorder::render(const QuickRecorderState& st) {
  const QColor accent = argb(st.accent);
  _title->setText(QString::fromStdString("Gravando → " + st.gestureName));
  // Styles are set only when what they show changes: samples arrive many times a second.
  if (_styledAccent != st.accent || _styledSource != st.source) {
    _styledAccent = st.accent;
    _styledSource = st.source;
    renderStyles(st);
  }

  QWidget* page = nullptr;
  if (st.cameraFailed) {
    page = _cameraFailedPage;
  } else if (!st.cameraReady && st.phase != RecPhase::done) {
    page = _preparingPage;
  } else {
    switch (st.phase) {
      case RecPhase::setup: page = _setupPage; break;
      case RecPhase::countdown: page = _countdownPage; break;
      case RecPhase::capturing: page = _capturingPage; break;
      case RecPhase::failed: page = _failedPage; break;
      case RecPhase::done: page = _donePage; break;
    }
  }
  if (_pages->currentWidget() != page) _pages->setCurrentWidget(page);

  for (RecorderLiveBox* box : {_setupLive, _countdownLive, _capturingLive, _failedLive}) {
    box->setSample(st.source, st.latestHandPose, st.latestBodyPose);
  }

  // Setup page.
  _nameBox->setVisible(st.isExtraGesture);
  const QString name = QString::fromStdString(st.nameText);
  if (_name->text() != name) _name->setText(name);
  for (auto& [type, tile] : _tiles) tile->setSelected(st.selectedActionType == type);
  _libraryTile->setSelected(st.selectedActionType == PoseActionType::playAudio);
  renderConfigPanel(st);

  // Countdown and capture.
  _countdownHint->setText(st.source == PoseSource::body ? "Entre na janela e faça o gesto"
                                                         : "Mostre a mão e faça o gesto");
  _circle->set(accent, st.countdown, _pulseValue);
  _dot->set(kRecordRed, 0, _pulseValue);
  _progress->setValue(std::min(st.elapsedMs, VisionQuickRecorderModel::kCaptureMs));
  _countLine->setText(st.source == PoseSource::body ? QString("%1 frames").arg(st.bodySampleCount)
                                                     : QString("%1 amostras válidas").arg(st.handSampleCount));

  // Failure and done pages.
  _failTitle->setText(QString::fromStdString(st.failTitle.value_or("Não foi possível gravar")));
  _failMessage->setText(QString::fromStdString(
      st.failMessage.value_or("Ajuste o enquadramento e tente novamente quando o esqueleto aparecer.")));
  _failCard->setVisible(st.lastReport.has_value());
  _doneCard->setVisible(st.lastReport.has_value());
  if (st.lastReport) {
    _failCard->setReport(*st.lastReport);
    _doneCard->setReport(*st.lastReport);
  }
  _doneName->setText(QString::fromStdString(st.gestureName));

  if (st.warning && st.warningSerial != _shownWarning) {
    _shownWarning = st.warningSerial;
    showNotice(QString::fromStdString(*st.warning));
  }
}

void VisionQuickRecorder::renderConfigPanel(const QuickRecorderState& st) {
  std::optional<PoseActionType> wanted;
  if (actionNeedsConfigPanel(st.selectedActionType)) wanted = st.selectedActionType;
  // A panel is made once per chosen type: its own edits come back through setAction and
  // must not rebuild it under the operator's hands.
  if (wanted == _panelType) return;
  _panelType = wanted;
  if (_panel) {
    _panel->deleteLater();
    _panel = nullptr;
  }
  if (!wanted) return;
  if (*wanted == PoseActionType::pause) {
    auto* box = new QWidget(_panelHost);
    box->setObjectName("recorderPausePanel");
    box->setStyleSheet(QString("#recorderPausePanel { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(css(QColor(0xFF, 0x98, 0x00, 30)), css(QColor(0xFF, 0x98, 0x00, 140))));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(iconLabel("pause", 26, kFrameOrange, box), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->addWidget(plainLabel("Pause/Play", box, 15, true, kFrameOrange));
    column->addWidget(plainLabel("Funciona como a célula Pause/Play da página inicial: pausa o áudio ativo sem "
                                 "avançar a agulha; o próximo disparo do gesto retoma do mesmo ponto.",
                                 box, 13));
    row->addLayout(column, 1);
    _panel = box;
  } else if (_deps.makeConfigPanel) {
    QPointer<VisionQuickRecorder> self(this);
    _panel = _deps.makeConfigPanel(_panelHost, *wanted, st.currentAction, [self](PoseAction action) {
      if (self) self->_model->setAction(action);
    });
  }
  if (_panel) _panelHost->layout()->addWidget(_panel);
}

void VisionQuickRecorder::showNotice(const QString& text) {
  _notice->setText(text);
  _notice->show();
  const int serial = _shownWarning;
  QPointer<VisionQuickRecorder> self(this);
  QTimer::singleShot(4000, this, [self, serial] {
    if (self && self->_shownWarning == serial) self->_notice->hide();
  });
}

VisionQuickRecorder* openQuickRecorder(QWidget* parent, QuickRecorderDeps deps,
                                             std::function<void(std::optional<PoseGesture>)> done) {
  QWidget* host = parent ? parent->window() : nullptr;
  auto* screen = new VisionQuickRecorder(host, std::move(deps), std::move(done));
  if (host) {
    screen->setGeometry(host->rect());
    host->installEventFilter(screen);
    screen->raise();
  } else {
    screen->setWindowFlag(Qt::Window);
    screen->resize(1280, 720);
  }
  screen->show();
  screen->setFocus();
  return screen;
}

}  // namespace corvane
