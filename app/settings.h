#pragma once
// The global settings, their three files in the start-up directory, and the plain-text copies of
// the GHCN3 station inventories that the Inventories menu opens.
#include <string>

namespace varnel::app {

struct Settings {
  std::string VarnelPath;  // the start-up directory, without a trailing separator
  std::string GHCN1Path;
  std::string GHCN2Path;
  std::string GHCN3Path;
  std::string GHCN3TavgName;
  std::string GHCN3TmaxName;
  std::string GHCN3TminName;
};

enum class SettingsFile { Ghcn1, Ghcn2, Ghcn3 };

// "GHCN1.ini" and so on: bare names, relative to the current directory.
const char* FileName(SettingsFile file);

// Reads the file's lines into their settings; lines beyond them are ignored and a missing line
// reads as an empty value. The file is closed again at once.
void ReadSettings(SettingsFile file, Settings& settings);

// Creates the file anew holding exactly its lines, each ended by CR LF.
void WriteSettings(SettingsFile file, const Settings& settings);

enum class InventoryCopy { Tavg, Tmax, Tmin };

std::string CopySource(const Settings& settings, InventoryCopy copy);
std::string CopyPath(const Settings& settings, InventoryCopy copy);

// Copies the inventory line by line, each line ended by CR LF. The end-of-file test follows the
// first line, so an empty source gives one empty line.
void MakeCopy(const Settings& settings, InventoryCopy copy);

}  // namespace varnel::app
