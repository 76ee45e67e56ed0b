/*
 * Keeps a small backup record in the preference store: a revision counter, a state name and
 * details such as the account and the last valid time. markChanged waits for its turn on the
 * mutex, hands the synced writes to a pool thread through bumpRevision, then reads the record
 * afresh and publishes it to whoever watches status(). Reading is forgiving: a state name or date
 * that cannot be understood becomes a default or none. A failed write, by contrast, reaches the
 * caller as an exception.
 */
#include "app/library/corvane_backup_status_service.h"

#include <array>
#include <coroutine>
#include <ctime>
#include <limits>
#include <utility>

#include "base/background.h"
#include "base/main_loop.h"
#include "platform/api/preference_store.h"

namespace corvane {

namespace {

// Indexed by the enum's numeric value, so the order must match CorvaneBackupState entry for entry.
// These names are what the store holds: after renaming one, records already written with it would
// read as unknown.
constexpr std::array<const char*, 13> kStateNames = {
    "notConnected", "noBackup",  "pendingChanges", "preparing",    "uploading",   "protected",      "newerAvailable",
    "offline",      "driveFull", "loginExpired",   "missingAudio", "interrupted", "integrityError",
};

// A small reader of the ISO 8601 forms a date-time is written in: a date (extended
// 2024-05-01 or basic 20240501), optionally a time after "T" or a space (13:27, 13:27:05,
// 13:27:05.123, or the basic 132705), optionally "Z" or an offset (+02, +02:00, -0500).
// A text without a zone is local time, as the writers of these texts mean it.
class IsoReader {
 public:
  // Only views the text, which must outlive the reader. _pos is not rewound, so one reader serves
  // one read().
  explicit IsoReader(std::string_view s) : _s(s) {}

  std::optional<std::chrono::sys_time<std::chrono::milliseconds>> read() {
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, millis = 0;
    if (!digits(4, y)) return std::nullopt;
    const bool extended = accept('-');
    // The first hyphen settles the form: after 2024- the second one is required too, so a mixed
    // 2024-0501 is refused.
    if (!digits(2, mo) || (extended && !accept('-')) || !digits(2, d)) return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Refuses days the calendar lacks, such as 2023-02-29, which mktime would otherwise roll over
    // into March.
    if (!date.ok()) return std::nullopt;
    if (accept('T') || accept('t') || accept(' ')) {
      if (!digits(2, h)) return std::nullopt;
      const bool colon = accept(':');
      if (!digits(2, mi)) return std::nullopt;
      // With a colon after the hour, seconds need a colon of their own; in the basic form a
      // further digit is enough. 13:2705 therefore stops after the minutes and fails at the end
      // check.
      if (colon ? accept(':') : peekDigit()) {
        if (!digits(2, sec)) return std::nullopt;
        if (accept('.') || accept(',')) {
          if (!peekDigit()) return std::nullopt;
          // Each digit weighs a tenth of the one before: .5 gives 500 and .1239 gives 100 + 20 + 3
          // + 0 = 123. From the fourth digit on the weight is 0, so long fractions are cut, not
          // rounded.
          int place = 100;
          while (peekDigit()) {
            millis += (_s[_pos++] - '0') * place;
            place /= 10;
          }
        }
      }
      if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
    }
    const auto timeOfDay = hours{h} + minutes{mi} + seconds{sec} + milliseconds{millis};
    if (accept('Z') || accept('z')) {
      if (!atEnd()) return std::nullopt;
      return sys_days{date} + timeOfDay;
    }
    if (peek('+') || peek('-')) {
      // An offset tells how far the written time is ahead of UTC, hence the subtraction below:
      // 13:27-05:00 has sign -1 and becomes 18:27 UTC.
      const int sign = _s[_pos++] == '-' ? -1 : 1;
      int oh = 0, om = 0;
      if (!digits(2, oh)) return std::nullopt;
      const bool colon = accept(':');
      if ((colon || peekDigit()) && !digits(2, om)) return std::nullopt;
      if (oh > 23 || om > 59 || !atEnd()) return std::nullopt;
      return sys_days{date} + timeOfDay - sign * (hours{oh} + minutes{om});
    }
    if (!atEnd()) return std::nullopt;
    // mktime applies the machine's time zone. It counts years from 1900 and months from 0, so May
    // 2024 is 124 and 4, and -1 in tm_isdst lets it work out daylight saving for that date.
    // Milliseconds are added afterwards, as tm has no field for them.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return sys_time<milliseconds>{seconds{t}} + milliseconds{millis};
  }

 private:
  bool atEnd() const { return _pos == _s.size(); }
  bool peek(char c) const { return _pos < _s.size() && _s[_pos] == c; }
  bool peekDigit() const { return _pos < _s.size() && _s[_pos] >= '0' && _s[_pos] <= '9'; }
  bool accept(char c) {
    if (!peek(c)) return false;
    ++_pos;
    return true;
  }
  // Takes exactly `count` digits. On false some may already be consumed and `out` half filled, so
  // a caller has to give up rather than try another form.
  bool digits(int count, int& out) {
    out = 0;
    for (int i = 0; i < count; ++i) {
      if (!peekDigit()) return false;
      out = out * 10 + (_s[_pos++] - '0');
    }
    return true;
  }

