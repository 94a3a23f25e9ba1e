#include "core/pass.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "core/datasets/stationfiles.h"
#include "core/failure.h"
#include "core/merge.h"
#include "core/outputs/paired.h"
#include "core/outputs/tables.h"
#include "core/textfile.h"

namespace varnel {

namespace {

// The station as progress lines name it: its number (GHCN4: its identifier), or with
// `full`, its whole identifier.
std::string StationName(const Station& station, const KeyLayout& key, bool full) {
  if (!station.id.empty()) return std::string(station.id);
  return full ? FullStationId(station, key) : std::to_string(station.station);
}

}  // namespace

std::string_view PassKey(const Pass& pass) {
  // "_v2.prcp.adj.inv": between the version's stem and ".inv"; "_a.inv": after the "_".
  std::string_view key = pass.inventoryOutputSuffix;
  if (key.ends_with(".inv")) key.remove_suffix(4);
  const std::size_t dot = key.find('.');
  key.remove_prefix(dot != std::string_view::npos ? dot + 1 : key.starts_with('_') ? 1 : 0);
  return key;
}

std::string StationTableSuffix(const Version& version, const Pass& pass) {
  return std::string(version.outputStem) + "." + std::string(PassKey(pass)) + ".stations.csv";
}

std::string_view DataKey(const Version& version, const MergeFile& file) {
  std::string_view key = file.outputSuffix;
  if (key.starts_with(version.outputStem)) key.remove_prefix(version.outputStem.size());
  if (key.starts_with('.')) key.remove_prefix(1);
  if (key.ends_with(".dat")) key.remove_suffix(4);
  return key;
}

std::string PairedTableSuffix(const Version& version, const MergeFile& adjusted) {
  return std::string(version.outputStem) + "." + adjusted.unadjusted + ".paired.csv";
}

std::string NetcdfSuffix(const Version& version, const MergeFile& file) {
  return std::string(version.outputStem) + "." + std::string(DataKey(version, file)) + ".nc";
}

std::string DataTableSuffix(const Version& version, const MergeFile& file) {
  return std::string(version.outputStem) + "." + std::string(DataKey(version, file)) + ".csv";
}

PassOutcome RunPass(const Version& version, const Pass& pass, const std::string& directory,
                    const std::string& searchName, const PassRules& rules, ProgressLog& log) {
  const TableLayout& table = pass.table ? *pass.table : version.table;
  const auto read = [&rules](const TextReader& reader) {
    if (rules.inputs) rules.inputs->Read(reader.path(), &reader.stamp());
  };
  // A station's own file is read once, or looked for and not found.
  const auto readOwn = [&rules](const std::string& path, const FileStamp* stamp) {
    if (rules.inputs) rules.inputs->Read(path, stamp, true);
  };
  OutputSet& set = *rules.set;
  // Every input is opened before any output is created, so a missing input fails the pass
  // before it writes anything: the files every station shares now, a station's own file when
  // its station comes.
  TextReader inventory(JoinPath(directory, pass.inventory));
  read(inventory);
  // The nearest stations are chosen from the pass's own inventory, read once for that.
  StationFilter chosen = rules.selects;
  if (rules.choose) {
    TextReader choosing(JoinPath(directory, pass.inventory));
    chosen = rules.choose(choosing, pass.readStation);
    choosing.Close();
  }
  std::vector<std::unique_ptr<TextReader>> inputs;  // none for a file of each station's own
  for (const MergeFile& file : pass.files) {
    if (file.perStation) {
      inputs.emplace_back();
      continue;
    }
    inputs.push_back(std::make_unique<TextReader>(JoinPath(directory, file.input)));
    read(*inputs.back());
  }
  TextWriter inventoryOut(set, searchName + pass.inventoryOutputSuffix);
  std::vector<std::unique_ptr<TextWriter>> outputs;
  for (const MergeFile& file : pass.files)
    outputs.push_back(std::make_unique<TextWriter>(set, searchName + file.outputSuffix));
  std::vector<std::unique_ptr<RecordSource>> sources;
  for (std::size_t i = 0; i < pass.files.size(); ++i) {
    const MergeFile& file = pass.files[i];
    if (file.perStation) {
      sources.push_back(std::make_unique<StationFiles>(directory, file.input, *file.perStation,
                                                       *outputs[i], version.key.columns(),
                                                       file.restWidth, readOwn));
    } else {
      sources.push_back(std::make_unique<MergeCursor>(*inputs[i], *outputs[i], version.key,
                                                      file.restWidth, file.element));
    }
  }
  // The tables: the stations of the inventory output, with their availability counted from the
  // principal file's records, and the records of each data output and of the paired tables,
  // each written beside the pass.
  std::unique_ptr<StationTable> stationTable;
  std::vector<TableWork::Table*> tables;  // the data tables and paired tables
  std::vector<std::unique_ptr<Pairing>> pairings;
  if (rules.tables) {
    const MergeFile* principal = nullptr;
    for (const MergeFile& file : pass.files)
      if (file.principal) principal = &file;
    auto stations =
        std::make_unique<TextWriter>(set, searchName + StationTableSuffix(version, pass));
    stations->Write(StationTableHeader(table, rules.tableExtraName));
    stationTable = std::make_unique<StationTable>(std::move(stations), table, version.key.columns(),
                                                  principal ? principal->perStation : nullptr);
    for (std::size_t i = 0; i < pass.files.size(); ++i) {
      const MergeFile& file = pass.files[i];
      if (file.principal) sources[i]->SetCount(stationTable.get());
      if (!file.measure) continue;
      auto out = std::make_unique<TextWriter>(set, searchName + DataTableSuffix(version, file));
      out->Write(file.perStation ? std::string(file.perStation->tableHeader)
                                 : DataTableHeader(table));
      tables.push_back(&rules.tables->Open(std::move(out),
                                           RowFormat(table, *file.measure, DataKey(version, file),
                                                     version.key.columns(), file.perStation)));
      sources[i]->SetTable(tables.back());
      if (!rules.unadjustedOf || file.unadjusted.empty()) continue;
      if (const std::optional<WrittenOutput> unadjusted = rules.unadjustedOf(file)) {
        TableWork::Table& paired =
            OpenPairedTable(*rules.tables, set, searchName + PairedTableSuffix(version, file),
                            table, *file.measure, file.unadjusted, version.key.columns());
        pairings.push_back(
            std::make_unique<Pairing>(*unadjusted, table, version.key, paired, true));
        tables.push_back(&paired);
        sources[i]->SetPairing(pairings.back().get());
      }
    }
  }
  if (rules.trim) {
    for (const auto& source : sources)
      source->SetPeriod(table, *rules.trim);
  }

  for (const std::string& line : rules.header)
    inventoryOut.WriteLine(line);
  for (std::size_t i = 0; i < pass.files.size(); ++i) {
    for (const std::string& line : pass.files[i].header)
      outputs[i]->WriteLine(line);
  }
  log.AddLine(pass.opening.empty() ? "Searching " + pass.words + " data ..." : pass.opening);

  const std::string writing = "Writing " + pass.words + " data for Station ";
  const std::string noFile = "No " + pass.words + " file for Station ";
  const auto stopped = [stop = rules.stop] {
    return stop && stop->load(std::memory_order_relaxed);
  };
  PassOutcome outcome;
  InventoryScan scan(inventory, pass.readStation);
  const Station& station = scan.station();
  StationLine& stationLine = scan.line();
  // A minimum record length looks at a station's block of records in the principal file before
  // anything of the station is written.
  RecordSource* principal = nullptr;
  const StationFileLayout* principalLines = nullptr;
  std::vector<std::int32_t> years;  // YearsWithData's scratch, kept from station to station
  if (rules.recordLength.years > 0) {
    for (std::size_t i = 0; i < pass.files.size(); ++i) {
      if (!pass.files[i].principal) continue;
      principal = sources[i].get();
      principalLines = pass.files[i].perStation;
    }
  }
  const auto longEnough = [&] {
    if (!principal) return true;
    principal->Load(station, rules.form);
    const std::size_t keyColumns = version.key.columns();
    const int counted =
        principalLines
            ? YearsWithData(*principalLines, keyColumns, principal->Block(), rules.recordLength,
                            years)
            : YearsWithData(table, keyColumns, principal->Block(), rules.recordLength, years);
    return counted >= rules.recordLength.years;
  };
  while (!inventory.Eof()) {
    if (stopped()) throw SearchStopped();
    if (scan.Next(chosen) && longEnough()) {
      stationLine.text += "\r\n";
      inventoryOut.Write(stationLine.text);
      for (auto& out : outputs)
        out->Write(stationLine.text);
      bool found = true;
      for (const auto& source : sources) {
        if (source.get() == principal) {
          source->WriteBlock();
        } else {
          found = source->Merge(station, rules.form) && found;
        }
      }
      if (stationTable) {
        stationTable->Station(StationTableHead(table, FullStationId(station, version.key),
                                               stationLine, station.elevation),
                              rules.tableExtra ? rules.tableExtra(station) : "");
      }
      if (rules.written) rules.written(station);
      ++outcome.stations;
      const std::string name = StationName(station, version.key, rules.fullIds);
      log.AddLine(writing + name);
      if (!found) log.AddLine(noFile + name);
    }
    if (rules.stops(station)) break;
  }
  // What the scan did not reach is read and checked too, selecting nothing: a line out of order
  // there would otherwise hide records from this search without a word.
  static const StationFilter kNone = [](const Station&) { return false; };
  while (!inventory.Eof()) {
    if (stopped()) throw SearchStopped();
    scan.Next(kNone);
  }
  for (const auto& source : sources)
    source->Drain(rules.stop);
  log.AddLine("No more " + (pass.closingWords.empty() ? pass.words : pass.closingWords) +
              rules.closing);

  // Closing reports a write that failed late, so a short output never passes as done.
  inventory.Close();
  inventoryOut.Close();
  for (std::size_t i = 0; i < pass.files.size(); ++i) {
    if (inputs[i]) inputs[i]->Close();
    outputs[i]->Close();
  }
  for (const auto& pairing : pairings)
    pairing->Finish();
  // The tables' last rows are written while the search goes on; the table work closes them.
  for (TableWork::Table* data : tables)
    rules.tables->Submit(*data);
  if (stationTable) stationTable->Close();
  return outcome;
}

bool InventoryScan::Next(const StationFilter& selects) {
  line_.Clear();
  station_ = {};
  bool selected = false;
  try {
    selected = read_(in_.ReadLine(), selects, station_, line_);
  } catch (const ConversionFailure& failure) {
    throw failure.At(in_.path(), in_.LinesRead());
  }
  const StationKey key{station_.country, station_.station};
  bool repeated = false;
  if (previous_) {
    if (key < *previous_) throw NotSorted(in_.path(), in_.LinesRead());
    repeated = key == *previous_;
  }
  previous_ = key;
  return selected && !repeated;
}

}  // namespace varnel
