#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace corvane {

// The brand logo row: symbol, gap, wordmark; the text "CORVANE" stands in for a wordmark
// that cannot be loaded.
class CorvaneBranding {
 public:
  static QWidget* logoRow(double height, std::optional<QColor> textColor = std::nullopt, QWidget* parent = nullptr);
};

}  // namespace corvane
