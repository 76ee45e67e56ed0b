/*
 * Puts a real Win32 window around a fake engine and checks what passes between them, and in which
 * order. A test hands a FakeEmbedding to the window, sends messages, and reads back the log, the
 * messages seen and the number of live controllers. The embedding is declared before the window
 * because the fake controller still writes to it while the window is being destroyed. SendMessageW
 * runs the window procedure before it returns, so its effects can be checked at once; only the
 * RunLauncher test goes through the launcher's own message loop.
 */
#include "launcher/win32/engine_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_embedding.h"
#include "launcher/win32/launch.h"
#include "launcher/win32/win32_plugins.h"

namespace corvane::launcher::win32 {
namespace {

using testing::FakeEmbedding;

// The second argument holds a space and two-byte characters, so splitting or re-encoding it on the
// way to the engine would show.
EngineProject project() {
  return buildEngineProject(kDataFolder, {"--show", "Gala \xC3\xA9t\xC3\xA9"});
}

std::vector<std::string> roleNames() {
  std::vector<std::string> names;
  for (auto role : kPluginRegistrationOrder) names.emplace_back(pluginRoleName(role));
  return names;
}

TEST(EngineWindow, StartsTheEngineRegistersThePluginsInOrderThenPlacesAndShowsTheView) {
  FakeEmbedding embedding;
  EngineWindow window(embedding, project(), win32PluginEntries());
  ASSERT_TRUE(window.Create(L"Corvane", {10, 10}, {800, 600}));

  // The client area's left and top are zero, so right and bottom are its width and height, the
  // size the controller must be made with. It is read from the window because the frame takes part
  // of the outer size.
  RECT client{};
  GetClientRect(window.window(), &client);
  std::vector<std::string> expected = {"controller " + std::to_string(client.right) + "x" +
                                       std::to_string(client.bottom)};
  // Every plug-in is registered before the view is put into the window.
  for (const auto& name : roleNames()) expected.push_back("registrar " + name);
  // The callback is set before the redraw is forced, so a frame drawn during that redraw would
  // already find it.
  expected.push_back("next frame callback");
  expected.push_back("redraw");
  // A plug-in registered too late would be logged with " (view placed)" after its name and fail
  // this comparison.
  EXPECT_EQ(embedding.log, expected);

  // What each registration entry provided landed in the engine, in the shared order.
  ASSERT_NE(embedding.engine(), nullptr);
  const auto& order = embedding.engine()->registry.registrationOrder();
  // Given both ends, std::equal compares the lengths too, so a missing or an extra plug-in fails.
  EXPECT_TRUE(std::equal(order.begin(), order.end(), kPluginRegistrationOrder.begin(), kPluginRegistrationOrder.end()));

  // The project reached the engine as it was given: relative paths, the arguments in order.
  EXPECT_EQ(embedding.lastProject.appLibraryPath, "data\\app.so");
  EXPECT_EQ(embedding.lastProject.assetsPath, "data\\assets");
  EXPECT_EQ(embedding.lastProject.icuDataPath, "data\\icudtl.dat");
  EXPECT_EQ(embedding.lastProject.entrypointArguments, (std::vector<std::string>{"--show", "Gala \xC3\xA9t\xC3\xA9"}));

  const HWND view = embedding.view();
  EXPECT_EQ(GetParent(view), window.window());
  EXPECT_EQ(window.content(), view);
  RECT viewRect{};
  // GetWindowRect answers in screen coordinates, so only the differences can be compared with the
  // client size.
  GetWindowRect(view, &viewRect);
  EXPECT_EQ(viewRect.right - viewRect.left, client.right);
  EXPECT_EQ(viewRect.bottom - viewRect.top, client.bottom);
  EXPECT_TRUE(IsWindowVisible(window.window()));

  // The first frame shows the window once more, whatever happened to it meanwhile.
  ShowWindow(window.window(), SW_HIDE);
  embedding.engine()->drawFrame();
  EXPECT_TRUE(IsWindowVisible(window.window()));
}

TEST(EngineWindow, AStartWithoutEngineOrViewFailsBeforeAnyPluginIsRegistered) {
  struct Case {
    const char* name;
    bool engine;
    bool view;
  };
  for (const Case& c : {Case{"no engine", false, true}, Case{"no view", true, false}}) {
    FakeEmbedding embedding;
    embedding.startEngine = c.engine;
    embedding.makeView = c.view;
    {
      // The inner scope ends the window, so the count after it shows what its destructor released.
      EngineWindow window(embedding, project(), win32PluginEntries());
      EXPECT_FALSE(window.Create(L"Corvane", {10, 10}, {800, 600})) << c.name;
      EXPECT_EQ(embedding.log.size(), 1u) << c.name;  // the controller's creation, nothing after it
      // The controller that was made stays the window's until the window goes.
      EXPECT_EQ(embedding.liveControllers, 1) << c.name;
      EXPECT_NE(window.viewController(), nullptr) << c.name;
    }
    EXPECT_EQ(embedding.liveControllers, 0) << c.name;
  }
}

// For a window of this process GetWindowTextW sends WM_GETTEXT, so the title is read through the
// window procedure under test. Titles beyond 63 characters are cut.
std::wstring titleOf(HWND window) {
  wchar_t text[64] = {};
  GetWindowTextW(window, text, 64);
  return text;
}

TEST(EngineWindow, TheEngineSeesEveryMessageFirstAndWhatItHandlesStopsThere) {
  FakeEmbedding embedding;
  EngineWindow window(embedding, project(), win32PluginEntries());
  ASSERT_TRUE(window.Create(L"Corvane", {10, 10}, {800, 600}));

  // DefWindowProcW answers WM_SETTEXT with TRUE and stores the title, so a result of 7 with the
  // old title shows that the engine's answer was final.
  embedding.handledMessages[WM_SETTEXT] = 7;
  EXPECT_EQ(SendMessageW(window.window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"other")), 7);
  EXPECT_EQ(titleOf(window.window()), L"Corvane");  // DefWindowProcW never saw it

