/*
 * Keeps the table that ties each GHCN version to its command, settings file, help entry, inventory
 * copies and main-window edits, and checks rows of that kind against what their versions declare.
 * The table is built on first use and handed out as a view, so lookups by command return pointers
 * into the shared rows. The check takes its rows as an argument, so it can run on rows other than
 * the table's, and gathers a text for each problem instead of stopping at the first. Neither
 * building nor searching the table runs the check: a caller has to ask for it.
 */
#include "versions/registry.h"

#include <algorithm>
#include <set>

#include "core/merge.h"
#include "core/record.h"
#include "ghcn1/ghcn1.h"
#include "ghcn2/ghcn2.h"
#include "ghcn3/ghcn3.h"
#include "ghcn4/ghcn4.h"

namespace varnel {

// The first call builds the rows, calling each version's own function then; the language makes
// concurrent first calls wait until they are complete. The inventory captions are numbered 1 to 13
// straight through the rows, so an inventory added in the middle shifts the numbers after it. Up
// to 9 the digit itself is the mnemonic; from 10 on a letter of the caption carries the ampersand,
// since a mnemonic is a single character.
std::span<const RegisteredVersion> Registry() {
  // The menus' captions, names and numbers are the program's own; the missing blank of
  // "GHCN1Temperature" is kept as the menu always had it.
  static const RegisteredVersion rows[] = {
      // The inventories of GHCN1 and GHCN2, for viewing, where the directory holds them.
      {.command = "ghcn1",
       .version = ghcn1::Ghcn1(),
       .settingsFile = "GHCN1.ini",
       .help = {"GHCN1HelpMenuItem", "GHCN Version &1 Help", "GHCN1.html"},
       .inventories =
           {{.copy = {.source = "precip.statinv", .copy = "precip_statinv.txt", .required = false},
             .menuItem = "GHCN1MPRMenuItem",
             .caption = "&1 GHCN1 Precipitation Site Inventory"},
            {.copy = {.source = "press.sea.statinv",
                      .copy = "press_sea_statinv.txt",
                      .required = false},
             .menuItem = "GHCN1SEAMenuItem",
             .caption = "&2 GHCN1 Sea-Level Pressure Site Inventory"},
            {.copy = {.source = "press.sta.statinv",
                      .copy = "press_sta_statinv.txt",
                      .required = false},
             .menuItem = "GHCN1STAMenuItem",
             .caption = "&3 GHCN1 Station Pressure Site Inventory"},
            {.copy = {.source = "temp.statinv", .copy = "temp_statinv.txt", .required = false},
             .menuItem = "GHCN1MMTMenuItem",
             .caption = "&4 GHCN1Temperature Site Inventory"}},
       .mainWindowEdits = {{.line = 0,
                            .edit = "GHCN1DirEdit",
                            .label = "GHCN1DirLabel",
                            .caption = "GHCN1 Directory:",
                            .labelGeometry = {264, 56, 110, 18},
                            .editGeometry = {264, 80, 376, 23}}}},
      {.command = "ghcn2",
       .version = ghcn2::Ghcn2(),
       .settingsFile = "GHCN2.ini",
       .help = {"GHCN2HelpMenuItem", "GHCN Version &2 Help", "GHCN2.html"},
       .inventories =
           {{.copy = {.source = "v2.prcp.inv", .copy = "v2_prcp_inv.txt", .required = false},
             .menuItem = "GHCN2MPRMenuItem",
             .caption = "&5 GHCN2 Precipitation Site Inventory"},
            {.copy = {.source = "v2.prcp.adj.inv",
                      .copy = "v2_prcp_adj_inv.txt",
                      .required = false},
             .menuItem = "GHCN2ADJMenuItem",
             .caption = "&6 GHCN2 Adjusted Precipitation Site Inventory"},
            {.copy = {.source = "v2.slp.inv", .copy = "v2_slp_inv.txt", .required = false},
             .menuItem = "GHCN2SLPMenuItem",
             .caption = "&7 GHCN2 Sea-Level Pressure Site Inventory"},
            {.copy = {.source = "v2.temperature.inv",
                      .copy = "v2_temperature_inv.txt",
                      .required = false},
             .menuItem = "GHCN2MMTMenuItem",
             .caption = "&8 GHCN2 Temperature Site Inventory"}},
       .mainWindowEdits = {{.line = 0,
                            .edit = "GHCN2DirEdit",
                            .label = "GHCN2DirLabel",
                            .caption = "GHCN2 Directory:",
                            .labelGeometry = {264, 112, 110, 18},
                            .editGeometry = {264, 136, 376, 23}}}},
      {.command = "ghcn3",
       .version = ghcn3::Ghcn3(),
       .settingsFile = "GHCN3.ini",
       .help = {"GHCN3HelpMenuItem", "GHCN Version &3 Help", "GHCN3.html"},
       .inventories =
           {{.copy = {.datasetString = 0, .source = ".qcu.inv", .copy = "ghcnm_v3_tavg_inv.txt"},
             .menuItem = "GHCN3TAVGUMenuItem",
             .caption = "&9 GHCN3 Mean Temperature Site Inventory"},
            {.copy = {.datasetString = 1, .source = ".qcu.inv", .copy = "ghcnm_v3_tmax_inv.txt"},
             .menuItem = "GHCN3TMAXUMenuItem",
             .caption = "10 GHCN3 Ma&ximum Temperature Site Inventory"},
            {.copy = {.datasetString = 2, .source = ".qcu.inv", .copy = "ghcnm_v3_tmin_inv.txt"},
             .menuItem = "GHCN3TMINUMenuItem",
             .caption = "11 GHCN3 Mi&nimum Temperature Site Inventory"}},
       .mainWindowEdits = {{.line = 0,
                            .edit = "GHCN3DirEdit",
                            .label = "GHCN3DirLabel",
                            .caption = "GHCN3 Directory:",
                            .labelGeometry = {266, 168, 110, 18},
                            .editGeometry = {264, 192, 376, 23}},
                           {.line = 1,
                            .edit = "GHCN3TavgEdit",
                            .label = "GHCN3TavgLabel",
                            .caption = "TAVG string:",
                            .labelGeometry = {264, 232, 80, 18},
                            .editGeometry = {352, 232, 288, 23}},
                           {.line = 2,
                            .edit = "GHCN3TmaxEdit",
                            .label = "GHCN3TmaxLabel",
                            .caption = "TMAX string:",
                            .labelGeometry = {264, 272, 83, 18},
                            .editGeometry = {352, 272, 288, 23}},
                           {.line = 3,
                            .edit = "GHCN3TminEdit",
                            .label = "GHCN3TminLabel",
                            .caption = "TMIN string:",
                            .labelGeometry = {264, 312, 79, 18},
                            .editGeometry = {350, 312, 288, 23}}}},
      // Installations from before GHCN4 have no GHCN4.ini: its settings start empty, and its
      // inventory copy is made only where the inventory is found. Its settings are edited in its
      // search windows.
      {.command = "ghcn4",
       .version = ghcn4::Ghcn4(),
       .settingsFile = "GHCN4.ini",
       .settingsOptional = true,
       .help = {"GHCN4HelpMenuItem", "GHCN Version &4 Help", "GHCN4.html"},
       .inventories = {{.copy = {.datasetString = 0,
                                 .source = ".qcu.inv",
                                 .copy = "ghcnm_v4_tavg_inv.txt",
                                 .required = false},
                        .menuItem = "GHCN4TAVGUMenuItem",
                        .caption = "12 GHCN4 &Mean Temperature Site Inventory"},
                       {.copy = {.directory = 0,
                                 .source = "ghcn-m_v4_prcp_inventory.txt",
                                 .copy = "ghcnm_v4_prcp_inv.txt",
                                 .required = false},
                        .menuItem = "GHCN4PRCPMenuItem",
                        .caption = "13 GHCN4 &Precipitation Site Inventory"}}},
  };
  // The span only refers to the array, so the rows have to be static: it and the pointers taken
  // through it stay valid until the program ends.
  return rows;
}

// Compares the whole command, case included, and returns the first row that matches. The pointer
// leads into the static table, so the caller neither frees it nor needs to copy the row.
const RegisteredVersion* FindVersion(std::string_view command) {
  // The loop variable has to stay a reference: with a copy, the address returned would be that of
  // a local that is gone after the return.
  for (const RegisteredVersion& row : Registry())
    if (row.command == command) return &row;
  // An unknown or differently written command ends here, so callers must test for null before
  // using the row.
  return nullptr;
}

// Checks each row on its own, apart from the commands, which are compared across rows. The texts
// come in row order, several for one row if need be, and an empty list means that no check failed;
// no rows at all also give an empty list.
std::vector<std::string> RowProblems(std::span<const RegisteredVersion> rows) {
  std::vector<std::string> problems;
  std::set<std::string_view> commands;
  for (const RegisteredVersion& row : rows) {
    const Version& v = row.version;
    const std::string name =
        "Registered version \"" + std::string(row.command) + "\" (" + std::string(v.name) + "): ";
    // Puts the row's command and version name before each text. It holds references to this
    // iteration's name, so it must not outlive the loop body.
    const auto problem = [&](const std::string& text) { problems.push_back(name + text); };
    // Insertion fails when the command is already in the set, so the first row with it goes
    // unreported and each later one is named. FindVersion would never reach those later rows.
    if (!commands.insert(row.command).second) problem("its command is used by an earlier row");
    // A key of exactly the maximum width still fits; only a wider one is reported.
    if (v.key.columns() > MergeCursor::kMaxKeyColumns) {
      problem("its key of " + std::to_string(v.key.columns()) + " columns is wider than the " +
              std::to_string(MergeCursor::kMaxKeyColumns) + " a merge holds");
    }
    // Only text keys are measured here. The longer of the two parts decides, so one text covers
    // the row even if both are too long.
    if (v.key.text && std::max(v.key.countryColumns, v.key.stationColumns) > kMaxIdPartColumns) {
      problem("an identifier part of " +
              std::to_string(std::max(v.key.countryColumns, v.key.stationColumns)) +
              " characters is longer than the " + std::to_string(kMaxIdPartColumns) +
              " its number holds");
    }
    if (v.key.text && v.station.asksCountry) {
      problem("its station search asks for a country, which its identifiers hold");
    }
    // Indices into these names count from 0, so a valid one is below the count: with three strings
    // declared, 0 to 2 pass and 3 is the first reported. Directories are counted and tested the
    // same way.
    const std::vector<std::string_view> names = v.SettingNames(SettingsLine::Kind::DatasetString);
    const std::size_t strings = names.size();
    const std::size_t directories = v.SettingNames(SettingsLine::Kind::Directory).size();
    // The passes are asked for with more strings than declared, each marked, so that a pass
    // named after one the version does not declare shows.
    std::vector<std::string> marked(names.begin(), names.end());
    // With three declared strings this adds entries 3 to 10, the first being the mark followed by
    // "undeclared3". The mark is a control character, so finding it in a file name shows that the
    // name was built from one of these entries.
    for (std::size_t i = strings; i < strings + 8; ++i)
      marked.push_back("\x01undeclared" + std::to_string(i));
    std::set<std::string> beyond;  // the passes named after an undeclared string, once each
    // The passes depend on the kind of search, so all three modes are asked; a pass that is wrong
    // in just one of them is still found.
    for (const SearchMode mode : {SearchMode::Country, SearchMode::Station, SearchMode::Box}) {
      for (const Pass& pass : v.passes(mode, marked)) {
        bool undeclared = pass.datasetString && *pass.datasetString >= strings;
        // Looks at the names themselves as well as the index, which catches a pass that used an
        // undeclared string in a file name without setting its dataset string.
        undeclared = undeclared || pass.inventory.find('\x01') != std::string::npos;
        for (const MergeFile& file : pass.files)
          undeclared = undeclared || file.input.find('\x01') != std::string::npos;
        const auto principals = std::ranges::count_if(pass.files, &MergeFile::principal);
        // The set is touched only once a problem is found, so a correct pass in one mode does not
        // hide a faulty one with the same words in a later mode. The prefix keeps this problem
        // apart from the others a pass of the same words may have.
        if (principals != 1 && beyond.insert("principal " + pass.words).second) {
          problem("its " + pass.words + " pass has " + std::to_string(principals) +
                  " principal data files, where a minimum record length counts one");
        }
        if (undeclared && beyond.insert(pass.words).second) {
          problem("its " + pass.words + " pass is named after a dataset string beyond the " +
                  std::to_string(strings) + " it declares");
        }
        // The optional is tested before it is read: a pass without a directory index has nothing
        // to check here.
        if (pass.directory && *pass.directory >= directories &&
            beyond.insert("directory " + pass.words).second) {
          problem("its " + pass.words + " pass reads a directory beyond the " +
                  std::to_string(directories) + " its settings declare");
        }
      }
    }
    for (const InventoryView& view : row.inventories) {
      // The GHCN3 copies use strings 0, 1 and 2; were only two declared, the third would be
      // reported as beyond the 2. Copies without a dataset string, such as those of GHCN1, are
      // passed over.
      if (view.copy.datasetString && *view.copy.datasetString >= strings) {
        problem("its inventory copy " + std::string(view.copy.copy) +
                " is named after a dataset string beyond the " + std::to_string(strings) +
                " it declares");
      }
      if (view.copy.directory && *view.copy.directory >= directories) {
        problem("its inventory copy " + std::string(view.copy.copy) +
                " lies in a directory beyond the " + std::to_string(directories) +
                " its settings declare");
      }
    }
    for (const MainWindowEdit& edit : row.mainWindowEdits) {
      if (edit.line > v.settings.size()) {
        problem("its edit " + std::string(edit.edit) + " shows settings line " +
                std::to_string(edit.line + 1) + ", beyond its settings file's " +
                std::to_string(v.settings.size() + 1));
      }
    }
    // A file written before an optional line was added ends before it: what follows it must be
    // optional too.
    for (std::size_t line = 1; line < v.settings.size(); ++line) {
      // Comparing neighbours is enough, since a required line anywhere after an optional one means
      // a step from optional to required somewhere between them. Entry 1 is the file's third line,
      // hence the 2 added in the text.
      if (v.settings[line - 1].optional && !v.settings[line].optional) {
        problem("its settings line " + std::to_string(line + 2) +
                " is required after an optional line");
      }
    }
  }
  return problems;
}

// Runs all the checks on the program's own table at each call, but passes on only the first text;
// once that is corrected, a further call may bring up the next.
std::optional<std::string> RegistryProblem() {
  std::vector<std::string> problems = RowProblems(Registry());
  if (problems.empty()) return std::nullopt;
  return problems.front();
}

}  // namespace varnel
