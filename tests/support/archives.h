#pragma once
// Downloads as NOAA serves them, made by the tests: tar archives, gzip-compressed unless asked
// otherwise, of the sample's files under NOAA's member paths.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/testing.h"

namespace varnel::testing {

struct Member {
  std::string path;
  std::string bytes;
  enum Kind { File, Symlink, Hardlink, Fifo } kind = File;
  std::string target = {};  // of a link
};

// A tar archive as NOAA's, gzip-compressed unless `gzip` is false.
inline void WriteTar(const std::filesystem::path& path, const std::vector<Member>& members,
                     bool gzip = true) {
  archive* a = archive_write_new();
  if (gzip) archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const Member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.path.c_str());
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, 1704067200, 0);
    switch (m.kind) {
      case Member::File:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(m.bytes.size()));
        break;
      case Member::Symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, m.target.c_str());
        break;
      case Member::Hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, m.target.c_str());
        break;
      case Member::Fifo:
        archive_entry_set_filetype(e, AE_IFIFO);
        break;
    }
    archive_write_header(a, e);
    if (m.kind == Member::File) archive_write_data(a, m.bytes.data(), m.bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

inline const std::filesystem::path kSample = SourceDir() / "sample";
inline constexpr const char* kSampleStem4 = "ghcnm.tavg.v4.0.1.20261201";

// GHCN4's archive of one edition ("qcu", "qcf") as NOAA publishes it, dated `date`.
inline void WriteGhcn4Archive(const std::filesystem::path& path, const std::string& edition,
                              const std::string& date) {
  const std::string stem = "ghcnm.tavg.v4.0.1." + date;
  const std::string folder = "ghcnm.v4.0.1." + date + "/";
  std::vector<Member> members;
  for (const char* kind : {".dat", ".inv"}) {
    const std::string name = "." + edition + kind;
    members.push_back(
        {folder + stem + name, ReadBytes(kSample / "ghcn4" / (std::string(kSampleStem4) + name))});
  }
  WriteTar(path, members);
}

// GMP4's archive as NOAA publishes it: the sample's station files at its top.
inline void WriteGmp4Archive(const std::filesystem::path& path) {
  std::vector<Member> members;
  for (const auto& entry : std::filesystem::directory_iterator(kSample / "ghcn4p"))
    if (entry.path().extension() == ".csv")
      members.push_back({entry.path().filename().string(), ReadBytes(entry.path())});
  WriteTar(path, members);
}

// A GMP4 archive of `count` stations of invented identifiers, each with Seattle's months: long
// enough to be stopped or interrupted while it is imported.
inline void WriteManyStationsArchive(const std::filesystem::path& path, int count) {
  std::vector<std::string> lines;
  std::istringstream seattle(ReadBytes(kSample / "ghcn4p" / "USW00024233.csv"));
  for (std::string line; std::getline(seattle, line);)
    lines.push_back(line);
  std::vector<Member> stations;
  for (int i = 0; i < count; ++i) {
    const std::string id = "XX" + std::to_string(100000000 + i);
    std::string bytes;
    for (const std::string& line : lines)
      bytes += id + line.substr(11) + "\n";
    stations.push_back({id + ".csv", bytes});
  }
  WriteTar(path, stations);
}

}  // namespace varnel::testing
