// The quick recorder's pages as it builds them: the header, the messages, the set-up with its
// action chooser, the countdown, the capture, the failure and the end.
#include "app/vision/views/vision_quick_recorder.h"
#include "app/vision/views/vision_quick_recorder_widgets.h"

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
#include "app/shell/views/page_wheel.h"
#include "app/vision/pose_features.h"
#include "app/vision/views/action_config_panels.h"

namespace corvane {

// Stands above the stack and so stays visible on all pages. The icon, the title and the chip
// colours are left empty here; the first render fills them in.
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
  // Goes to the model instead of closing the widget, because leaving also has to run the `done`
  // callback that the constructor gave to the model.
  connect(_close, &QToolButton::clicked, this, [this] { _model->cancel(); });
  row->addWidget(_close);
  _headerIcon = new QLabel(header);
  _headerIcon->setFixedSize(26, 26);
  row->addWidget(_headerIcon);
  _title = plainLabel({}, header, 18, true);
  _title->setWordWrap(false);
  _title->setObjectName("recorderTitle");
  // The layout ignores the width the title would like, so a long gesture name is cut off instead
  // of pushing the chips out or widening the page.
  _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(_title, 1);
  auto chip = [&](const QString& label, const QString& icon, PoseSource source, const char* name) {
    auto* b = new QPushButton(label, header);
    b->setObjectName(name);
    // renderStyles() redraws the icon in another colour when the selection changes and reads its
    // name back from here.
    b->setProperty("chipIcon", icon);
    b->setCursor(Qt::PointingHandCursor);
    // The source is captured by value, since the click comes long after this function has
    // returned. The chip does not mark itself; its look changes with the next rendered state.
    connect(b, &QPushButton::clicked, this, [this, source] { _model->changeSource(source); });
    row->addWidget(b);
    return b;
  };
  _handChip = chip("Mão", "back_hand", PoseSource::hand, "recorderSourceHand");
  _bodyChip = chip("Corpo", "accessibility_new", PoseSource::body, "recorderSourceBody");
  return header;
}

