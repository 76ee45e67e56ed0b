#pragma once

#include <QDialog>

#include "app/editors/add_cue_menu_model.h"

class QFrame;
class QPushButton;

namespace corvane {

// The add-cue menu: one tile per kind of cell in three sections. A tile closes the sheet
// first and then calls its callback from the configuration without waiting for it; a
// tile's help button opens its info and leaves the sheet open.
class AddMenuBottomSheet final : public QDialog {
 public:
  // Shows the sheet along the bottom of `parent` and returns at once.
  static AddMenuBottomSheet* show(QWidget* parent, AddMenuConfig config);
  using QDialog::show;

  QPushButton* tile(const QString& objectName) const;
  // The info dialog of a tile, while it is open.
  QDialog* infoDialog() const { return _info; }
  QFrame* panel() const { return _panel; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  AddMenuBottomSheet(QWidget* parent, AddMenuConfig config);
  void openInfo(const AddMenuTile& tile);
  void fitHeight(int windowHeight);

  AddMenuConfig _config;
  QFrame* _panel = nullptr;
  int _dragFrom = -1;
  QWidget* _scroll = nullptr;
  int _contentHeight = 0;
  QDialog* _info = nullptr;
};

}  // namespace corvane
