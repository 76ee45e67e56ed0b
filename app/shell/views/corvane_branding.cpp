/*
 * Builds the brand row as a small widget tree whose measures all derive from the one height passed
 * in. A symbol that fails to load leaves its square empty, so the spacing holds, while a missing
 * wordmark is replaced by styled text.
 */
#include "app/shell/views/corvane_branding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <cmath>

#include "app/shell/views/assets.h"

namespace corvane {

QWidget* CorvaneBranding::logoRow(double height, std::optional<QColor> textColor, QWidget* parent) {
  // The symbol and the gap scale from s: a height of 28 gives s = 32.2, a 32 px symbol and a gap
  // of 0.32 * 32.2, rounded to 10 px.
  const double s = 1.15 * height;
  const int side = static_cast<int>(std::lround(s));
  auto* row = new QWidget(parent);
  row->setObjectName("corvaneLogoRow");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Holds the row at its layout's size hint, so a larger parent cannot stretch it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* symbol = new QLabel(row);
  symbol->setObjectName("logoSymbol");
  symbol->setFixedSize(side, side);
  QPixmap symbolImage(assetPath("assets/images/logo_corvane/corvane_symbol_transparent.png"));
  if (!symbolImage.isNull())
    symbol->setPixmap(symbolImage.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  layout->addWidget(symbol);
  layout->addSpacing(static_cast<int>(std::lround(0.32 * s)));

  QPixmap wordmarkImage(assetPath("assets/images/logo_corvane/corvane_wordmark_transparent.png"));
  auto* wordmark = new QLabel(row);
  wordmark->setObjectName("logoWordmark");
  if (!wordmarkImage.isNull()) {
    wordmark->setPixmap(wordmarkImage.scaledToHeight(side, Qt::SmoothTransformation));
  } else {
    wordmark->setTextFormat(Qt::PlainText);
    wordmark->setText("CORVANE");
    QFont font = wordmark->font();
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    // QFont accepts only pixel sizes above zero, hence the floor of 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(height))));
    wordmark->setFont(font);
    // The colour reaches only this text; a loaded wordmark image keeps its own colours.
    if (textColor) {
      QPalette palette = wordmark->palette();
      palette.setColor(QPalette::WindowText, *textColor);
      wordmark->setPalette(palette);
    }
  }
  layout->addWidget(wordmark);
  return row;
}

}  // namespace corvane