// Makes a centred message page. An empty icon name gives a busy bar in its place, and a null
// `button` leaves the button out. The label and the button are handed back through the parameters,
// and the caller sets their words and connects the click.
QWidget* VisionQuickRecorder::buildMessagePage(const QString& icon, QLabel*& text, QPushButton** button) {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  if (icon.isEmpty()) {
    auto* spinner = new QProgressBar(page);
    // A range from 0 to 0 puts the bar in Qt's busy mode, which moves without showing any
    // progress.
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

// Two columns share the width 5 to 6. At 1280 pixels, margins and spacing leave 1208, so about 549
// go to the name and the live picture and 659 to the action chooser.
QWidget* VisionQuickRecorder::buildSetupPage() {
  auto* page = new QWidget(this);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(24, 16, 24, 16);
  row->setSpacing(24);

  auto* left = new QVBoxLayout;
  left->setSpacing(12);
  left->addWidget(plainLabel("Escolha a célula associada e grave a pose quando estiver pronto.", page, 15));
  // Caption and field share one box, so render() can hide both with a single call when the gesture
  // is not an extra one.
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
  // textEdited reports typing alone. With textChanged, the setText() in render() would also come
  // back to the model as an edit.
  connect(_name, &QLineEdit::textEdited, this, [this](const QString& t) { _model->setName(t.toStdString()); });
  nameColumn->addWidget(_name);
  left->addWidget(_nameBox);

  _setupLive = new RecorderLiveBox(QColor(255, 255, 255, 60), page);
  // The layout sits on the live box itself, so the record button floats over the picture. The
  // stretch and the alignment hold it in the lower right corner.
  auto* overlay = new QVBoxLayout(_setupLive);
  overlay->setContentsMargins(12, 12, 12, 12);
  overlay->addStretch(1);
  _record = new QPushButton("Gravar pose", _setupLive);
  _record->setObjectName("recorderRecord");
  _record->setIconSize({20, 20});
  // Starts the countdown in the model; the page changes when the new phase is rendered. The
  // button's icon and fill come from renderStyles(), as they follow the accent.
  connect(_record, &QPushButton::clicked, this, [this] { _model->startCountdown(); });
  overlay->addWidget(_record, 0, Qt::AlignRight | Qt::AlignBottom);
  left->addWidget(_setupLive, 1);
  row->addLayout(left, 5);

  auto* scroll = new QScrollArea(page);
  scrollPageOverUnfocusedControls(scroll);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The second selector reaches the content widget inside the viewport. Both are made transparent
  // so that the page's black background shows through.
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

// Builds the sections and tiles from a local table. A tile click asks the model for a choice, and
// the marking comes back through render(), which finds the tiles in _tiles and _libraryTile.
QWidget* VisionQuickRecorder::buildActionChooser() {
  // Made without a parent; the scroll area takes ownership in setWidget().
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
    // A highlighted tile takes a whole row of the grid, the others half a row.
    bool highlighted = false;
  };
  // `name` goes into the object name of the header and also decides which section starts open. A
  // section without an accent gets the faint header colour.
  struct SectionSpec {
    const char* title;
    const char* subtitle;
    std::optional<std::uint32_t> accent;
    const char* name;
    std::vector<TileSpec> tiles;
  };
  // Sections and tiles appear in this order. A type may be given to one tile only: _tiles is keyed
  // by type, so a second tile would take the first one's place and the first would no longer be
  // marked.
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
    // Counts half-row cells, two to a row. In the audio section the highlighted tile starts at
    // slot 0 and fills row 0, the slot moves to 2, and the library tile lands in row 1, column 0.
    // In the playback section slots 0 and 1 share row 0.
    int slot = 0;
    for (const auto& t : section.tiles) {
      auto* tile = new RecorderOptionTile(t.icon, t.label, t.description, argb(t.colour), t.highlighted, body);
      if (t.type) {
        tile->setObjectName(QString("recorderTile_%1").arg(memberName(*t.type)));
        _tiles[*t.type] = tile;
        // Copied out of the table because the click handler below keeps it, while the table is
        // gone when this function returns.
        const PoseActionType type = *t.type;
        if (type == PoseActionType::playAudio) {
          // An audio action needs a sound, so this tile opens the file choice instead of just
          // selecting its type.
          connect(tile, &QAbstractButton::clicked, this, [this] { _model->pickAudio(AudioPickMode::files); });
        } else {
          connect(tile, &QAbstractButton::clicked, this, [this, type] { _model->selectActionType(type); });
        }
      } else {
        // This tile has no type of its own, as its choice also ends in playAudio. It is kept
        // outside the map so that render() can mark it next to the files tile.
        tile->setObjectName("recorderTile_library");
        _libraryTile = tile;
        connect(tile, &QAbstractButton::clicked, this, [this] { _model->pickAudio(AudioPickMode::library); });
      }
      if (t.highlighted) {
        // Begins at column 0 and spans both columns, so a highlighted tile has to come at an even
        // slot; at an odd one it would lie over the tile to its left.
        grid->addWidget(tile, slot / 2, 0, 1, 2);
        slot += 2;
      } else {
        grid->addWidget(tile, slot / 2, slot % 2);
        ++slot;
      }
    }
    column->addWidget(body);
    // Compared as a string, because comparing the two character pointers would not compare the
    // text.
    const bool startOpen = std::string(section.name) == "audio";
    header->setChecked(startOpen);
    // Set by hand, since the connection below is made afterwards and does not see the first
    // setChecked(). From then on, the header's toggled signal opens and closes the body.
    body->setVisible(startOpen);
    connect(header, &QAbstractButton::toggled, body, &QWidget::setVisible);
  }

  _panelHost = new QWidget(chooser);
  // renderConfigPanel() adds the chosen action's panel through this layout, so the host needs it
  // from the start, even while it has no panel to show.
  auto* panelLayout = new QVBoxLayout(_panelHost);
  panelLayout->setContentsMargins(0, 6, 0, 0);
  column->addWidget(_panelHost);
  // Takes up the spare height, so closed sections stay together at the top.
  column->addStretch(1);
  return chooser;
}

// The hint and the circle are filled by render(). The columns share the width 4 to 6: of 1208
// pixels in a page 1280 wide, about 483 go to the countdown and 725 to the live picture.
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
  // Gets the countdown number and the accent from render(), and the same again from the pulse
  // animation, which keeps it moving between two states.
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
  // Shares the pulse with the countdown circle, but is always fed the recording red and a count of
  // 0 in place of the accent and the number.
  _dot = new RecorderPulseWidget(false, page);
  titleRow->addStretch(1);
  titleRow->addWidget(_dot);
  titleRow->addWidget(plainLabel("CAPTURANDO O GESTO", page, 20, true));
  titleRow->addStretch(1);
  left->addLayout(titleRow);
  _progress = new QProgressBar(page);
  _progress->setObjectName("recorderProgress");
  // The bar counts milliseconds. render() limits the elapsed time to this same constant, so the
  // two have to be changed together.
  _progress->setRange(0, VisionQuickRecorderModel::kCaptureMs);
  _progress->setTextVisible(false);
  _progress->setFixedHeight(10);
  // A radius of 5 is half the fixed height of 10, which gives the bar fully rounded ends.
  _progress->setStyleSheet(QString("QProgressBar { background: #33ffffff; border: none; border-radius: 5px; } "
                                   "QProgressBar::chunk { background: %1; border-radius: 5px; }")
                               .arg(css(kFrameOrange)));
  left->addWidget(_progress);
  // render() fills this with frames for a body gesture and with valid samples for a hand gesture.
  _countLine = plainLabel({}, page, 15, false, kFaint);
  _countLine->setAlignment(Qt::AlignCenter);
  left->addWidget(_countLine);
  left->addStretch(1);
  row->addLayout(left, 4);
  _capturingLive = new RecorderLiveBox(kFrameOrange, page);
  row->addWidget(_capturingLive, 6);
  return page;
}

