/*
 * Joins the home screen to fake dialogs and editors, so that tests can drive menus and edits
 * without a user interface. SetUp() prepares the base fixture first, since attach() needs its
 * state. An editor call is noted in editorsOpened and answered through editorAnswer when it runs,
 * so that answer may change between calls, whereas editHooks counts only when attach() runs.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/home/home_dialogs.h"
#include "tests/home/fake_home_dialogs.h"
#include "tests/home/home_fixture.h"

namespace corvane {

// A home screen with dialogs that wait for the test and editors that answer at once with
// what the test says (the cue unchanged unless told).
class CueActionsTest : public HomeTest {
 public:
  void SetUp() override {
    HomeTest::SetUp();
    attach();
  }
  void attach() {
    state->setDialogs(&dialogs);
    HomeScreenHooks h;
    h.audioCueEditor = [this](AudioEditorRequest r) { return answerEditor("audio", std::move(r.cue)); };
    h.playbackCommandEditor = [this](PlaybackEditorRequest r) { return answerEditor("playback", std::move(r.cue)); };
    h.volumeCueEditor = [this](std::vector<SimpleCue>, SimpleCue c) { return answerEditor("volume", std::move(c)); };
    h.waitCueEditor = [this](SimpleCue c, std::function<std::string(std::int64_t)>) {
      return answerEditor("wait", std::move(c));
    };
    // Comes after the defaults so that a test can replace one of them, and before the set is moved
    // into the state.
    if (editHooks) editHooks(h);
    state->setScreenHooks(std::move(h));
  }

  // Both arguments are taken by value because a coroutine keeps its own copies; references could
  // dangle once it is suspended. An empty optional from editorAnswer stands for a cancelled
  // editor.
  Task<std::optional<SimpleCue>> answerEditor(std::string which, SimpleCue cue) {
    editorsOpened.push_back(which + ":" + cue.id());
    if (!editorAnswer) co_return cue;
    co_return editorAnswer(cue);
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& c : state->cues()) out.push_back(c.id());
    return out;
  }
  // Reads the bloc's list, where ids() reads the screen's, so that a test can check that the two
  // agree.
  std::vector<std::string> blocIds() const {
    std::vector<std::string> out;
    for (const auto& c : playlistBloc->state().cues()) out.push_back(c.id());
    return out;
  }
  // A negative index turns into a huge unsigned one, so it too ends in the exception of at().
  const SimpleCue& cueAt(int i) const { return state->cues().at(static_cast<std::size_t>(i)); }

  FakeHomeDialogs dialogs;
  std::function<std::optional<SimpleCue>(const SimpleCue&)> editorAnswer;
  std::function<void(HomeScreenHooks&)> editHooks;
  std::vector<std::string> editorsOpened;
};

}  // namespace corvane
