/*
 * Performs HTTP GETs on Qt Network and turns whatever ends one into a single HttpResponse. get()
 * checks the address, then lets the reply's signals and a deadline work on one shared PendingGet
 * while the calling task waits. An oversized body and a passed deadline both set their flag and
 * abort the reply; the abort emits finished, which leads to complete(). That function picks the
 * outcome, stops the deadline and resumes the task.
 */
#include "platform/net/qt_http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include "base/async.h"

namespace corvane {

namespace {

// One request in flight. Shared by the Qt connections, the deadline and the waiting task,
// so whichever of them runs last frees it.
struct PendingGet {
  detail::Waiter waiter;
  bool finished = false;
  bool timedOut = false;  // StateAwaiter reads it; the deadline uses `deadlinePassed`
  bool deadlinePassed = false;
  bool limitHit = false;
  std::size_t maxBytes = 0;
  QByteArray body;
  // Becomes null when the reply is deleted, so callbacks test it before use.
  QPointer<QNetworkReply> reply;
  Timer deadline;
  HttpResponse response;
};

// The flag must be set before abort(): the abort emits finished at once, and complete() then runs
// inside this call and reads it.
void cutOff(const std::shared_ptr<PendingGet>& state) {
  state->limitHit = true;
  state->body.clear();
  if (state->reply) state->reply->abort();
}

// Settles the request once; a later call returns at the first line. The flags are tested before
// the reply, because an aborted reply also carries an error of its own that would hide the real
// reason.
void complete(const std::shared_ptr<PendingGet>& state) {
  if (state->finished) return;
  QNetworkReply* reply = state->reply.data();
  HttpResponse& out = state->response;
  if (state->limitHit) {
    out.outcome = HttpResponse::Outcome::tooLarge;
    out.error = "response body exceeds " + std::to_string(state->maxBytes) + " bytes";
  } else if (state->deadlinePassed) {
    out.outcome = HttpResponse::Outcome::timedOut;
    out.error = "no complete response in time";
  } else if (reply) {
    // Bytes may still be unread when finished arrives, so the limit is tested again: with maxBytes
    // 10, 8 bytes counted and 3 left make 11, which is tooLarge.
    state->body += reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (static_cast<std::size_t>(state->body.size()) > state->maxBytes) {
      out.outcome = HttpResponse::Outcome::tooLarge;
      out.error = "response body exceeds " + std::to_string(state->maxBytes) + " bytes";
    } else if (status.isValid() && status.toInt() > 0) {
      // An HTTP answer, even 404 or 500: the caller judges the status.
      out.outcome = HttpResponse::Outcome::ok;
      out.status = status.toInt();
      out.body.assign(state->body.constData(), static_cast<std::size_t>(state->body.size()));
    } else {
      out.outcome = HttpResponse::Outcome::networkError;
      out.error = reply->errorString().toStdString();
    }
  } else {
    out.outcome = HttpResponse::Outcome::networkError;
    out.error = "request dropped";
  }
  state->finished = true;
  state->deadline.cancel();
  // Deleted later, not here, because this usually runs inside the reply's own finished signal.
  if (reply) reply->deleteLater();
  state->waiter.resume();
}

}  // namespace

QtHttpClient::QtHttpClient(Loop& loop) : _loop(loop), _manager(std::make_unique<QNetworkAccessManager>()) {}

QtHttpClient::~QtHttpClient() {
  // Deleting the manager deletes its replies without a finished signal: abort them first so
  // every waiting task ends.
  for (QNetworkReply* reply : _manager->findChildren<QNetworkReply*>()) reply->abort();
}

Task<HttpResponse> QtHttpClient::get(HttpRequest request) {
  const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
    HttpResponse invalid;
    invalid.outcome = HttpResponse::Outcome::invalidUrl;
    invalid.error = "not an http(s) address";
    co_return invalid;
  }

  auto state = std::make_shared<PendingGet>();
  state->maxBytes = request.maxBodyBytes;

  QNetworkRequest networkRequest(url);
  // Follow redirects, but never from https down to http.
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  networkRequest.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = _manager->get(networkRequest);
  state->reply = reply;

  // Stops before the body is read when the declared length is already too large. Without a usable
  // length, ok stays false or the value is 0, and the count in readyRead decides.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [state] {
    if (!state->reply || state->finished || state->limitHit) return;
    const QVariant length = state->reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qlonglong declared = length.toLongLong(&ok);
    if (ok && declared > 0 && static_cast<unsigned long long>(declared) > state->maxBytes) cutOff(state);
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [state] {
    if (!state->reply || state->finished || state->limitHit) return;
    state->body += state->reply->readAll();
    if (static_cast<std::size_t>(state->body.size()) > state->maxBytes) cutOff(state);
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [state] { complete(state); });

  state->deadline = _loop.after(request.timeoutMs, [state] {
    if (state->finished) return;
    state->deadlinePassed = true;
    if (state->reply) {
      state->reply->abort();  // emits finished, which completes the request
    } else {
      // With the reply gone no finished signal can come, so the waiting task is released directly.
      complete(state);
    }
  });

  detail::StateAwaiter<PendingGet> awaiter{state};  // named: g++ 12 mishandles braced temporaries in co_await
  co_await awaiter;
  co_return state->response;
}

}  // namespace corvane
