#pragma once

#include <memory>

#include "platform/api/http_client.h"

class QNetworkAccessManager;

namespace corvane {

// GET over Qt Network. The time limit runs on the given loop (the product's QtLoop); the
// body is counted as it arrives, so an oversized answer is cut off instead of read to the end.
// Loop thread only; needs a running Qt event loop.
class QtHttpClient final : public HttpClient {
 public:
  explicit QtHttpClient(Loop& loop);
  ~QtHttpClient() override;
  QtHttpClient(const QtHttpClient&) = delete;
  QtHttpClient& operator=(const QtHttpClient&) = delete;

  Task<HttpResponse> get(HttpRequest request) override;

 private:
  Loop& _loop;
  std::unique_ptr<QNetworkAccessManager> _manager;
};

}  // namespace corvane
