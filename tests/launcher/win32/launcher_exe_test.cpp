#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/launcher_core.h"
#include "platform/api/plugin_registry.h"

namespace {

namespace fs = std::filesystem;

// A null module handle means the running test executable, so the launcher and the probe libraries
// are found in its folder whatever the current directory is. They have to be built into that same
// folder.
fs::path besideThisTest(const wchar_t* name) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path() / name;
}

// wchar_t is 16 bits wide on Windows, so each unit can be copied unchanged into a char16_t string.
std::string utf8(const std::wstring& text) {
  return corvane::launcher::utf16ToUtf8(std::u16string(text.begin(), text.end()).c_str());
}

// A fresh install: corvane8.exe with data\app.so (any library) beside it.
struct Install {
  fs::path dir;
  fs::path exe;
  explicit Install(const wchar_t* appLibrary) {
    // The process id keeps test programs running side by side apart, and the counter keeps the
    // installs of one process apart. copy_file throws when its target already exists, so the
    // folder has to be new.
    static int serial = 0;
    dir = fs::temp_directory_path() /
          (L"corvane8-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial));
    fs::create_directories(dir / L"data" / L"assets");
    exe = dir / L"corvane8.exe";
    fs::copy_file(besideThisTest(L"corvane8.exe"), exe);
    if (appLibrary) fs::copy_file(besideThisTest(appLibrary), dir / L"data" / L"app.so");
  }
  ~Install() {
    // The overload with an error code does not throw, so a file that is still held cannot raise an
    // exception out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

struct LaunchResult {
  bool finished = false;
  DWORD exitCode = 0;
  std::string err;
  std::string probe;  // what the stand-in application recorded
};

LaunchResult launch(const Install& install, const std::wstring& arguments) {
  const fs::path probe = install.dir / L"probe.txt";
  // CreateProcessW is given no environment block below, so the child inherits this variable. It
  // must be set before the start.
  SetEnvironmentVariableW(L"CORVANE_PROBE_OUT", probe.c_str());

  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  // Nothing is read until the child has ended, so what it writes has to fit the pipe's buffer,
  // requested here as 65536 bytes. A child that filled it would block in its write until the
  // timeout.
  CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16);
  // Both ends were created inheritable; only the write end is meant for the child.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = nul;
  startup.hStdError = writeEnd;

  // CreateProcessW may write into the command line, so it is kept in a modifiable string. The
  // quotes hold a path with spaces together as the first argument.
  std::wstring commandLine = L"\"" + install.exe.wstring() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  // Started from elsewhere: data\ must be found beside the executable all the same.
  const std::wstring workingFolder = fs::temp_directory_path().wstring();
  PROCESS_INFORMATION process{};
  LaunchResult run;
  const BOOL started = CreateProcessW(install.exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      workingFolder.c_str(), &startup, &process);
  // The child has its own inherited copies by now. The parent's are closed on success and on
  // failure alike.
  CloseHandle(writeEnd);
  CloseHandle(nul);
  if (!started) {
    CloseHandle(readEnd);
    return run;
  }
  // A child still running after 60 seconds is ended, and finished stays false, which the tests
  // assert on first. The 99 never reaches exitCode.
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    run.finished = true;
    GetExitCodeProcess(process.hProcess, &run.exitCode);
  } else {
    TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  // Everything the child wrote is in the pipe by now. Only what is there is read: under wine the
  // pipe may not report its end when the child has gone.
  char buffer[4096];
  DWORD available = 0;
  DWORD got = 0;
  // ReadFile on an empty pipe would wait for data, so each round peeks first and stops at zero
  // bytes.
  while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
         ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    run.err.append(buffer, got);
  }
  CloseHandle(readEnd);

  // If no application ran, the file does not exist and probe stays empty.
  std::ifstream recorded(probe, std::ios::binary);
  std::ostringstream text;
  text << recorded.rdbuf();
  run.probe = text.str();
  return run;
}

std::string pluginLines() {
  std::string lines;
  for (auto role : corvane::kPluginRegistrationOrder)
    lines += std::string("plugin:") + corvane::pluginRoleName(role) + "\n";
  return lines;
}

TEST(Corvane8, HandsItsArgumentsAsUtf8AndThePluginsToTheApplicationAndExitsZeroOnClose) {
  struct Case {
    const char* name;
    std::wstring arguments;
    std::string expected;
  };
  // Two bare "arg:" lines are expected in the second case: one from the empty quotes, the other
  // from a, a lone surrogate and b, an argument that is not valid UTF-16 and arrives as an empty
  // string.
  const Case cases[] = {
      {"no arguments", L"", ""},
      {"quoting, non-ASCII, empty and invalid UTF-16",
       std::wstring(L"\"first arg\" \"say \\\"hi\\\"\" \u00fcn\u00ef \"\" a") + wchar_t(0xD800) + L"b last",
       "arg:first arg\narg:say \"hi\"\narg:\xC3\xBCn\xC3\xAF\narg:\narg:\narg:last\n"},
  };
  for (const auto& c : cases) {
    Install install(L"probe_app.dll");
    const LaunchResult run = launch(install, c.arguments);
    ASSERT_TRUE(run.finished) << c.name;
    EXPECT_EQ(run.exitCode, 0u) << c.name << ": " << run.err;
    const std::string assets = utf8((install.dir / L"data" / L"assets").wstring());
    EXPECT_EQ(run.probe, c.expected + pluginLines() + "assets:" + assets + "\nvisible:yes\nfonts:changed\nclosing\n")
        << c.name;
    EXPECT_EQ(run.err, "") << c.name;
  }
}

TEST(Corvane8, ExitsOneWithTheReasonWhenTheApplicationCannotStart) {
  struct Case {
    const char* name;
    const wchar_t* appLibrary;
    // Only the beginning of standard error is compared: rfind at position 0 can match nowhere
    // else.
    std::string reason;
  };
  const Case cases[] = {
      {"no application library", nullptr, "corvane8: cannot load "},
      {"no entry point", L"probe_noentry.dll", "corvane8: no entry point corvane_app_main in "},
  };
  for (const auto& c : cases) {
    Install install(c.appLibrary);
    const LaunchResult run = launch(install, L"ignored");
    ASSERT_TRUE(run.finished) << c.name;
    EXPECT_EQ(run.exitCode, 1u) << c.name;
    // The reason reaches the standard error that the parent redirected.
    EXPECT_EQ(run.err.rfind(c.reason, 0), 0u) << c.name << ": " << run.err;
    EXPECT_EQ(run.probe, "") << c.name;
  }
}

// Resources are read from the file as data, the way the shell and the loader see them.
struct Image {
  // Null when loading failed, so a test checks it before asking for resources.
  HMODULE module;
  explicit Image(const fs::path& path)
      : module(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Image() {
    if (module) FreeLibrary(module);
  }
  // Copies the bytes into a string, so the result stays valid after the module is freed. A
  // resource that is not found gives an empty string.
  std::string resource(LPCWSTR name, LPCWSTR type) const {
    HRSRC found = FindResourceW(module, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
  }
};

#pragma pack(push, 2)
// With 2-byte packing the fields take 4 + 4 + 4 + 2 = 14 bytes, as in the stored resource. Default
// alignment would pad the struct to 16 and break the size check below.
struct GroupIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitsPerPixel;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(Corvane8, IsAGuiProgramWithItsIconManifestAndVersionBlock) {
  const fs::path exe = besideThisTest(L"corvane8.exe");
  std::ifstream file(exe, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), sizeof(IMAGE_DOS_HEADER));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  Image image(exe);
  ASSERT_NE(image.module, nullptr);
  // Icon 101: one 48 x 48 image of 32 bits per pixel, stored as PNG.
  const std::string group = image.resource(MAKEINTRESOURCEW(101), RT_GROUP_ICON);
  // The directory starts with three WORDs, 6 bytes, and the third is the number of images. One
  // image makes 6 + 14 = 20 bytes in all.
  ASSERT_EQ(group.size(), 6 + sizeof(GroupIconEntry));
  EXPECT_EQ(reinterpret_cast<const WORD*>(group.data())[2], 1);
  const auto* entry = reinterpret_cast<const GroupIconEntry*>(group.data() + 6);
  EXPECT_EQ(entry->width, 48);
  EXPECT_EQ(entry->height, 48);
  EXPECT_EQ(entry->bitsPerPixel, 32);
  // The group only describes the image; its pixels are a separate RT_ICON resource found through
  // the entry's id.
  const std::string icon = image.resource(MAKEINTRESOURCEW(entry->id), RT_ICON);
  ASSERT_EQ(icon.size(), entry->bytes);
  EXPECT_EQ(icon.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // A PNG has an 8-byte signature, then a 4-byte length and the 4-byte name IHDR, so the width
  // starts at byte 16 and the height at 20, both big-endian: 0x30 is 48. The explicit length is
  // needed because the literal begins with a zero byte.
  EXPECT_EQ(icon.substr(16, 8), std::string("\0\0\0\x30\0\0\0\x30", 8));  // IHDR: 48 x 48

  const std::string manifest = image.resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
  for (const char* wanted :
       {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
  }

  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> version(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, version.data()));
  const std::pair<const wchar_t*, const wchar_t*> strings[] = {
      {L"FileVersion", L"2.2.0+387"},   {L"ProductVersion", L"2.2.0+387"}, {L"ProductName", L"Corvane"},
      {L"FileDescription", L"Corvane"}, {L"InternalName", L"corvane8"},    {L"OriginalFilename", L"corvane8.exe"},
      {L"CompanyName", L"com.corvane"},
  };
  for (const auto& [key, expected] : strings) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
    // VerQueryValueW points this into the version buffer, so there is nothing to free and the
    // buffer must outlive it.
    wchar_t* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(version.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) << utf8(key);
    EXPECT_EQ(std::wstring(value), expected) << utf8(key);
  }
}

}  // namespace
