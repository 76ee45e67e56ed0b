// The cue list read directly from its text: a playlist of thousands of cues is read at every
// load and needs no whole JSON tree in between. Kept apart from the writer on purpose: in one
// unit with this reader the compiler inlined less of the writer, which ran a third slower.

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/background.h"
#include "base/json.h"
#include "base/json_event_reader.h"
#include "base/work_group.h"
#include "app/models/cue_json_format.h"

namespace corvane {

namespace {

using namespace cue_format;

// The records of one read are made many to an allocation, and a block whose last cue is gone
// is torn down on the worker pool: a list of thousands of cues is mostly dropped on the loop
// (when the next list replaces it), where freeing each of its texts one by one took
// milliseconds. A block is small, so a cue kept long after its list keeps little else.
struct RecordBlock {
  static constexpr std::size_t kRecords = 64;
  RecordBlock() { records.reserve(kRecords); }
  std::vector<SimpleCue::Fields> records;  // never grows past its reserve: records do not move
};

// Set while the shared pool can still take jobs: cues dropped later in the exit are freed
// where they are dropped.
constinit std::atomic<bool> poolTakesDrops{false};

struct PoolDropsGuard {
  // Made after the pool, so gone before it.
  PoolDropsGuard() {
    ThreadPool::shared();
    poolTakesDrops.store(true);
  }
  ~PoolDropsGuard() { poolTakesDrops.store(false); }
};

// The blocks of one read that wait for a worker, which frees every block dropped until it
// finds none: a list dropped at once costs one job.
class BlockDrops : public std::enable_shared_from_this<BlockDrops> {
 public:
  void drop(RecordBlock* block) noexcept {
    if (!poolTakesDrops.load()) {
      delete block;
      return;
    }
    bool queued = false;
    try {
      bool ask = false;
      {
        std::lock_guard lock(_mutex);
        _waiting.push_back(block);
        queued = true;
        ask = !std::exchange(_asked, true);
      }
      if (ask) ThreadPool::shared().submit([drops = shared_from_this()] { drops->freeWaiting(); });
      return;
    } catch (...) {
      // No memory to hand it over: what waits is freed here.
    }
    if (!queued) delete block;
    freeWaiting();
  }

 private:
  void freeWaiting() {
    std::vector<RecordBlock*> now;
    for (;;) {
      {
        std::lock_guard lock(_mutex);
        now.swap(_waiting);
        if (now.empty()) {
          _asked = false;
          return;
        }
      }
      for (RecordBlock* block : now) delete block;
      now.clear();
    }
  }

  std::mutex _mutex;
  std::vector<RecordBlock*> _waiting;
  bool _asked = false;
};

class RecordBlocks {
 public:
  RecordBlocks() { static const PoolDropsGuard guard; }

  std::shared_ptr<SimpleCue::Fields> make(SimpleCue::Fields fields) {
    if (!_block || _block->records.size() == RecordBlock::kRecords) {
      _block = std::shared_ptr<RecordBlock>(new RecordBlock, [drops = _drops](RecordBlock* b) { drops->drop(b); });
    }
    _block->records.push_back(std::move(fields));
    return std::shared_ptr<SimpleCue::Fields>(_block, &_block->records.back());
  }

 private:
  const std::shared_ptr<BlockDrops> _drops = std::make_shared<BlockDrops>();
  std::shared_ptr<RecordBlock> _block;
};

// Builds cues straight from the parser's events: each cue's values land in one slot per key
// and are read by the same rules as fromJson, then dropped before the next cue. Only nested
// values (module parameters, lists) are built as JSON.
//
// Plain rules read one list of cue objects and stop at its first fault. Stored rules are those
// of a playlist file (readStoredList): the fault that wins is known only at the end, so the
// reader goes on to the last byte, but once a fault is known it builds nothing more.
// `Cue` is what each cue is kept as: the cue itself, or its record for a caller that
// completes it first.
template <class Cue>
class CueListReader final : public nlohmann::json_sax<Json>, public JsonTextEvents {
 public:
  enum class Rules { plain, stored };
  using Made = std::function<void(const Cue&)>;
  // `firstPart`: the text read is the array's beginning, whose first element may be the
  // wrapper of the older form; a later part of the array (see readInParts) has none.
  explicit CueListReader(Rules rules, const Made* made = nullptr, bool firstPart = true)
      : _stored(rules == Rules::stored), _firstPart(firstPart), _made(made) {}

  std::vector<Cue> cues;
  // Plain rules: the first fault. Stored rules: why the text is not a list.
  std::optional<std::string> error;
  std::size_t storedElements = 0;  // elements of the outermost array
  bool wrapped = false;            // the older form

