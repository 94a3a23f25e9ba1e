/*
 * Ties each settings file to an ordered list of Settings members, so that one loop reads and one
 * loop writes all three files. The inventory copies are chosen in a similar way: the kind of copy
 * selects the setting holding the source's stem and the fixed name of the target. MakeCopy then
 * streams lines from a file under GHCN3Path to one under VarnelPath, so those settings must be
 * filled in first.
 */
#include "app/settings.h"

#include <array>
#include <span>
#include <vector>

#include "core/settingsfile.h"
#include "core/textfile.h"

namespace varnel::app {
namespace {

using Field = std::string Settings::*;

constexpr std::array<Field, 1> kGhcn1Lines{&Settings::GHCN1Path};
constexpr std::array<Field, 1> kGhcn2Lines{&Settings::GHCN2Path};
constexpr std::array<Field, 4> kGhcn3Lines{&Settings::GHCN3Path, &Settings::GHCN3TavgName,
                                           &Settings::GHCN3TmaxName, &Settings::GHCN3TminName};

std::span<const Field> Lines(SettingsFile file) {
  switch (file) {
    case SettingsFile::Ghcn1:
      return kGhcn1Lines;
    case SettingsFile::Ghcn2:
      return kGhcn2Lines;
    case SettingsFile::Ghcn3:
      break;
  }
  return kGhcn3Lines;
}

struct CopyNames {
  Field stem;
  const char* copy;
};

CopyNames Names(InventoryCopy copy) {
  switch (copy) {
    case InventoryCopy::Tavg:
      return {&Settings::GHCN3TavgName, "ghcnm_v3_tavg_inv.txt"};
    case InventoryCopy::Tmax:
      return {&Settings::GHCN3TmaxName, "ghcnm_v3_tmax_inv.txt"};
    case InventoryCopy::Tmin:
      break;
  }
  return {&Settings::GHCN3TminName, "ghcnm_v3_tmin_inv.txt"};
}

}  // namespace

const char* FileName(SettingsFile file) {
  switch (file) {
    case SettingsFile::Ghcn1:
      return "GHCN1.ini";
    case SettingsFile::Ghcn2:
      return "GHCN2.ini";
    case SettingsFile::Ghcn3:
      break;
  }
  return "GHCN3.ini";
}

void ReadSettings(SettingsFile file, Settings& settings) {
  std::span<const Field> fields = Lines(file);
  std::vector<std::string> lines = ReadSettingLines(FileName(file), fields.size());
  // Line i belongs to field i, so the reader must return at least as many lines as were asked for.
  for (std::size_t i = 0; i < fields.size(); ++i)
    settings.*fields[i] = std::move(lines[i]);
}

void WriteSettings(SettingsFile file, const Settings& settings) {
  std::vector<std::string> lines;
  for (Field field : Lines(file))
    lines.push_back(settings.*field);
  WriteSettingLines(FileName(file), lines);
}

std::string CopySource(const Settings& settings, InventoryCopy copy) {
  // A stem of "abc" gives the source "abc.qcu.inv".
  return JoinPath(settings.GHCN3Path, settings.*Names(copy).stem + ".qcu.inv");
}

std::string CopyPath(const Settings& settings, InventoryCopy copy) {
  return JoinPath(settings.VarnelPath, Names(copy).copy);
}

void MakeCopy(const Settings& settings, InventoryCopy copy) {
  TextReader source(CopySource(settings, copy));
  TextWriter target(CopyPath(settings, copy));
  do {
    target.WriteLine(source.ReadLine());
  } while (!source.Eof());
  source.Close();
  target.Close();
}

}  // namespace varnel::app
