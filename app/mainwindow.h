#pragma once
// The main window: the getting-started text, the settings edits, the progress log and the menus
// that open the search windows and the documents.
#include <QMainWindow>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "core/settingsfile.h"
#include "ui/datasets.h"
#include "ui/logview.h"
#include "ui/mapwindow.h"
#include "ui/searchforms.h"
#include "ui/searchrun.h"
#include "ui/viewers.h"
#include "versions/registry.h"

class QAction;
class QLineEdit;

namespace varnel::app {

class TAboutDialog;

// The global settings: the start-up directory and, per registered version, what its settings
// file holds.
struct Settings {
  std::string VarnelPath;  // without a trailing separator
  std::vector<DatasetSettings> datasets;
};

// Appends each progress line as one line of the log.
class MemoLog : public ProgressLog {
 public:
  explicit MemoLog(ui::LogView* memo) : memo_(memo) {}
  void AddLine(std::string_view line) override;
  // Lines separated by '\n', in one go: a run's batch.
  void AddLines(const QString& lines);

 private:
  ui::LogView* memo_;
};

class TVarnelMainForm : public QMainWindow, public ui::SearchHost, public ui::MapHost {
  Q_OBJECT

 public:
  // Runs the start-up sequence in `startupDirectory`: reads the settings files there and makes
  // the inventory copies there. The searches write there, and a relative dataset directory is
  // taken from there.
  explicit TVarnelMainForm(const std::filesystem::path& startupDirectory,
                           QWidget* parent = nullptr);
  ~TVarnelMainForm() override;

  void SetAboutDialog(TAboutDialog* dialog) { aboutDialog_ = dialog; }
  const DatasetSettings& Dataset(const Version& version) const override;
  const std::string& StartupDirectory() const override { return settings_.VarnelPath; }
  const std::string& OutputDirectory() const override { return outputDirectory_; }
  bool SettingsEditedInSearchWindows(const Version& version) const override;
  void SaveSetting(const Version& version, std::size_t line, const std::string& value) override;
  ProgressLog& Log() override { return log_; }
  ui::SearchRun& Runner() override { return run_; }
  void CommitPendingEdit() override;
  bool WritesTables() const override;
  bool WritesNetcdf() const override;
  std::string CommandOf(const Version& version) const override;
  void ShowMainWindow() override;
  void SearchWindowClosed(const ui::SearchForm& closing) override;
  void SearchEnded(const Version& version, const SearchRequest& request,
                   const SearchEnvironment& env) override;
  void ShowMap(const Version& version, const MapRequest& typed) override;
  ImportTarget TargetOf(const Version& version) const override;
  void UseBox(const Version& version, const MapBox& box) override;
  void UseStation(const Version& version, const std::string& countryCode,
                  const std::string& stationCode) override;
  void UsePoint(const Version& version, const std::string& latitude,
                const std::string& longitude) override;
  void UsePolygon(const Version& version, const std::string& path) override;
  // Puts `control` into the row below the log, which the log makes room for.
  void AddBelowLog(QWidget* control);

 protected:
  // Quitting asks first while a search runs, and saves a settings edit not yet left, what the
  // search windows open hold and the window's size.
  void closeEvent(QCloseEvent* event) override;
  // The client area's size changed: the log takes what the window gives.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // The log fills the client area to its right and bottom margins, above the row below it; the
  // specified controls keep their places.
  void LayOut();
  // The size the window first has: the log shows lines of 100 characters whole.
  QSize FirstSize() const;
  void BuildMenus();
  // Reads every version's settings into the edits and makes the inventory copies.
  void LoadSettings();
  void CopySampleMenuItemClick();
  void ImportMenuItemClick();
  void DatasetsMenuItemClick();
  // Reads every version's settings again, as another part of the program wrote them.
  void ReloadSettings();
  void SettingsEditExit(std::size_t row);
  // Saves line `line` of the settings of the registered version at `version`.
  void Save(std::size_t version, std::size_t line, const std::string& value);
  // The version's open windows show its settings as they now are.
  void SettingsFollowed(std::size_t version);
  // The version's index in the registry.
  std::size_t IndexOf(const Version& version) const;
  void SearchMenuItemClick(std::size_t version, SearchMode mode);
  // The version's window of `mode`, opened as its menu item opens it unless it is open already,
  // and brought to the front; null while it runs a search, which the window then shows.
  ui::SearchForm* OpenSearchForm(std::size_t version, SearchMode mode);
  // The version's map, showing what a search window's Map button gives it (nothing from the menu).
  void MapMenuItemClick(std::size_t version, const MapRequest& typed);
  // Shows an inventory copy (start-up directory) in a text window, or a help document
  // (start-up directory, else the installed help) in the help window; says where it was looked
  // for when it is missing.
  void DocumentMenuItemClick(const std::string& file, bool help);
  ui::DocumentPlace FindHelpDocument(const QString& file) const;
  void ExitMenuItemClick();
  void OutputFolderMenuItemClick();
  // Where the searches write: remembered for the start-up directory, which it is at first.
  void LoadOutputDirectory();
  void SetOutputDirectory(const std::string& directory);
  void AboutMenuItemClick();
  void SetSearchMenusEnabled(bool enabled);

  Settings settings_;
  ui::LogView* progressMemo_ = nullptr;
  QWidget* belowLog_ = nullptr;  // the row of controls below the log
  QSize minimumClient_;          // the specified controls and the log at its specified size
  std::string outputDirectory_;
  MemoLog log_{nullptr};
  std::vector<QAction*> searchMenus_;
  // Per registered version, the window of each search mode (by its SearchMode) once it exists.
  std::vector<std::array<std::unique_ptr<ui::SearchForm>, kSearchModes>> searchForms_;
  // Per registered version, its station map once it exists, and the last search of the version
  // that went to its end, which a map opened later shows too.
  std::vector<std::unique_ptr<ui::MapWindow>> mapWindows_;
  struct FinishedSearch {
    SearchRequest request;
    SearchEnvironment env;
  };
  std::vector<std::optional<FinishedSearch>> finishedSearches_;
  // The settings edits, in tab order: the registered version and settings line each shows.
  struct SettingsEditBox {
    std::size_t version;
    std::size_t line;
    QLineEdit* box;
  };
  std::vector<SettingsEditBox> settingsEdits_;
  QAction* tablesItem_ = nullptr;  // File > Also write CSV tables
  QAction* netcdfItem_ = nullptr;  // File > Also write netCDF
  std::unique_ptr<ui::HelpWindow> helpWindow_;
  std::unique_ptr<ui::DatasetsWindow> datasetsWindow_;
  // Per registered version and directory line, the directory last said not to exist, which is
  // not said again.
  std::vector<std::map<std::size_t, std::string>> missingSaid_;         // by settings line
  std::map<std::string, std::unique_ptr<ui::TextWindow>> textWindows_;  // by inventory copy
  // After the windows, so that a run still going is stopped before they go.
  ui::SearchRun run_{[this](const QString& lines) { log_.AddLines(lines); }};
  // Per registered version, the failure of its inventory copies last logged; empty once they
  // are made again.
  std::vector<std::string> copyFailures_;
  TAboutDialog* aboutDialog_ = nullptr;
  bool tearingDown_ = false;
};

}  // namespace varnel::app
