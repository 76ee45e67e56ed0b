#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "app/home/home_types.h"

class QLabel;
class QToolButton;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace corvane {

// The line under the app bar: the current notice of the top banner with its kind's colours
// and a dismiss button, or, without a notice, the playlist and the act at the needle. The
// compact form is the app bar's title in landscape; the animated form sits in the compact
// body and cross-fades when it switches between the two.
class HomeInfoStrip final : public QWidget {
 public:
  struct Content {
    std::optional<std::string> notice;
    NotificationType kind = NotificationType::info;
    std::string playlistLabel;
    std::optional<std::string> actLabel;
    bool operator==(const Content&) const = default;
  };
  HomeInfoStrip(bool compact, std::function<void()> onDismiss, QWidget* parent = nullptr);

  void setContent(const Content& content);
  const Content& content() const { return _content; }
  // The text shown now (the notice, or the playlist line).
  QString shownText() const;
  // What the label holds now: the text cut to the lines the strip holds.
  QString fittedText() const;
  QToolButton* dismissButton() const { return _dismiss; }
  // The dismiss button's name again, in the language in force.
  void refreshTexts();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyContent();
  void fitText();

  bool _compact;
  std::function<void()> _onDismiss;
  Content _content;
  QString _fullText;
  bool _hasContent = false;
  QColor _from, _to;            // the gradient shown now
  QColor _fromStart, _toStart;  // where an animation of the background starts
  QColor _fromTarget, _toTarget;
  QLabel* _icon;
  QLabel* _text;
  QToolButton* _dismiss;
  QVariantAnimation* _background = nullptr;
  QVariantAnimation* _fade = nullptr;
  QGraphicsOpacityEffect* _textOpacity = nullptr;
};

}  // namespace corvane
