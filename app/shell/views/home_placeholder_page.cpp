/*
 * A minimal home page that centres the brand row, coloured from the theme in force when the page
 * is constructed.
 */
#include "app/shell/views/home_placeholder_page.h"

#include <QVBoxLayout>

#include "app/shell/app_theme.h"
#include "app/shell/views/corvane_branding.h"
#include "app/shell/views/theme_palette.h"

namespace corvane {

HomePlaceholderPage::HomePlaceholderPage(CorvaneApp& app, QWidget* parent) : QWidget(parent) {
  setObjectName("homePlaceholderPage");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CorvaneBranding::logoRow(28, toQColor(AppTheme::current().colors.textPrimary), this), 0,
                    Qt::AlignCenter);
  appChanged(app);
}

void HomePlaceholderPage::appChanged(CorvaneApp&) {
  // Without its own background fill, the page lets whatever its parent paints show through.
  setAutoFillBackground(false);
}

}  // namespace corvane
