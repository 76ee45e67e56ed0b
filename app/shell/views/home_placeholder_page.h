#pragma once

#include <QWidget>

#include "app/shell/views/corvane_app.h"

namespace corvane {

// Stands in for the home screen until it exists: the brand row on the theme's background.
class HomePlaceholderPage final : public QWidget, public AppPage {
 public:
  explicit HomePlaceholderPage(CorvaneApp& app, QWidget* parent = nullptr);
  void appChanged(CorvaneApp& app) override;
};

}  // namespace corvane