  // Stored rules: what fails the list, in the order of precedence of the stored-list rules.
  std::optional<JsonTypeError> fault() const {
    if (_cuesFault) return _cuesFault;
    if (_nonObject) return _nonObject;
    return _readFault;
  }

  bool null() override {
    return add(Kind::scalar, [] { return Json(nullptr); });
  }
  bool boolean(bool v) override {
    return add(Kind::scalar, [v] { return Json(v); });
  }
  bool number_integer(number_integer_t v) override {
    return add(Kind::scalar, [v] { return Json(v); });
  }
  bool number_unsigned(number_unsigned_t v) override {
    return add(Kind::scalar, [v] { return Json(v); });
  }
  bool number_float(number_float_t v, const string_t&) override { return realText(v, {}); }
  bool realText(double v, std::string_view) override {
    return add(Kind::scalar, [v] { return Json(v); });
  }
  bool string(string_t& v) override { return stringText(v); }
  bool stringText(std::string_view v) override {
    if (_in.size() > 1 && _in.back() == In::cue) {
      if (_failed || _slot >= kSlotCount) return true;
      // The slot keeps its text's buffer from cue to cue: most texts cost no allocation here.
      Json& value = _values[_slot];
      if (value.is_string()) {
        value.get_ref<std::string&>().assign(v);
      } else {
        value = std::string(v);
      }
      _present[_slot] = true;
      return true;
    }
    return add(Kind::scalar, [v] { return Json(std::string(v)); });
  }
  bool binary(binary_t& v) override {
    return add(Kind::scalar, [&v] { return Json::binary(std::move(v)); });
  }
  bool start_array(std::size_t) override {
    return add(Kind::array, [] { return Json::array(); });
  }
  bool start_object(std::size_t) override {
    return add(Kind::object, [] { return Json::object(); });
  }
  bool end_array() override { return close(); }
  bool end_object() override { return close(); }

  bool key(string_t& k) override { return keyText(k); }
  bool keyText(std::string_view k) override {
    switch (_in.back()) {
      case In::cue:
        // Only the first element of the stored array can be the wrapper of the older form.
        if (_index == 1 && _stored && _firstPart && _in.size() == 2 && k == "cues") {
          _in.back() = In::wrapper;
          _cuesKey = true;
          wrapped = true;
        } else {
          _slot = slotOf(k, _hint);
        }
        return true;
      case In::wrapper:
        _cuesKey = k == "cues";
        return true;
      case In::nested:
        _key.assign(k);
        return true;
      default:
        return true;
    }
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return fail(_stored ? std::string(e.what()) : std::string("cue list: ") + e.what());
  }

 private:
  // What the innermost open container is.
  enum class In {
    list,     // the list of cues
    cue,      // a cue object
    nested,   // a value inside a cue, being built
    skipped,  // a value nobody reads
    wrapper,  // the first element of the older form, holding the list in "cues"
    rest,     // the stored array after that wrapper: its other elements are not read
  };

  enum class Kind { scalar, array, object };

  // A scalar, or a container that has just opened. `make` gives it as JSON (empty when a
  // container), called only where the value is kept or named: most of a bad list is not.
  template <class Make>
  bool add(Kind kind, Make make) {
    if (_in.empty()) {
      if (kind != Kind::array) return fail(_stored ? "not a JSON array" : "cue list: expected a list");
      _in.push_back(In::list);
      return true;
    }
    if (_in.size() == 1) ++storedElements;
    switch (_in.back()) {
      case In::list: {
        const std::size_t at = _index++;
        if (kind == Kind::object) {
          _in.push_back(In::cue);
          _present.fill(false);
          _slot = kSlotCount;
          _hint = 0;
          return true;
        }
        if (!_stored) return fail("cue " + std::to_string(at) + ": expected an object");
        if (!_nonObject) {
          refuse(_nonObject, "cue " + std::to_string(at) + ": expected an object, found " + make().type_name());
        }
        return skip(kind);
      }
      case In::cue:
        if (_failed || _slot >= kSlotCount) return skip(kind);
        _values[_slot] = make();
        _present[_slot] = true;
        return kind == Kind::scalar || nest(_values[_slot]);
      case In::nested: {
        Json& placed = place(make());
        return kind == Kind::scalar || nest(placed);
      }
      case In::wrapper:
        if (!_cuesKey) return skip(kind);
        // A later "cues" member replaces an earlier one, as it does in the tree.
        cues.clear();
        _nonObject.reset();
        _readFault.reset();
        _cuesFault.reset();
        _failed = false;
        _index = 0;
        if (kind == Kind::array) {
          _in.push_back(In::list);
          return true;
        }
        refuse(_cuesFault, std::string("\"cues\": expected a list, found ") + make().type_name());
        return skip(kind);
      case In::skipped:
      case In::rest:
        return skip(kind);
    }
    return true;
  }

