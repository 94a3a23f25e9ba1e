#pragma once
// The record of the imports into a folder, varnel-import.json beside the files: for every
// download its name, size, SHA-256 and time, the stems it brought, what each of its datasets
// holds, and the members written. Searches name the download of every input from it, and the
// state of the datasets takes their years from it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

inline constexpr std::string_view kImportRecord = "varnel-import.json";

// Where a file Varnel imported came from: the download's name, size and SHA-256.
struct ImportOrigin {
  std::string archive;
  std::uint64_t size = 0;
  std::string sha256;
};

// What the files of one pass that a download brought hold.
struct ImportedDataset {
  std::string element;                         // the pass's key: "tavg.adj"
  std::string stem = {};                       // of its files, where they are named after one
  std::optional<std::uint64_t> stations = {};  // its inventory's, where the download held it
  std::optional<std::uint64_t> files = {};     // of files of each station's own
  std::optional<std::uint64_t> records = {};   // of its principal data
  int firstYear = 0, lastYear = 0;             // 0: none read
};

struct ImportedMember {
  std::string name;
  std::uint64_t size = 0;
  bool written = true;  // false: the file was there already, the same
};

struct ImportEntry {
  ImportOrigin origin;
  std::string path;      // the download's, absolute
  std::string imported;  // UtcTime
  std::vector<std::string> stems;
  std::vector<ImportedDataset> datasets;
  std::vector<ImportedMember> members;
};

// The record's text with `entries` added after those of `existing` (a record's text, or empty);
// an earlier entry of a download of the same SHA-256 gives way to the new one.
std::string ImportRecordText(std::string_view existing, const std::vector<ImportEntry>& entries);

// A folder's record as the program reads it, kept until the file changes: a record of 120,000
// station files is read once, however many files are looked up in it.
class ImportRecord {
 public:
  // The record of `folder`; empty where it has none, or none that reads.
  static std::shared_ptr<const ImportRecord> Of(const std::string& folder);

  // The download of the latest import of the file `name` of that size, if any.
  std::optional<ImportOrigin> OriginOf(std::string_view name, std::uint64_t size) const;
  // What the latest import of the element's files (of `stem`, where given) says of them, if any
  // says its years.
  const ImportedDataset* Dataset(std::string_view element, std::string_view stem) const;

 private:
  std::vector<ImportEntry> entries_;
  struct Found {
    std::uint64_t size;
    std::size_t entry;
  };
  std::vector<std::pair<std::string, Found>> members_;  // sorted by name, the latest of each
};

// Where the file at `path` came from, as the record of its folder says.
std::optional<ImportOrigin> ImportedFrom(const std::string& path, std::uint64_t size);

}  // namespace varnel
