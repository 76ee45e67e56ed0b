/*
 * Turns the rollback journal into JSON text and back. encode builds the tree member by member and
 * refuses file snapshots that are not UTF-8. decode checks the kind of each member it reads
 * through small helpers that throw BadJournal, and turns the first such failure into an error text
 * and no document. The two sides must agree on where a null or absent member means "none" and
 * where it means "empty".
 */
#include "app/library/journal_document.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/json.h"
#include "base/utf8.h"

namespace corvane {

namespace {

// Internal to this file: the reading helpers throw it and decode catches it, so callers of decode
// meet only the error text.
struct BadJournal {
  std::string what;
};

// The result points into `root` and is valid only as long as that tree lives. Null means absent or
// null, which decode passes over.
const Json* arrayMember(const Json& root, const char* key) {
  const auto it = root.find(key);
  if (it == root.end() || it->is_null()) return nullptr;
  if (!it->is_array()) throw BadJournal{std::string("\"") + key + "\" is not a list"};
  return &*it;
}

// For members a record cannot do without: absent, null and any other kind are all refused.
std::string textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) throw BadJournal{std::string("\"") + key + "\" is not a text"};
  return it->get<std::string>();
}

std::optional<std::string> optionalTextOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw BadJournal{std::string("\"") + key + "\" is not a text"};
  return it->get<std::string>();
}

// Checked before the members are looked up, so that an entry such as 5 is reported as not an
// object instead of as lacking its "path".
const Json& objectAt(const Json& value, const char* list) {
  if (!value.is_object()) throw BadJournal{std::string("an entry of \"") + list + "\" is not an object"};
  return value;
}

// `path` only names the file in the message; encode passes a path as both arguments to check the
// path itself.
void requireUtf8(const std::string& text, const std::string& path) {
  if (!utf8::isValid(text)) throw std::runtime_error("file is not UTF-8 text: " + path);
}

}  // namespace

std::string JournalDocument::encode() const {
  Json root = Json::object();
  root["version"] = 2;
  Json list = Json::array();
  for (const auto& file : files) {
    requireUtf8(file.path, file.path);
    Json entry = Json::object();
    entry["path"] = file.path;
    // Null and "" differ: null says the file did not exist and a rollback removes it, while ""
    // says it existed and was empty.
    if (file.raw) {
      requireUtf8(*file.raw, file.path);
      entry["raw"] = *file.raw;
    } else {
      entry["raw"] = nullptr;
    }
    list.push_back(std::move(entry));
  }
  root["files"] = std::move(list);
  root["createdMedia"] = createdMedia;
  // The key is left out when there is no list, whereas an empty list is written as []. decode
  // keeps the two apart, so a document survives the round trip unchanged.
  if (createdDirectories) {
    Json folders = Json::array();
    for (const auto& folder : *createdDirectories)
      folders.push_back(Json{{"path", folder.path}, {"root", folder.root}});
    root["createdDirectories"] = std::move(folders);
  }
  Json records = Json::array();
  for (const auto& record : trash) {
    Json entry = Json::object();
    entry["root"] = record.root;
    entry["trashed"] = record.trashed;
    entry["target"] = record.target;
    // Both branches are spelled as Json because the two sides of the conditional need a common
    // type.
    entry["contentHash"] = record.contentHash ? Json(*record.contentHash) : Json(nullptr);
    records.push_back(std::move(entry));
  }
  root["trash"] = std::move(records);
  return json::dump(root);
}

// `error` may be null and is written only on failure. Members that are not looked up here are
// ignored.
std::optional<JournalDocument> JournalDocument::decode(std::string_view text, std::string* error) {
  std::string syntax;
  const auto root = json::parse(text, &syntax);
  if (!root || !root->is_object()) {
    // A present root means the text parsed but holds, say, a list; only a failed parse has a
    // syntax message to add.
    if (error) *error = root ? "the journal is not a JSON object" : "the journal is not JSON: " + syntax;
    return std::nullopt;
  }
  try {
    // Filled inside the try, so a bad entry late in the journal discards everything read before
    // it; no half-read journal is returned.
    JournalDocument doc;
    if (const Json* files = arrayMember(*root, "files")) {
      for (const auto& value : *files) {
        const Json& entry = objectAt(value, "files");
        doc.files.push_back({textOf(entry, "path"), optionalTextOf(entry, "raw")});
      }
    }
    if (const Json* media = arrayMember(*root, "createdMedia")) {
      for (const auto& value : *media) {
        if (!value.is_string()) throw BadJournal{"an entry of \"createdMedia\" is not a text"};
        doc.createdMedia.push_back(value.get<std::string>());
      }
    }
    if (const Json* folders = arrayMember(*root, "createdDirectories")) {
      // Done before the loop so that [] yields an empty list and not none.
      doc.createdDirectories.emplace();
      for (const auto& value : *folders) {
        const Json& entry = objectAt(value, "createdDirectories");
        doc.createdDirectories->push_back({textOf(entry, "path"), textOf(entry, "root")});
      }
    }
    if (const Json* records = arrayMember(*root, "trash")) {
      for (const auto& value : *records) {
        const Json& entry = objectAt(value, "trash");
        doc.trash.push_back({textOf(entry, "root"), textOf(entry, "trashed"), textOf(entry, "target"),
                             optionalTextOf(entry, "contentHash")});
      }
    }
    return doc;
  } catch (const BadJournal& bad) {
    if (error) *error = bad.what;
    return std::nullopt;
  }
}

}  // namespace corvane