// Title and message come from the state, with general texts in render() for a failure that brings
// none. The live box on the right keeps showing samples, so the framing can be corrected before
// the next attempt.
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
  // Hidden by render() while there is no report, so a failure without one shows just the texts.
  _failCard = new RecorderQualityCard(page);
  left->addWidget(_failCard);
  left->addWidget(plainLabel("Dica: faça o gesto dentro da janela até a barra terminar. Depois teste uma vez; se não "
                             "responder bem, grave de novo mais perto da câmera.",
                             page, 12, false, kFaint));
  auto* buttons = new QHBoxLayout;
  _adjust = new QPushButton("Ajustar", page);
  _adjust->setObjectName("recorderAdjust");
  // The outline style is fixed and can be set here. The retry button follows the accent and gets
  // its fill in renderStyles().
  _adjust->setStyleSheet(outlineButtonStyle());
  connect(_adjust, &QPushButton::clicked, this, [this] { _model->adjust(); });
  _retry = new QPushButton("Tentar novamente", page);
  _retry->setObjectName("recorderRetry");
  // Like the adjust button, this calls the model and leaves the choice of the next page to
  // render().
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

// Shown for the done phase even when the camera is no longer ready. The gesture's name and the
// quality card are filled by render(), and the card stays hidden without a report.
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
  // Together with the minimum below, this holds the card between 480 and 620 pixels, so it stays a
  // centred block on a wide window.
  _doneCard->setMaximumWidth(620);
  _doneCard->setMinimumWidth(480);
  column->addWidget(_doneCard, 0, Qt::AlignHCenter);
  _finish = new QPushButton("Concluir", page);
  _finish->setObjectName("recorderFinish");
  // Ends through the model, so that the stored pose reaches the `done` callback before the page is
  // deleted.
  connect(_finish, &QPushButton::clicked, this, [this] { _model->finish(); });
  column->addSpacing(8);
  column->addWidget(_finish, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return page;
}

}  // namespace corvane
