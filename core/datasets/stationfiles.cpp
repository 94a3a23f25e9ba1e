#include "core/datasets/stationfiles.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/failure.h"
#include "core/outputs/paired.h"
#include "core/outputs/tables.h"
#include "core/record.h"

namespace varnel {

namespace {

// A few bytes compared in place, as the lines of 120,000 files are: a call of memcmp for each
// of their keys and months costs more than the comparing.
bool Differ(const char* a, const char* b, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return true;
  return false;
}

bool Before(const char* a, const char* b, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  return false;
}

constexpr std::size_t kMonthColumns = 6;  // YYYYMM

}  // namespace

StationFiles::StationFiles(
    std::string directory, std::string suffix, const StationFileLayout& layout, TextWriter& out,
    std::size_t keyColumns, std::size_t restWidth,
    std::function<void(const std::string& path, const FileStamp* stamp)> opened)
    : directory_(std::move(directory)),
      suffix_(std::move(suffix)),
      layout_(&layout),
      out_(&out),
      keyColumns_(keyColumns),
      restWidth_(restWidth),
      opened_(std::move(opened)) {}

bool StationFiles::Merge(const Station& station, MergeForm) {
  return Read(station, false);
}

bool StationFiles::Load(const Station& station, MergeForm) {
  blockBytes_.clear();
  blockEnds_.clear();
  block_.clear();
  const bool found = Read(station, true);
  std::size_t begin = 0;
  for (const std::size_t end : blockEnds_) {
    block_.emplace_back(blockBytes_.data() + begin, end - begin);
    begin = end;
  }
  return found;
}

void StationFiles::WriteBlock() {
  for (const std::string_view rest : block_)
    Write(blockKey_, rest);
  block_.clear();
  blockEnds_.clear();
}

void StationFiles::Write(std::string_view key, std::string_view rest) {
  WriteRecordLine(*out_, key, rest);
  if (table_) table_->Add(key, rest);
  if (pairing_) pairing_->Add(key, rest);
  if (count_) count_->Add(rest);
}

bool StationFiles::Read(const Station& station, bool keep) {
  // The identifier is a text key, its characters A-Z, 0-9, '-' and '_' (ToTextKey): the name
  // stays a file of the directory.
  const std::string_view id = station.id;
  const std::string name = std::string(id) + suffix_;
  const std::string path = JoinPath(directory_, name);
  try {
    in_.Open(path);
  } catch (const IoFailure& e) {
    if (e.error() != ENOENT) throw;
    if (opened_) opened_(path, nullptr);
    return false;
  }
  if (opened_) opened_(path, &in_.stamp());
  if (keep) blockKey_ = id;
  const auto at = [&](const std::string& what) {
    return Quoted(name) + " " + what + " at line " + std::to_string(in_.LinesRead());
  };
  char previous[kMonthColumns] = {};
  const std::size_t monthAt = layout_->monthColumn - 1;
  while (!in_.Eof()) {
    std::string_view line = in_.ReadLine();
    if (line.size() < layout_->columns) {
      throw Failure(at("holds a line of " + std::to_string(line.size()) + " columns (" +
                       std::to_string(layout_->columns) + " needed)"));
    }
    if (Differ(line.data(), id.data(), keyColumns_)) {
      throw Failure(at("holds records of " + std::string(line.substr(0, keyColumns_))));
    }
    if (std::optional<std::string> problem = layout_->problem(line)) throw Failure(at(*problem));
    const char* month = line.data() + monthAt;
    if (in_.LinesRead() > 1 && !Before(previous, month, kMonthColumns)) {
      throw OrderFailure(at("is not sorted by month"));
    }
    std::memcpy(previous, month, kMonthColumns);
    if (period_) {
      int year = 0;
      for (int i = 0; i < 4; ++i)
        year = year * 10 + (month[i] - '0');
      if (!period_->Holds(year)) continue;
    }
    line.remove_prefix(keyColumns_);
    const std::string_view rest = EatChars(line, restWidth_);
    if (keep) {
      blockBytes_ += rest;
      blockEnds_.push_back(blockBytes_.size());
    } else {
      Write(id, rest);
    }
  }
  in_.Close();
  return true;
}

}  // namespace varnel
