#pragma once

#include <cstddef>
#include <string>

#include "base/loop.h"
#include "base/task.h"

namespace corvane {

struct HttpRequest {
  std::string url;
  // The whole exchange, from sending the request to the last byte of the body.
  Millis timeoutMs = 4000;
  // Larger bodies are refused without being read to the end.
  std::size_t maxBodyBytes = 32 * 1024;
};

struct HttpResponse {
  enum class Outcome {
    ok,            // an answer arrived (whatever its status)
    timedOut,      // no complete answer within timeoutMs
    tooLarge,      // the body would exceed maxBodyBytes
    networkError,  // refused, reset, DNS, TLS, ...
    invalidUrl,
  };
  Outcome outcome = Outcome::networkError;
  int status = 0;     // HTTP status when outcome is ok
  std::string body;   // bytes as received, only when outcome is ok
  std::string error;  // why, for logs, when outcome is not ok
};

// Plain GET requests. Loop thread only; the task resumes on the loop. The client never throws
// for a failed exchange: every failure is an outcome. Destroying the client aborts what is
// still in flight (those tasks then end with networkError).
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual Task<HttpResponse> get(HttpRequest request) = 0;
};

}  // namespace corvane
