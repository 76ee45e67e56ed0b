#pragma once

#include <memory>

namespace corvane {

// Owned by a screen or service that can close. Continuations take a token before they wait
// and check it after every wait; a dead token means "drop the result".
class AliveToken {
 public:
  AliveToken() = default;
  bool alive() const { return _flag && *_flag; }
  explicit operator bool() const { return alive(); }

 private:
  friend class AliveFlag;
  explicit AliveToken(std::shared_ptr<const bool> flag) : _flag(std::move(flag)) {}
  std::shared_ptr<const bool> _flag;
};

class AliveFlag {
 public:
  AliveFlag() : _flag(std::make_shared<bool>(true)) {}
  ~AliveFlag() { *_flag = false; }
  AliveFlag(const AliveFlag&) = delete;
  AliveFlag& operator=(const AliveFlag&) = delete;

  AliveToken token() const { return AliveToken(_flag); }
  // For objects that outlive their "open" phase (a screen that is closed but not freed).
  void kill() { *_flag = false; }

 private:
  std::shared_ptr<bool> _flag;
};

}  // namespace corvane
