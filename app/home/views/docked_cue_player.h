#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/models/simple_cue.h"
#include "base/loop.h"

class QLabel;
class QSlider;

namespace corvane {

class MiniIconButton;

// The mini player docked under the cue list: one audio cell, its elapsed and total time with a
// seek slider, 10 s back and forward, play/pause and stop. It knows nothing of the engine: four
// times a second it asks its callbacks for the cell's position, duration and playing state,
// and it hands every action to a callback.
class DockedCuePlayer final : public QWidget {
 public:
  struct Callbacks {
    // Milliseconds; none when unknown.
    std::function<std::optional<std::int64_t>(const std::string& cueId)> position;
    std::function<std::optional<std::int64_t>(const std::string& cueId)> duration;
    std::function<bool(const std::string& cueId)> isPlaying;
    std::function<void()> onPlayPause;
    std::function<void()> onStop;
    std::function<void(std::int64_t positionMs)> onSeek;
  };
  static constexpr Millis kRefreshMs = 250;
  static constexpr std::int64_t kSkipMs = 10'000;

  DockedCuePlayer(Loop& loop, Callbacks callbacks, QWidget* parent = nullptr);
  ~DockedCuePlayer() override;

  // A different cell (by id) starts from zero; the same cell only takes the new look.
  void setCue(const std::optional<SimpleCue>& cue, const QColor& accent);
  const std::optional<SimpleCue>& cue() const { return _cue; }
  // Asks the callbacks again (the timer does this every 250 ms while no drag is under way).
  void refresh();
  // Shows the texts of the language in force.
  void refreshTexts() { render(); }
  void skip(std::int64_t deltaMs);

  std::int64_t positionMs() const { return _positionMs; }
  std::int64_t durationMs() const { return _durationMs; }
  bool playing() const { return _playing; }
  std::optional<std::int64_t> dragMs() const { return _dragMs; }
  QString elapsedText() const;
  QString totalText() const;
  QSlider* slider() const { return _slider; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();

  Loop& _loop;
  Callbacks _callbacks;
  std::optional<SimpleCue> _cue;
  QColor _accent;
  QColor _sliderAccent;
  std::int64_t _positionMs = 0;
  std::int64_t _durationMs = 0;
  bool _playing = false;
  std::optional<std::int64_t> _dragMs;
  Timer _timer;
  QLabel* _icon;
  // What the icon was last drawn in: the 250 ms refresh and every rebuild come through
  // render(), and a new pixmap repaints the label.
  std::optional<std::pair<QRgb, qreal>> _iconDrawn;
  std::optional<std::pair<QRgb, bool>> _boxDrawn;
  QLabel* _title;
  MiniIconButton* _back;
  MiniIconButton* _playPause;
  MiniIconButton* _forward;
  MiniIconButton* _stop;
  QLabel* _elapsed;
  QSlider* _slider;
  QLabel* _total;
};

// A 44 x 44 round touch target with the icon on a 28 x 28 rounded square of its colour at
// 16 %. Without an action it is disabled. Its tooltip is also its accessible name.
class MiniIconButton final : public QWidget {
 public:
  MiniIconButton(const QString& objectName, QWidget* parent = nullptr);
  void setLook(const QString& icon, const QString& tooltip, const QColor& colour);
  void setAction(std::function<void()> action);
  const QString& icon() const { return _icon; }
  void click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString _icon;
  QColor _colour;
  std::function<void()> _action;
  bool _down = false;
};

}  // namespace corvane
