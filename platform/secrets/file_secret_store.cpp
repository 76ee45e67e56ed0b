/*
 * Keeps all secrets as the string members of one JSON object and goes back to the file for every
 * operation, with no cache in memory. A write or removal loads the object, changes one member and
 * replaces the whole file, all under `_mutex`, so changes made through the same store cannot
 * overwrite each other. The mutex does not cover other processes or a second store on the same
 * path.
 */
#include "platform/secrets/file_secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/json.h"

namespace corvane {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// "a/b" gives "a" and "b" gives ".". "/b" gives an empty string, which makeFolders accepts as
// already there.
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Makes missing parents first, each open to its owner only; folders that exist keep their mode.
bool makeFolders(const std::string& folder) {
  if (folder.empty() || folder == "." || folder == "/") return true;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!makeFolders(folderOf(folder))) return false;
  // EEXIST means somebody else made it after the stat above, which is just as good.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// `missing` lets a first write start a new file; `failed` must stop a write, or the secrets
// already in the file would be lost.
enum class Load { ok, missing, failed };

Load loadAll(const std::string& path, Json& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Load::missing : Load::failed;
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  // `n` still holds the last read's result: 0 at the end of the file, negative on an error, when
  // the text may be cut short.
  if (n < 0) return Load::failed;
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return Load::failed;
  out = std::move(*parsed);
  return Load::ok;
}

std::string writeAll(const std::string& path, const std::string& text) {
  std::string folder = folderOf(path);
  if (!makeFolders(folder)) return "config folder could not be made";
  std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  // O_EXCL after the unlink ensures a newly created file, not a leftover with its own mode or a
  // link to elsewhere.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::string("open: ") + std::strerror(errno);
  // The umask can take bits away from the mode given to open; this sets exactly 0600.
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  // write may take less than it was given: if 4096 of 5000 bytes went out, the next round sends
  // the remaining 904.
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string error = std::strerror(errno);
    ::unlink(tmp.c_str());
    return "write: " + error;
  }
  // Syncing the folder makes the rename itself last. A failure here is not reported, as the new
  // file is already in place.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace

FileSecretStore::FileSecretStore(std::string path) : _path(std::move(path)) {}

std::string FileSecretStore::defaultPath() {
  if (auto dir = env("CORVANE_CONFIG_DIR"); !dir.empty()) return dir + "/secrets.json";
  std::string config = env("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as if unset. Without HOME the path starts at the
  // working directory.
  if (config.empty() || config.front() != '/') config = (env("HOME").empty() ? std::string(".") : env("HOME")) + "/.config";
  return config + "/corvane/secrets.json";
}

Task<SecretReadResult> FileSecretStore::read(std::string key) {
  SecretReadResult result;
  Json all;
  std::lock_guard lock(_mutex);
  switch (loadAll(_path, all)) {
    case Load::missing:
      result.outcome = SecretReadResult::Outcome::missing;
      break;
    case Load::failed:
      result.outcome = SecretReadResult::Outcome::failed;
      result.error = "secret file unreadable";
      break;
    case Load::ok:
      // A member that is not a string counts as missing, not as a failure.
      if (auto it = all.find(key); it != all.end() && it->is_string()) {
        result.outcome = SecretReadResult::Outcome::found;
        result.value = it->get<std::string>();
      } else {
        result.outcome = SecretReadResult::Outcome::missing;
      }
  }
  co_return result;
}

// A null `value` removes the key. Removing an absent key succeeds too, but still rewrites the
// file, or creates it.
SecretWriteResult FileSecretStore::change(const std::string& key, const std::string* value) {
  std::lock_guard lock(_mutex);
  Json all = Json::object();
  // A file we cannot read is never replaced by one holding only this key.
  if (loadAll(_path, all) == Load::failed) return SecretWriteResult{false, "secret file unreadable"};
  if (value)
    all[key] = *value;
  else
    all.erase(key);
  std::string error = writeAll(_path, json::dump(all));
  return SecretWriteResult{error.empty(), error};
}

Task<SecretWriteResult> FileSecretStore::write(std::string key, std::string value) { co_return change(key, &value); }

Task<SecretWriteResult> FileSecretStore::remove(std::string key) { co_return change(key, nullptr); }

}  // namespace corvane
