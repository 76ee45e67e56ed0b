/*
 * Stands in for the real dialogs so that a test can inspect what was asked and choose when to
 * reply. Calls that wait for a reply record or count the request and move the callback into the
 * matching answer member; the asking code gets its result when the test invokes that member.
 * Requests pile up in call order, but a later call of the same kind replaces the earlier callback.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/home/home_dialogs.h"

namespace corvane {

// Dialogs that stay open until the test answers them; every request is kept.
class FakeHomeDialogs final : public IHomeDialogs {
 public:
  std::vector<TextDialogRequest> textRequests;
  // Empty until askText has been called, and invoking an empty std::function throws, so a test
  // checks that the dialog was requested first. Passing nullopt answers without a text.
  std::function<void(std::optional<std::string>)> textAnswer;
  std::vector<ConfirmDialogRequest> confirmRequests;
  std::function<void(bool)> confirmAnswer;
  int colourPicks = 0;
  std::function<void(std::optional<std::int64_t>)> colourAnswer;
  std::vector<KeyCommandDialogRequest> keyRequests;
  std::function<void(std::optional<KeyCommandDialogAnswer>)> keyAnswer;
  std::vector<RepeatTargetRequest> repeatRequests;
  std::function<void(std::optional<std::string>)> repeatAnswer;
  std::vector<std::string> actRequests;
  std::function<void(std::optional<ActDividerAnswer>)> actAnswer;
  std::vector<AddMenuConfig> menus;
  std::function<void(AudioFilePick)> fileAnswer;
  int filePicks = 0;

  void askText(TextDialogRequest request, std::function<void(std::optional<std::string>)> done) override {
    textRequests.push_back(std::move(request));
    textAnswer = std::move(done);
  }
  void confirm(ConfirmDialogRequest request, std::function<void(bool)> done) override {
    confirmRequests.push_back(std::move(request));
    confirmAnswer = std::move(done);
  }
  void pickColour(std::function<void(std::optional<std::int64_t>)> done) override {
    ++colourPicks;
    colourAnswer = std::move(done);
  }
  void editKeyCommand(KeyCommandDialogRequest request,
                      std::function<void(std::optional<KeyCommandDialogAnswer>)> done) override {
    keyRequests.push_back(std::move(request));
    keyAnswer = std::move(done);
  }
  void chooseRepeatTarget(RepeatTargetRequest request, std::function<void(std::optional<std::string>)> done) override {
    repeatRequests.push_back(std::move(request));
    repeatAnswer = std::move(done);
  }
  void askActDivider(std::string initialName, std::function<void(std::optional<ActDividerAnswer>)> done) override {
    actRequests.push_back(std::move(initialName));
    actAnswer = std::move(done);
  }
  void showAddMenu(AddMenuConfig config) override { menus.push_back(std::move(config)); }
  // The exception to the waiting dialogs: it answers nullopt before returning and records nothing,
  // so a caller must cope with its callback running inside the call.
  void chooseAudioSource(AudioPickerOptions, std::function<void(std::optional<AudioPickerResult>)> done) override {
    done(std::nullopt);
  }
  void pickAudioFile(std::function<void(AudioFilePick)> done) override {
    ++filePicks;
    fileAnswer = std::move(done);
  }
};

}  // namespace corvane
