#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "app/home/home_dialogs.h"
#include "app/texts/notice_text.h"

namespace corvane {

class AppLocalizations;

// The home screen's dialogs as Qt widgets over `parent` (the home page). Every dialog opens
// window-modal with open() and answers through its completion exactly once, also when it is
// dismissed or deleted with its parent. The colours are those of the active theme, with the
// fixed dark panels of the key-command, repeat-audio and add-cue sheets.
class QtHomeDialogs final : public IHomeDialogs {
 public:
  // `texts`: the catalogue of the screen's language; empty: AppLocalizations::current().
  explicit QtHomeDialogs(QWidget* parent, std::function<std::unique_ptr<AppLocalizations>()> texts = {});

  void askText(TextDialogRequest request, std::function<void(std::optional<std::string>)> done) override;
  void confirm(ConfirmDialogRequest request, std::function<void(bool)> done) override;
  void pickColour(std::function<void(std::optional<std::int64_t>)> done) override;
  void editKeyCommand(KeyCommandDialogRequest request,
                      std::function<void(std::optional<KeyCommandDialogAnswer>)> done) override;
  void chooseRepeatTarget(RepeatTargetRequest request, std::function<void(std::optional<std::string>)> done) override;
  void askActDivider(std::string initialName, std::function<void(std::optional<ActDividerAnswer>)> done) override;
  void showAddMenu(AddMenuConfig config) override;
  void chooseAudioSource(AudioPickerOptions options,
                         std::function<void(std::optional<AudioPickerResult>)> done) override;
  void pickAudioFile(std::function<void(AudioFilePick)> done) override;

  // Where the short notices of the dialogs go (a failing file dialog in the source sheet), each
  // kept so that it can be said again in another language.
  void setNotice(std::function<void(const NoticeText& message)> notice) { _notice = std::move(notice); }

  // The twelve swatches of the colour picker, in their order.
  static const std::vector<std::uint32_t>& colourSwatches();

 private:
  std::unique_ptr<AppLocalizations> texts() const;

  QPointer<QWidget> _parent;
  std::function<std::unique_ptr<AppLocalizations>()> _texts;
  std::function<void(const NoticeText&)> _notice;
};

}  // namespace corvane