  embedding.handledMessages.clear();
  EXPECT_EQ(SendMessageW(window.window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"other")), TRUE);
  EXPECT_EQ(titleOf(window.window()), L"other");
  // One for each send: the engine was also offered the message it left to the system.
  EXPECT_EQ(std::count(embedding.messagesSeen.begin(), embedding.messagesSeen.end(), static_cast<UINT>(WM_SETTEXT)), 2);
}

TEST(EngineWindow, AFontChangeReloadsTheFontsAndStillReachesTheBase) {
  FakeEmbedding embedding;
  EngineWindow window(embedding, project(), win32PluginEntries());
  ASSERT_TRUE(window.Create(L"Corvane", {10, 10}, {800, 600}));
  // Creation has already filled the log, and the comparison below is exact.
  embedding.log.clear();
  EXPECT_EQ(SendMessageW(window.window(), WM_FONTCHANGE, 0, 0), 0);
  EXPECT_EQ(embedding.log, (std::vector<std::string>{"engine saw WM_FONTCHANGE", "reload fonts"}));

  // One the engine handles itself is not reloaded by the window.
  embedding.log.clear();
  // Zero is a full answer here: a message counts as handled because a result exists, not because
  // it is non-zero.
  embedding.handledMessages[WM_FONTCHANGE] = 0;
  SendMessageW(window.window(), WM_FONTCHANGE, 0, 0);
  EXPECT_EQ(embedding.log, (std::vector<std::string>{"engine saw WM_FONTCHANGE"}));
}

TEST(EngineWindow, ClosingShutsTheEngineDownDuringDestroyAndEndsTheLoop) {
  FakeEmbedding embedding;
  EngineWindow window(embedding, project(), win32PluginEntries());
  ASSERT_TRUE(window.Create(L"Corvane", {10, 10}, {800, 600}));
  window.SetQuitOnClose(true);
  // The handle is copied now because embedding.view() reads through the controller, which the
  // close deletes.
  const HWND view = embedding.view();
  SendMessageW(window.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(embedding.liveControllers, 0);
  EXPECT_EQ(window.viewController(), nullptr);
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(window.window(), nullptr);
  MSG message;
  // PeekMessageW hands out WM_QUIT like other messages, so the loop goes on until the queue is
  // empty and leaves no quit for a later test.
  bool quit = false;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) quit = quit || message.message == WM_QUIT;
  EXPECT_TRUE(quit);
}

constexpr UINT kSentinel = WM_APP + 77;

TEST(RunLauncher, ExitsZeroAfterTheWindowClosedAndOneWhenItCouldNotBeCreated) {
  struct Case {
    const char* name;
    bool engineStarts;
    int exitCode;
    bool loopRan;
  };
  // In the first case the redraw during creation posts the close, the loop takes it and the
  // launcher returns 0. In the second there is no engine, hence no redraw and no loop, and it
  // returns 1.
  for (const Case& c : {Case{"closed", true, 0, true}, Case{"not created", false, 1, false}}) {
    FakeEmbedding embedding;
    embedding.startEngine = c.engineStarts;
    // The engine's first frame closes the window, as a user would.
    embedding.onRedraw = [](HWND view) { PostMessageW(GetAncestor(view, GA_ROOT), WM_CLOSE, 0, 0); };
    // Left in the queue unless a message loop runs.
    PostThreadMessageW(GetCurrentThreadId(), kSentinel, 0, 0);
    // The close is posted, not sent, so the window's creation finishes before the loop handles it.
    // The sentinel was posted earlier and is taken out by the same loop.
    EXPECT_EQ(RunLauncher(embedding, win32PluginEntries()), c.exitCode) << c.name;
    EXPECT_EQ(embedding.liveControllers, 0) << c.name;
    MSG message;
    // The filter lets only the sentinel through, and PM_REMOVE takes it out so that it cannot
    // reach the next case.
    const bool sentinelLeft = PeekMessageW(&message, nullptr, kSentinel, kSentinel, PM_REMOVE) != 0;
    EXPECT_EQ(sentinelLeft, !c.loopRan) << c.name;
    EXPECT_EQ(Win32Window::activeWindowCount(), 0) << c.name;
  }
}

}  // namespace
}  // namespace corvane::launcher::win32
