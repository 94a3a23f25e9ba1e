/*
 * Turns import entries into the JSON text of a folder's record and answers lookups from that text
 * once it is read back. Writing carries over the old record's entries as parsed JSON and lays the
 * new ones out straight into the output string. Reading parses the file into entries, indexes
 * their members by name and keeps the result in a cache shared by all callers, under a mutex and
 * keyed by path. A cached record counts only while the file's stamp is the same. The writing and
 * reading helpers must agree on the key names, since a key that is missing reads as empty, zero or
 * absent.
 */
#include "core/datasets/importrecord.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "core/failure.h"
#include "core/json.h"
#include "core/outputs/setrecord.h"
#include "core/textfile.h"

namespace varnel {
namespace {

// A line end, then the indent of `depth`, as JsonText lays documents out.
void NewLine(std::string& out, int depth) {
  out += '\n';
  out.append(2 * static_cast<std::size_t>(depth), ' ');
}

// JSON numbers are held as doubles here, so a count is exact up to 2^53.
Json Count(std::uint64_t n) {
  return Json::Number(static_cast<double>(n));
}

// An optional count that is absent leaves its key out, while a count of 0 is written, so CountOf
// can tell the two apart on reading. Both years hang on firstYear alone.
Json DatasetJson(const ImportedDataset& d) {
  Json json = Json::Object();
  json.Set("element", Json::String(d.element));
  if (!d.stem.empty()) json.Set("stem", Json::String(d.stem));
  if (d.stations) json.Set("stations", Count(*d.stations));
  if (d.files) json.Set("station_files", Count(*d.files));
  if (d.records) json.Set("records", Count(*d.records));
  if (d.firstYear > 0) {
    json.Set("first_year", Count(static_cast<std::uint64_t>(d.firstYear)));
    json.Set("last_year", Count(static_cast<std::uint64_t>(d.lastYear)));
  }
  return json;
}

// An entry as JsonText lays it out at `depth`, its members made one at a time: an import of
// 120,000 station files is never held as a document.
void AppendEntry(std::string& out, const ImportEntry& e, int depth) {
  Json head = Json::Object();
  head.Set("archive", Json::String(e.origin.archive));
  head.Set("path", Json::String(e.path));
  head.Set("size", Count(e.origin.size));
  head.Set("sha256", Json::String(e.origin.sha256));
  head.Set("imported", Json::String(e.imported));
  Json stems = Json::Array();
  for (const std::string& stem : e.stems)
    stems.Append(Json::String(stem));
  head.Set("stems", std::move(stems));
  Json datasets = Json::Array();
  for (const ImportedDataset& d : e.datasets)
    datasets.Append(DatasetJson(d));
  head.Set("datasets", std::move(datasets));
  // The small members are built as a document and written by hand with the closing brace held
  // back, so that the long member list can follow in the same object.
  out += '{';
  for (std::size_t i = 0; i < head.items.size(); ++i) {
    if (i > 0) out += ',';
    NewLine(out, depth + 1);
    AppendJsonString(out, head.keys[i]);
    out += ": ";
    AppendJsonText(out, head.items[i], depth + 1);
  }
  // The comma needs no test, because the head always has members before this one.
  out += ',';
  NewLine(out, depth + 1);
  out += "\"members\": [";
  for (std::size_t i = 0; i < e.members.size(); ++i) {
    Json member = Json::Object();
    member.Set("name", Json::String(e.members[i].name));
    member.Set("size", Count(e.members[i].size));
    member.Set("written", Json::Boolean(e.members[i].written));
    if (i > 0) out += ',';
    NewLine(out, depth + 2);
    AppendJsonText(out, member, depth + 2);
  }
  // With no members the bracket closes at once, giving [] on one line.
  if (!e.members.empty()) NewLine(out, depth + 1);
  out += ']';
  NewLine(out, depth);
  out += '}';
}

std::string TextOf(const Json* json) {
  return json && json->kind == Json::Kind::String ? json->text : std::string();
}

// A missing, non-numeric or negative value gives 0; the test for negatives comes before the cast,
// which would be undefined for them.
std::uint64_t NumberOf(const Json* json) {
  return json && json->kind == Json::Kind::Number && json->number >= 0
             ? static_cast<std::uint64_t>(json->number)
             : 0;
}

std::optional<std::uint64_t> CountOf(const Json* json) {
  if (!json || json->kind != Json::Kind::Number) return std::nullopt;
  return NumberOf(json);
}

ImportEntry EntryOf(const Json& json) {
  ImportEntry e;
  e.origin = {.archive = TextOf(json.Member("archive")),
              .size = NumberOf(json.Member("size")),
              .sha256 = TextOf(json.Member("sha256"))};
  e.path = TextOf(json.Member("path"));
  e.imported = TextOf(json.Member("imported"));
  if (const Json* stems = json.Member("stems"))
    for (const Json& stem : stems->items)
      e.stems.push_back(TextOf(&stem));
  if (const Json* datasets = json.Member("datasets")) {
    for (const Json& d : datasets->items) {
      e.datasets.push_back({.element = TextOf(d.Member("element")),
                            .stem = TextOf(d.Member("stem")),
                            .stations = CountOf(d.Member("stations")),
                            .files = CountOf(d.Member("station_files")),
                            .records = CountOf(d.Member("records")),
                            .firstYear = static_cast<int>(NumberOf(d.Member("first_year"))),
                            .lastYear = static_cast<int>(NumberOf(d.Member("last_year")))});
    }
  }
  if (const Json* members = json.Member("members")) {
    for (const Json& m : members->items) {
      // An entry without this key counts as written, the same default as ImportedMember has.
      const Json* written = m.Member("written");
      e.members.push_back({.name = TextOf(m.Member("name")),
                           .size = NumberOf(m.Member("size")),
                           .written = !written || written->boolean});
    }
  }
  return e;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

std::string ImportRecordText(std::string_view existing, const std::vector<ImportEntry>& entries) {
  std::vector<Json> kept;
  try {
    if (!existing.empty()) {
      Json before = ParseJson(existing);
      const auto key = std::ranges::find(before.keys, "imports");
      // Keys and items run in parallel, so the key's position finds its value; the pointer is
      // mutable so that kept entries can be moved out.
      Json* list = key == before.keys.end() ? nullptr : &before.items[key - before.keys.begin()];
      if (list && list->kind == Json::Kind::Array) {
        for (Json& entry : list->items) {
          const std::string sha = TextOf(entry.Member("sha256"));
          const bool again = std::ranges::any_of(
              entries, [&sha](const ImportEntry& e) { return e.origin.sha256 == sha; });
          // Kept entries stay as parsed JSON and never pass through ImportEntry, so keys that
          // EntryOf does not read survive the rewrite.
          if (!again) kept.push_back(std::move(entry));
        }
      }
    }
  } catch (const JsonProblem&) {
    // A record that cannot be read is begun anew.
  }
  std::string out = "{\n  \"program\": \"Varnel\",\n  \"version\": ";
  AppendJsonString(out, ProgramVersion());
  out += ",\n  \"imports\": [";
  bool first = true;
  const auto next = [&] {
    out += first ? "\n    " : ",\n    ";
    first = false;
  };
  for (const Json& entry : kept) {
    next();
    AppendJsonText(out, entry, 2);
  }
  for (const ImportEntry& entry : entries) {
    next();
    AppendEntry(out, entry, 2);
  }
  if (!first) out += "\n  ";
  out += "]\n}\n";
  return out;
}

std::shared_ptr<const ImportRecord> ImportRecord::Of(const std::string& folder) {
  static std::mutex mutex;
  struct Cached {
    FileStamp stamp;
    std::shared_ptr<const ImportRecord> record;
  };
  static std::map<std::string, Cached> cache;
  static const auto kNone = std::make_shared<const ImportRecord>();
  const std::string path = JoinPath(folder.empty() ? "." : folder, kImportRecord);
  // The stamp is taken before the file is read: if the file changes in between, the cache holds
  // the older stamp and the next call reads again.
  FileStamp stamp;
  try {
    stamp = StampOf(path);
  } catch (const Failure&) {
    return kNone;
  }
  {
    const std::lock_guard lock(mutex);
    if (const auto it = cache.find(path); it != cache.end() && it->second.stamp == stamp)
      return it->second.record;
  }
  // Parsing runs outside the lock so that a long record does not hold up other folders. Two
  // threads may both parse the same file; the later one's result stays in the cache.
  auto record = std::make_shared<ImportRecord>();
  try {
    const Json json = ParseJson(Slurp(path));
    if (const Json* imports = json.Member("imports"))
      for (const Json& entry : imports->items)
        record->entries_.push_back(EntryOf(entry));
  } catch (const JsonProblem&) {
    // Entries gathered before the problem are dropped, and the empty record is cached too, so an
    // unreadable file is not parsed again until its stamp changes.
    record->entries_.clear();
  }
  // Later entries overwrite earlier ones: a name in entries 0 and 2 ends up with the size from
  // entry 2 and index 2.
  std::map<std::string, Found, std::less<>> latest;
  for (std::size_t e = 0; e < record->entries_.size(); ++e)
    for (const ImportedMember& m : record->entries_[e].members)
      latest[m.name] = {m.size, e};
  // The map's order leaves the vector sorted by name, which the binary search in OriginOf relies
  // on.
  record->members_.assign(latest.begin(), latest.end());
  const std::lock_guard lock(mutex);
  cache[path] = {stamp, record};
  return record;
}

// Only the latest import of a name is compared, so a file whose size matches an earlier import
// alone has no origin.
std::optional<ImportOrigin> ImportRecord::OriginOf(std::string_view name,
                                                   std::uint64_t size) const {
  const auto it = std::ranges::lower_bound(members_, name, {},
                                           [](const auto& m) { return std::string_view(m.first); });
  if (it == members_.end() || it->first != name || it->second.size != size) return std::nullopt;
  return entries_[it->second.entry].origin;
}

// Walks the entries from the newest back, passing over datasets without years. The stem must match
// exactly, an empty one included. The pointer is into this record, so the caller must hold the
// record's shared pointer while using it.
const ImportedDataset* ImportRecord::Dataset(std::string_view element,
                                             std::string_view stem) const {
  for (auto e = entries_.rbegin(); e != entries_.rend(); ++e)
    for (const ImportedDataset& d : e->datasets)
      if (d.element == element && d.stem == stem && d.firstYear > 0) return &d;
  return nullptr;
}

std::optional<ImportOrigin> ImportedFrom(const std::string& path, std::uint64_t size) {
  const std::filesystem::path p(path);
  // A bare file name has an empty parent, which Of takes as the current directory. The origin is
  // returned as a copy, so it outlives the temporary record pointer.
  return ImportRecord::Of(p.parent_path().string())->OriginOf(p.filename().string(), size);
}

}  // namespace varnel
