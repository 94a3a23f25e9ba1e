/*
 * Passes the records of one station from its own file to the output, either straight through
 * (Merge) or by way of a block held in between (Load, then WriteBlock). Both read through Read,
 * which has ReadStationFile check the lines and drops the years outside the period. Records go out
 * through Write alone, so the table, pairing and count that are set see the same records as the
 * output.
 */
#include "core/datasets/stationfiles.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/failure.h"
#include "core/outputs/paired.h"
#include "core/outputs/tables.h"
#include "core/record.h"

namespace varnel {

namespace stationfile {

void Fail(const std::string& name, std::size_t line, const std::string& what, bool order) {
  const std::string message = Quoted(name) + " " + what + " at line " + std::to_string(line);
  if (order) throw OrderFailure(message);
  throw Failure(message);
}

}  // namespace stationfile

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
  block_.Clear();
  const bool found = Read(station, true);
  block_.Seal();
  return found;
}

void StationFiles::WriteBlock() {
  for (const std::string_view rest : block_.views())
    Write(blockKey_, rest);
  block_.Clear();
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
    // Only a file that is not there means a station without records; any other error goes on to
    // the caller.
    if (e.error() != ENOENT) throw;
    if (opened_) opened_(path, nullptr);
    return false;
  }
  if (opened_) opened_(path, &in_.stamp());
  // Set once the file is open: for a station without one the old key stays, but the block is
  // empty, so WriteBlock writes nothing under it.
  if (keep) blockKey_ = id;
  // The layout counts columns from 1: month column 12 is index 11.
  const std::size_t monthAt = layout_->monthColumn - 1;
  ReadStationFile(in_, id, name, *layout_, keyColumns_, [&](std::string_view line) {
    // ReadStationFile has checked the line by now, so a wrong one raises even in a year left out
    // here.
    if (period_) {
      int year = 0;
      for (int i = 0; i < 4; ++i)
        year = year * 10 + (line[monthAt + i] - '0');
      if (!period_->Holds(year)) return;
    }
    line.remove_prefix(keyColumns_);
    const std::string_view rest = EatChars(line, restWidth_);
    if (keep) {
      block_.Add(rest);
    } else {
      Write(id, rest);
    }
  });
  in_.Close();
  return true;
}

}  // namespace varnel
