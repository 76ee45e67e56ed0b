/*
 * Stores secrets in the desktop's Secret Service through qtkeychain, and in the fallback file
 * store when no such service answers. Each operation first calls probe, which looks for the
 * service once, then runs a keychain job and awaits its end. If the job reports that there is no
 * backend, the same request is carried on in the file store. The switch is one-way for the life of
 * the object: later operations go straight to the file. Other keychain errors go back to the
 * caller and do not switch.
 */
#include "platform/secrets/keychain_secret_store.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QObject>

#include "base/completer.h"

namespace corvane {

namespace {

// Starts as an error, so an outcome that was never filled in cannot pass for success.
struct JobOutcome {
  QKeychain::Error error = QKeychain::OtherError;
  QString errorText;
  QString text;
};

// Runs one keychain job and waits for its finished signal on the Qt loop.
Task<JobOutcome> runJob(QKeychain::Job* job) {
  // Shared between the coroutine and the signal handler, which fills it in when the job ends.
  auto outcome = std::make_shared<JobOutcome>();
  Completer done;
  // The job deletes itself once finished, so everything needed is copied out inside the handler,
  // and the caller must not touch `job` after the await.
  job->setAutoDelete(true);
  QObject::connect(job, &QKeychain::Job::finished, job, [outcome, done](QKeychain::Job* finished) mutable {
    outcome->error = finished->error();
    outcome->errorText = finished->errorString();
    // Only a read job carries a text; for writes and removals `text` stays empty.
    if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) outcome->text = reading->textData();
    done.complete();
  });
  // Started only after the handler is connected, so the finished signal cannot be missed.
  job->start();
  Task<void> waiting = done.settled();
  co_await std::move(waiting);
  co_return *outcome;
}

bool noBackend(QKeychain::Error error) {
  return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented;
}

// Whether a Secret Service can answer at all: a session bus that has, or can start, the
// service. Without one, qtkeychain's errors do not say "no backend" reliably.
std::string secretServiceMissing() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return "no session bus";
  QDBusConnectionInterface* names = bus.interface();
  if (!names) return "no session bus";
  const QString service = QStringLiteral("org.freedesktop.secrets");
  // An empty string means the service can be used; any other result is the reason that ends up in
  // the log.
  if (names->isServiceRegistered(service).value()) return {};
  QDBusReply<QStringList> activatable = names->activatableServiceNames();
  // A service that is not running yet still counts if the bus can start it on demand.
  if (activatable.isValid() && activatable.value().contains(service)) return {};
  return "no Secret Service on the session bus";
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(std::string service, std::shared_ptr<FileSecretStore> fallback, Log log)
    : _service(std::move(service)), _fallback(std::move(fallback)), _log(std::move(log)) {}

void KeychainSecretStore::probe() {
  if (_probed) return;
  // Set before the check, so the bus is asked once per store, whatever the answer. A service that
  // appears later is not noticed by this object.
  _probed = true;
  if (std::string why = secretServiceMissing(); !why.empty()) fallBack(why);
}

void KeychainSecretStore::fallBack(const std::string& why) {
  // Several operations can be waiting on jobs at once and each may end up here; only the first
  // switches and logs.
  if (_fallbackActive) return;
  _fallbackActive = true;
  if (_log)
    _log("No Secret Service answers (" + why + "); secrets are kept in " + _fallback->path() +
         " (mode 0600, not encrypted)");
}

Task<SecretReadResult> KeychainSecretStore::read(std::string key) {
  probe();
  if (!_fallbackActive) {
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(_service));
    // Otherwise qtkeychain may itself keep the secret unencrypted when it finds no backend. Turned
    // off, that case comes back as an error, and this class decides where the secret goes.
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key));
    Task<JobOutcome> running = runJob(job);
    JobOutcome outcome = co_await std::move(running);
    if (outcome.error == QKeychain::NoError) co_return SecretReadResult{SecretReadResult::Outcome::found,
                                                                        outcome.text.toStdString(), {}};
    if (outcome.error == QKeychain::EntryNotFound) co_return SecretReadResult{SecretReadResult::Outcome::missing, {}, {}};
    // A locked keychain or a refused request is no reason to switch: the secret may well be there,
    // so the caller gets a failure rather than "missing".
    if (!noBackend(outcome.error))
      co_return SecretReadResult{SecretReadResult::Outcome::failed, {}, outcome.errorText.toStdString()};
    fallBack(outcome.errorText.toStdString());
  }
  Task<SecretReadResult> reading = _fallback->read(std::move(key));
  co_return co_await std::move(reading);
}

Task<SecretWriteResult> KeychainSecretStore::write(std::string key, std::string value) {
  probe();
  if (!_fallbackActive) {
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(_service));
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key));
    // `value` is copied here, not moved, because the fallback below may still need it; the same
    // goes for `key`.
    job->setTextData(QString::fromStdString(value));
    Task<JobOutcome> running = runJob(job);
    JobOutcome outcome = co_await std::move(running);
    if (outcome.error == QKeychain::NoError) co_return SecretWriteResult{true, {}};
    if (!noBackend(outcome.error)) co_return SecretWriteResult{false, outcome.errorText.toStdString()};
    fallBack(outcome.errorText.toStdString());
  }
  Task<SecretWriteResult> writing = _fallback->write(std::move(key), std::move(value));
  co_return co_await std::move(writing);
}

Task<SecretWriteResult> KeychainSecretStore::remove(std::string key) {
  probe();
  if (!_fallbackActive) {
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(_service));
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key));
    Task<JobOutcome> running = runJob(job);
    JobOutcome outcome = co_await std::move(running);
    // An absent entry is what the caller wanted, so it counts as success, just as in the file
    // store.
    if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)
      co_return SecretWriteResult{true, {}};
    if (!noBackend(outcome.error)) co_return SecretWriteResult{false, outcome.errorText.toStdString()};
    fallBack(outcome.errorText.toStdString());
  }
  Task<SecretWriteResult> removing = _fallback->remove(std::move(key));
  co_return co_await std::move(removing);
}

}  // namespace corvane

#include <QDebug>

#include "platform/secrets/secret_store_plugin.h"

namespace corvane {

// Creating the stores touches neither bus nor disk; that waits for the first operation. The log
// line is passed as an argument to "%s", so a percent sign in a path or error text is not read as
// a format.
std::shared_ptr<SecretStore> makeDesktopSecretStore() {
  return std::make_shared<KeychainSecretStore>("corvane", std::make_shared<FileSecretStore>(FileSecretStore::defaultPath()),
                                               [](const std::string& line) { qWarning("%s", line.c_str()); });
}

}  // namespace corvane