  std::string_view _s;
  std::size_t _pos = 0;
};

// Carries a failure from the pool thread back to markChanged, which turns it into the exception.
struct BumpOutcome {
  bool ok = true;
  std::string error;
};

// Runs on a pool thread; the store is thread-safe and each write is synced before it returns.
BumpOutcome bumpRevision(PreferenceStore& store) {
  using S = CorvaneBackupStatusService;
  // No stored counter counts as 0, so the first change writes 1.
  const std::int64_t previous = store.getInt(S::kLocalRevisionKey).value_or(0);
  // The counter only grows; at the very top it stays rather than wrapping.
  const std::int64_t next = previous < std::numeric_limits<std::int64_t>::max() ? previous + 1 : previous;
  auto failed = [&store] { return BumpOutcome{false, store.lastError()}; };
  if (!store.setInt(S::kLocalRevisionKey, next)) return failed();
  // Without an account only the counter moves. With one, whatever state was stored, even
  // "protected", gives way to "pendingChanges".
  if (store.getText(S::kAccountEmailKey)) {
    if (!store.setText(S::kStateKey, "pendingChanges")) return failed();
    if (!store.setText(S::kMessageKey, S::kPendingMessage)) return failed();
  }
  return {};
}

}  // namespace

const char* corvaneBackupStateName(CorvaneBackupState state) {
  // The cast turns a negative value into a huge index, so one bound check covers both ends.
  const auto i = static_cast<std::size_t>(state);
  return i < kStateNames.size() ? kStateNames[i] : "notConnected";
}

std::optional<CorvaneBackupState> corvaneBackupStateFromName(std::string_view name) {
  for (std::size_t i = 0; i < kStateNames.size(); ++i) {
    if (name == kStateNames[i]) return static_cast<CorvaneBackupState>(i);
  }
  return std::nullopt;
}

// --- one call at a time ---

class CorvaneBackupStatusService::StatusHolder : public StateHolder<CorvaneBackupStatusSnapshot> {
 public:
  using StateHolder::StateHolder;
  // Makes publishing available to this service alone: status() hands out the base type, which
  // lacks set().
  void set(CorvaneBackupStatusSnapshot next) { publish(std::move(next)); }
};

// The loop is kept as a bare pointer and must outlive the service.
CorvaneBackupStatusService::CorvaneBackupStatusService(Loop& loop, std::shared_ptr<PreferenceStore> store)
    : _loop(&loop),
      _store(std::move(store)),
      _status(std::make_unique<StatusHolder>(CorvaneBackupStatusSnapshot{})) {}

CorvaneBackupStatusService::CorvaneBackupStatusService()
    : _status(std::make_unique<StatusHolder>(CorvaneBackupStatusSnapshot{})) {}

Loop& CorvaneBackupStatusService::loop() const {
  return _loop ? *_loop : mainLoop();
}

// Defined here because StatusHolder is complete only in this file, and the unique_ptr needs the
// whole type to delete it.
CorvaneBackupStatusService::~CorvaneBackupStatusService() = default;

CorvaneBackupStatusService& CorvaneBackupStatusService::instance() {
  // Lives until exit: savers may still await it while the process winds down.
  static auto* service = new CorvaneBackupStatusService();
  return *service;
}

StateHolder<CorvaneBackupStatusSnapshot>& CorvaneBackupStatusService::status() {
  return *_status;
}

AsyncMutex& CorvaneBackupStatusService::turns() {
  if (!_turns) _turns = std::make_unique<AsyncMutex>(loop());
  return *_turns;
}

Task<void> CorvaneBackupStatusService::markChanged() {
  // The guard lives to the end of the coroutine, so the increment, the read-back and the
  // publishing all belong to one turn.
  Task<AsyncMutex::Guard> waiting = turns().lock();
  const AsyncMutex::Guard turn = co_await std::move(waiting);

  // `held` keeps an injected store alive while the work runs; the process-wide one never
  // goes away. The work is a named lambda: g++ 12 destroys a lambda temporary inside a
  // co_await expression twice.
  const std::shared_ptr<PreferenceStore> held = _store;
  PreferenceStore* store = held ? held.get() : &PreferenceStore::instance();
  auto work = [store] { return bumpRevision(*store); };
  const BumpOutcome outcome = co_await runInBackground(loop(), work);
  // Leaves before set(), so the last published snapshot stands; unwinding releases the guard and
  // lets the next caller in.
  if (!outcome.ok) throw CorvaneBackupStatusError(outcome.error);
  _status->set(readSnapshot(*store));
}

CorvaneBackupStatusSnapshot CorvaneBackupStatusService::readSnapshot(const PreferenceStore& store) {
  CorvaneBackupStatusSnapshot snapshot;
  snapshot.accountEmail = store.getText(kAccountEmailKey);
  std::optional<CorvaneBackupState> state;
  if (auto name = store.getText(kStateKey)) state = corvaneBackupStateFromName(*name);
  // A missing or unknown state name is settled by the account: noBackup when one is recorded,
  // notConnected otherwise.
  snapshot.state =
      state.value_or(snapshot.accountEmail ? CorvaneBackupState::noBackup : CorvaneBackupState::notConnected);
  if (auto text = store.getText(kLastValidAtKey)) snapshot.lastValidAt = IsoReader(*text).read();
  snapshot.sha256 = store.getText(kSha256Key);
  return snapshot;
}

}  // namespace corvane
