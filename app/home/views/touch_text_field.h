#pragma once

#include <QLineEdit>

namespace corvane {

// The one-line text field of the naming dialogs: it takes the keyboard focus the moment it is
// shown, so the operator can type the name at once. The text lives in the field itself (the
// caller reads text()); the label and hint are the caller's.
class TouchTextField final : public QLineEdit {
 public:
  enum class Capitalisation { none, sentences, words };

  explicit TouchTextField(QWidget* parent = nullptr, Capitalisation capitalisation = Capitalisation::sentences,
                          bool autofocus = true);

  Capitalisation capitalisation() const { return _capitalisation; }
  bool autofocus() const { return _autofocus; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Capitalisation _capitalisation;
  bool _autofocus;
};

}  // namespace corvane