  // Opens a container nobody reads.
  bool skip(Kind kind) {
    if (kind != Kind::scalar) _in.push_back(In::skipped);
    return true;
  }
  // Opens a container that is built, at `v`.
  bool nest(Json& v) {
    _open.push_back(&v);
    _in.push_back(In::nested);
    return true;
  }

  bool close() {
    const In closed = _in.back();
    _in.pop_back();
    switch (closed) {
      case In::cue:
        return endCue();
      case In::nested:
        _open.pop_back();
        return true;
      case In::wrapper:
        _in.back() = In::rest;
        return true;
      default:
        return true;
    }
  }

  bool endCue() {
    if (_failed) return true;
    const Json& type = _values[kType];
    if (_stored && _present[kType] && type.is_string() && type.get_ref<const std::string&>() == "play") return true;
    Slots slot{};
    for (std::size_t i = 0; i < kSlotCount; ++i) slot[i] = !_present[i] || _values[i].is_null() ? nullptr : &_values[i];
    try {
      cues.push_back(made(readFields(slot)));
      if (_made && *_made) (*_made)(cues.back());
    } catch (const json_read::ReadFailure& e) {
      return refuse(_readFault, _stored ? e.message : "cue " + std::to_string(_index - 1) + ": " + e.message);
    }
    return true;
  }

  Cue made(SimpleCue::Fields fields) {
    if constexpr (std::is_same_v<Cue, SimpleCue>) {
      return SimpleCue(std::shared_ptr<const SimpleCue::Fields>(_blocks.make(std::move(fields))));
    } else {
      return _blocks.make(std::move(fields));
    }
  }

  // Puts a value inside the nested value being built.
  Json& place(Json v) {
    Json* top = _open.back();
    if (top->is_array()) {
      top->push_back(std::move(v));
      return top->back();
    }
    Json& slot = (*top)[_key];
    slot = std::move(v);
    return slot;
  }

  // A fault of the list. Plain rules stop at it; stored rules keep the first of its kind and
  // read on without building cues, since a later fault may win and a syntax error beats both.
  bool refuse(std::optional<JsonTypeError>& kind, std::string message) {
    if (!_stored) return fail(std::move(message));
    if (!kind) kind = JsonTypeError{std::move(message)};
    if (!_failed) {
      _failed = true;
      std::vector<Cue>().swap(cues);
    }
    return true;
  }

  bool fail(std::string message) {
    if (!error) error = std::move(message);
    return false;
  }

  const bool _stored;
  const bool _firstPart;
  const Made* const _made;
  RecordBlocks _blocks;
  std::vector<In> _in;  // as deep as the event reader lets a document nest
  // A slot's value belongs to the current cue only while it is present.
  std::array<Json, kSlotCount> _values;
  std::array<bool, kSlotCount> _present{};
  std::vector<Json*> _open;
  std::string _key;
  std::size_t _slot = kSlotCount;
  std::size_t _hint = 0;
  std::size_t _index = 0;  // elements of the list seen so far
  bool _cuesKey = false;
  bool _failed = false;
  std::optional<JsonTypeError> _cuesFault, _nonObject, _readFault;
};

}  // namespace

namespace {

// A large file we wrote is read in parts side by side: the array is cut where one cue ends
// and the next begins with its id, as the writer puts them, and each part is read as an array
// of its own. Where each part reads as a list of good cues, the parts were cut between whole
// elements (a cut anywhere else leaves some part unbalanced or inside a text, and so
// unreadable), and their cues in order are the list's. Anything else, a fault of any kind
// or the older form, is left to the read in one pass, which alone gives its messages.
constexpr std::size_t kPartBytes = 256 * 1024;
constexpr std::size_t kMostParts = 8;
constexpr std::string_view kCueAfterCue = R"(},{"id":")";

// Where the parts end: the separators between the cues where the text is cut.
std::vector<std::size_t> cutsOf(std::string_view text) {
  std::vector<std::size_t> cuts;
  const std::size_t parts = std::min(kMostParts, text.size() / kPartBytes);
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t from = std::max(text.size() / parts * k, cuts.empty() ? 0 : cuts.back() + 1);
    const std::size_t at = text.find(kCueAfterCue, from);
    if (at == std::string_view::npos) break;
    cuts.push_back(at + 1);  // the comma
  }
  return cuts;
}

