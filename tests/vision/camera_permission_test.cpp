/*
 * Checks how the camera permission check reacts to each status, using fakes that answer as
 * scripted and count the calls they receive. A granted camera passes at once, a plain refusal
 * leads to one request, and a blocked or restricted one leads to the dialog and from there to the
 * settings. The check is a coroutine, so every test runs it to its end on a manual loop.
 */
#include <gtest/gtest.h>

#include "app/vision/camera_permission_check.h"
#include "platform/permissions/desktop_permissions.h"
#include "tests/vision/scripted_vision.h"

namespace corvane {
namespace {

class FakePermissions final : public PermissionsPlugin {
 public:
  PermissionStatus status = PermissionStatus::denied;
  // Kept apart from `status`, which a request does not change, so the check has to go by the
  // answer the request returns.
  PermissionStatus afterRequest = PermissionStatus::denied;
  int requests = 0;
  int settingsOpened = 0;
  bool available() const override { return true; }
  Task<PermissionStatus> cameraStatus() override { co_return status; }
  Task<PermissionStatus> requestCamera() override {
    ++requests;
    co_return afterRequest;
  }
  Task<bool> openAppSettings() override {
    ++settingsOpened;
    co_return true;
  }
};

class FakePrompts final : public CameraPermissionPrompts {
 public:
  bool shown = true;
  // While this is true, each dialog ends with the settings being opened.
  bool chooseSettings = true;
  int dialogs = 0;
  std::vector<std::string> notices;
  bool isShown() const override { return shown; }
  Task<bool> showBlockedDialog() override {
    ++dialogs;
    co_return chooseSettings;
  }
  void showErrorNotice(const std::string& text) override { notices.push_back(text); }
};

struct Case {
  const char* name;
  PermissionStatus status;
  PermissionStatus afterRequest;
  bool granted;
  int requests;
  int dialogs;
  std::size_t notices;
};

TEST(CameraPermissionCheck, Table) {
  using S = PermissionStatus;
  // The "restricted" row would be granted if asked, so its zero requests show that the check goes
  // straight to the dialog.
  const Case cases[] = {
      {"granted", S::granted, S::denied, true, 0, 0, 0},
      {"granted on request", S::denied, S::granted, true, 1, 0, 0},
      {"refused on request", S::denied, S::denied, false, 1, 0, 1},
      {"blocked after request", S::denied, S::permanentlyDenied, false, 1, 1, 0},
      {"restricted", S::restricted, S::granted, false, 0, 1, 0},
  };
  for (const auto& c : cases) {
    // The fakes only count upwards, so every case needs new ones.
    ManualLoop loop;
    FakePermissions permissions;
    permissions.status = c.status;
    permissions.afterRequest = c.afterRequest;
    FakePrompts prompts;
    EXPECT_EQ(testing::runTask(loop, checkCameraPermission(permissions, prompts)), c.granted) << c.name;
    EXPECT_EQ(permissions.requests, c.requests) << c.name;
    EXPECT_EQ(prompts.dialogs, c.dialogs) << c.name;
    // Equal to the dialog count because the prompts choose the settings each time.
    EXPECT_EQ(permissions.settingsOpened, c.dialogs) << c.name;
    EXPECT_EQ(prompts.notices.size(), c.notices) << c.name;
  }
}

TEST(CameraPermissionCheck, BlockedWhileTheScreenIsGoneShowsNothing) {
  ManualLoop loop;
  FakePermissions permissions;
  permissions.status = PermissionStatus::permanentlyDenied;
  FakePrompts prompts;
  prompts.shown = false;
  // With the screen gone the answer is still a refusal, only without the dialog.
  EXPECT_EQ(testing::runTask(loop, checkCameraPermission(permissions, prompts)), false);
  EXPECT_EQ(prompts.dialogs, 0);
}

TEST(CameraPermissionCheck, TheDesktopGrantsTheCamera) {
  ManualLoop loop;
  DesktopPermissions permissions;
  FakePrompts prompts;
  EXPECT_EQ(testing::runTask(loop, checkCameraPermission(permissions, prompts)), true);
  EXPECT_EQ(permissions.role(), PluginRole::Permissions);
}

}  // namespace
}  // namespace corvane
