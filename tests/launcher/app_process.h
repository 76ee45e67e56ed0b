#pragma once

// The application in a process of its own: this program run again with one variable that
// names what the child does, over folders of its own. The application runs once per process,
// as it ships; its exit code and what it prints are the parent's to judge.
#include <QDir>
#include <QString>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace corvane::apptest {

// Fresh documents and config folders under `home`, and the offscreen platform unless a
// display was asked for.
inline void useFreshFolders(const QString& home) {
  QDir(home).removeRecursively();
  QDir().mkpath(QDir(home).filePath("config"));
  ::setenv("CORVANE_DOCUMENTS_DIR", QDir(home).filePath("Documents").toUtf8().constData(), 1);
  ::setenv("CORVANE_CONFIG_DIR", QDir(home).filePath("config").toUtf8().constData(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

struct ChildRun {
  int status = -1;  // waitpid's status; -1 when it could not start
  std::string output;  // its standard output and error
};

// This program again with `variable=value` added to the environment and `args`; killed
// after `bound`.
inline ChildRun runSelf(const std::string& variable, const std::string& value, const std::vector<std::string>& args,
                        std::chrono::seconds bound = std::chrono::seconds(120)) {
  using Clock = std::chrono::steady_clock;
  ChildRun run;
  int out[2];
  if (::pipe(out) != 0) return run;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string assignment = variable + "=" + value;
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(const_cast<char*>(assignment.c_str()));
  env.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(self.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return run;
  }
  const auto until = Clock::now() + bound;
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n > 0) run.output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      run.status = status;
      break;
    }
    if (Clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      run.status = status;
      break;
    }
  }
  // What was still in the pipe when it ended (a server it left may hold the pipe open).
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  return run;
}

}  // namespace corvane::apptest