template <class Cue>
std::optional<SimpleCue::StoredListOf<Cue>> readInParts(std::string_view text,
                                                        const typename CueListReader<Cue>::Made* made) {
  // A NUL byte ends the document for the read in one pass, and a part that stops at one would
  // look whole although text after it was cut into the next parts. We never write one, so a
  // text that holds one is left to the read in one pass.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::vector<std::size_t> cuts = cutsOf(text);
  if (cuts.empty()) return std::nullopt;
  struct Part {
    std::optional<CueListReader<Cue>> reader;
    bool good = false;
  };
  std::vector<Part> parts(cuts.size() + 1);
  // The caller's `made` is never called twice at once.
  std::mutex making;
  const typename CueListReader<Cue>::Made serialised = [&making, made](const Cue& cue) {
    std::lock_guard lock(making);
    (*made)(cue);
  };
  std::mutex failing;
  std::exception_ptr failure;
  {
    WorkGroup group;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      group.submit([&, i] {
        // The first part keeps the array's opening, the last its end; the others are
        // bracketed.
        const std::size_t from = i == 0 ? 0 : cuts[i - 1] + 1;
        const std::size_t to = i == cuts.size() ? text.size() : cuts[i];
        std::string document;
        document.reserve(to - from + 2);
        if (i > 0) document += '[';
        document.append(text.substr(from, to - from));
        if (i < cuts.size()) document += ']';
        Part& part = parts[i];
        try {
          part.reader.emplace(CueListReader<Cue>::Rules::stored, made && *made ? &serialised : nullptr, i == 0);
          auto& reader = *part.reader;
          part.good = readJsonEvents(document, reader, reader) && !reader.error && !reader.fault() && !reader.wrapped;
        } catch (const Json::exception&) {
          part.good = false;
        } catch (...) {
          std::lock_guard lock(failing);
          if (!failure) failure = std::current_exception();
        }
      });
    }
    group.wait();
  }
  if (failure) std::rethrow_exception(failure);
  SimpleCue::StoredListOf<Cue> out;
  std::size_t count = 0;
  for (const Part& part : parts) {
    if (!part.good) return std::nullopt;
    count += part.reader->cues.size();
  }
  out.isList = true;
  out.storedEmpty = false;
  out.cues.reserve(count);
  for (Part& part : parts) {
    auto& cues = part.reader->cues;
    out.cues.insert(out.cues.end(), std::make_move_iterator(cues.begin()), std::make_move_iterator(cues.end()));
  }
  return out;
}

template <class Cue>
SimpleCue::StoredListOf<Cue> readStored(std::string_view text,
                                        const typename CueListReader<Cue>::Made* made = nullptr) {
  if (auto inParts = readInParts<Cue>(text, made)) return std::move(*inParts);
  CueListReader<Cue> reader(CueListReader<Cue>::Rules::stored, made);
  SimpleCue::StoredListOf<Cue> out;
  bool ok = false;
  try {
    ok = readJsonEvents(text, reader, reader);
  } catch (const Json::exception& e) {
    reader.error = e.what();
  }
  if (!ok || reader.error) {
    out.why = reader.error.value_or("unreadable");
    return out;
  }
  out.isList = true;
  out.storedEmpty = reader.storedElements == 0;
  out.fault = reader.fault();
  if (!out.fault) out.cues = std::move(reader.cues);
  return out;
}

}  // namespace

Result<std::vector<SimpleCue>, JsonTypeError> SimpleCue::parseList(std::string_view text) {
  CueListReader<SimpleCue> reader(CueListReader<SimpleCue>::Rules::plain);
  bool ok = false;
  try {
    ok = readJsonEvents(text, reader, reader);
  } catch (const Json::exception& e) {
    reader.error = std::string("cue list: ") + e.what();
  }
  if (!ok || reader.error) {
    return Failure<JsonTypeError>(JsonTypeError{reader.error.value_or("cue list: unreadable")});
  }
  return Success<std::vector<SimpleCue>>(std::move(reader.cues));
}

SimpleCue::StoredList SimpleCue::readStoredList(std::string_view text) { return readStored<SimpleCue>(text); }

SimpleCue::StoredFields SimpleCue::readStoredFields(std::string_view text,
                                                   const std::function<void(const std::shared_ptr<Fields>&)>& made) {
  return readStored<std::shared_ptr<Fields>>(text, &made);
}

}  // namespace corvane
