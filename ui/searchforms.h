#pragma once
// The search windows: one class per search mode serves every dataset version, whose name
// begins every control name of its window.
#include <QPointer>
#include <QWidget>

#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/datasets/import.h"
#include "core/log.h"
#include "core/map/figure.h"
#include "core/search.h"
#include "core/settingsfile.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace varnel::ui {

class SearchForm;
class SearchRun;

// What names the controls of a settings line, after the version's name: "tavg" TavgLabel and
// TavgEdit, as the main window names the GHCN3 strings; "tavg-adj" TavgAdj...; a directory
// "prcp" PrcpDir.... And its label: its caption, or a dataset string's name in capitals and
// " string:".
QString SettingWord(const SettingsLine& line);
QString SettingCaption(const SettingsLine& line);
// What an empty edit of line `line` (from 1) of the version's settings shows in grey: for a
// string with a fallback, that it is its fallback's ("empty: as the TAVG string"); else nothing.
QString SettingPlaceholder(const Version& version, std::size_t line);

// What a search window needs of the main window.
class SearchHost {
 public:
  virtual ~SearchHost() = default;
  // The version's current settings: its dataset directory and dataset strings.
  virtual const DatasetSettings& Dataset(const Version& version) const = 0;
  // Where a relative dataset directory lies.
  virtual const std::string& StartupDirectory() const = 0;
  // Where the searches write.
  virtual const std::string& OutputDirectory() const = 0;
  // Whether the version's search windows edit its settings: no edit of the main window shows
  // them.
  virtual bool SettingsEditedInSearchWindows(const Version& version) const = 0;
  // Saves one line of the version's settings file: 0 the directory, n the version's n-th
  // settings line.
  virtual void SaveSetting(const Version& version, std::size_t line, const std::string& value) = 0;
  virtual ProgressLog& Log() = 0;
  // Where searches run, their lines going to Log()'s widget.
  virtual SearchRun& Runner() = 0;
  // Saves a settings edit of the main window typed into and not yet left, as leaving it would.
  virtual void CommitPendingEdit() = 0;
  // Whether searches also write the CSV tables, and the netCDF files.
  virtual bool WritesTables() const = 0;
  virtual bool WritesNetcdf() const = 0;
  // The version as varnel-cli names it, for the command a search's record repeats it with.
  virtual std::string CommandOf(const Version& version) const = 0;
  virtual void ShowMainWindow() = 0;
  // `closing` is closing: the Search menus serve again once no other search window is open.
  virtual void SearchWindowClosed(const SearchForm& closing) = 0;
  // A search of the window went to its end, its outputs in place: the map shows what it wrote.
  virtual void SearchEnded(const Version& version, const SearchRequest& request,
                           const SearchEnvironment& env) = 0;
  // The version's station map, opened from a search window, showing what is typed there.
  virtual void ShowMap(const Version& version, const MapRequest& typed) = 0;
  // What the import and the datasets' status take of the version.
  virtual ImportTarget TargetOf(const Version& version) const = 0;
};

// The behaviour all search windows share: what was typed shown again on showing (Clear empties
// it), the Search and Cancel buttons, the run and its Stop button, and telling the main window
// when they close.
class SearchForm : public QWidget {
  Q_OBJECT

 public:
  ~SearchForm() override;
  // Whether the window's search is running.
  bool Running() const { return running_; }
  // The version's settings changed elsewhere: settings edits shown here follow them.
  void SettingsChanged();
  // Saves a settings edit being typed in, as leaving it would.
  void CommitPendingEdit();
  // Keeps what the window's request controls hold, to show it again at the next showing, also
  // after Varnel is started again: per version and search mode, in the program's preferences.
  void RememberTexts() const;

 protected:
  // `what` ends the caption: "Search GHCN2 " + what.
  SearchForm(const Version& version, SearchMode mode, SearchHost& host, const QString& what,
             QSize client);

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // Builders for the controls; `name` is the object name, positions are in the client area.
  QLabel* AddLabel(const QString& name, const QString& text, QRect geometry);
  QLineEdit* AddEdit(const QString& name, QRect geometry);
  // The version's directory at the top of the window, and where the window edits the version's
  // settings its dataset strings below it; every control added later moves down past them.
  void AddSettings(const QString& prefix);
  // Where a control added now goes: below the settings rows.
  QRect Place(QRect geometry) const { return geometry.translated(0, shift_); }
  QPushButton* AddButton(const QString& name, const QString& text, QRect geometry);
  // The button that opens the version's station map.
  QPushButton* AddMapButton(const QString& name, QRect geometry);
  // A check box or radio button whose text stands beside it in the labels' font.
  QCheckBox* AddCheckBox(const QString& name, const QString& text, QRect geometry);
  QRadioButton* AddRadioButton(const QString& name, const QString& text, QRect geometry);
  // The row "At least [N] years with data from [YEAR] to [YEAR]" at `top`, whose texts every
  // request of the window takes, and the Clear button at its end; `name` begins its controls'
  // names.
  void AddRecordLength(const QString& name, int top);
  void SetButtons(QPushButton* search, QPushButton* cancel);
  // Tab runs through `controls` in reading order, then the record length row, then Search, then
  // Cancel, then the buttons beside them.
  void SetTabOrder(std::initializer_list<QWidget*> controls);

  // The request's controls as a new window has them.
  virtual void ResetControls() = 0;
  virtual RequestTexts ReadTexts() const = 0;
  // What the Map button shows of what is typed; raises as a request does for what does not read.
  virtual MapRequest TypedOnMap() const { return {}; }

  // The request of the texts typed, with the record length row's.
  RequestTexts AllTexts() const;
  // The environment a search of the window runs in, and a map of it reads.
  SearchEnvironment Environment() const;

  // The version's name, which begins every control name ("GHCN2").
  const QString& prefix() const { return prefix_; }
  const Version& version() const { return version_; }

 private:
  void FormShow();
  void FormClose();
  void ClearBtnClick();
  // The window as new: its request controls reset, the record length row blank.
  void ResetRequest();
  // The edits, check boxes and radio buttons of the request: not the settings.
  std::vector<QWidget*> RequestControls() const;
  QString RememberedGroup() const;
  void RestoreTexts();
  void SearchBtnClick();
  void CancelBtnClick();
  void StopBtnClick();
  void StartRun(const SearchRequest& request, SearchEnvironment env);
  // While a run goes, Stop stands in place of Cancel and nothing else of the window takes input.
  void SetRunning(bool running);
  // Says what ended a run, or its request, before its end: the log and a box as the cause asks.
  // `name`: the search whose run it ended, whose files are as they were; empty for a request
  // that never ran.
  void RunFailed(std::exception_ptr failure, const std::string& name = {});
  void MapBtnClick();

  QLineEdit* AddSettingsEdit(const QString& name, QRect geometry, std::size_t line);
  void Labelled(QAbstractButton* button, const QString& name, QRect geometry);
  void SaveSettings();  // what the window's settings edits hold, where it differs
  // Puts the version's settings into the window's settings edits, but for one typed into and
  // not yet left when `keepTyped`.
  void ShowSettings(bool keepTyped);

  const Version& version_;
  SearchMode mode_;
  SearchHost& host_;
  QString prefix_;
  // As they were when the window was shown; a window that edits its own settings (GHCN4)
  // takes them anew whenever they change.
  std::vector<std::string> datasetStrings_;
  QLineEdit* pathEdit_ = nullptr;
  std::vector<QLineEdit*> settingsEdits_;  // by settings line, where the window edits them
  std::vector<QLineEdit*> settingsTabs_;   // the same in tab order, as they stand
  std::vector<QString> shownSettings_;     // what ShowSettings put into them
  QWidget* firstControl_ = nullptr;        // of the search, after any settings edits
  QLineEdit* minYearsEdit_ = nullptr;      // the record length row
  QLineEdit* fromYearEdit_ = nullptr;
  QLineEdit* toYearEdit_ = nullptr;
  QCheckBox* trimCheckBox_ = nullptr;  // copy only the years of the row's period
  int shift_ = 0;
  QPushButton* searchBtn_ = nullptr;
  QPushButton* cancelBtn_ = nullptr;
  QPushButton* stopBtn_ = nullptr;
  QPushButton* mapBtn_ = nullptr;  // after Stop in the tab order, where a window has one
  QPushButton* clearBtn_ = nullptr;
  bool fitted_ = false;  // the window has been made as large as its controls
  bool running_ = false;
  bool tearingDown_ = false;
  std::vector<QPointer<QWidget>> heldForRun_;  // the controls the run disabled
  QPointer<QWidget> focusBeforeRun_;
};

// By country: a name and a country code.
class CountryForm : public SearchForm {
  Q_OBJECT

 public:
  CountryForm(const Version& version, SearchHost& host);

 protected:
  void ResetControls() override;
  RequestTexts ReadTexts() const override;

 private:
  QLineEdit* nameEdit_;
  QLineEdit* codeEdit_;
};

// By station: a name, a country code and a station code.
class StationForm : public SearchForm {
  Q_OBJECT

 public:
  StationForm(const Version& version, SearchHost& host);
  // Fills the codes as the user would type them: a station picked on the map. `countryCode` is
  // left out where the identifier names the country.
  void FillStation(const std::string& countryCode, const std::string& stationCode);

 protected:
  void ResetControls() override;
  RequestTexts ReadTexts() const override;

 private:
  QLineEdit* nameEdit_;
  QLineEdit* countryCodeEdit_ = nullptr;  // none where the station's identifier names its country
  QLineEdit* stationCodeEdit_;
};

// The elevation range of the box and region windows: a check box and two edits.
struct ElevationControls {
  QCheckBox* check = nullptr;
  QLineEdit* max = nullptr;
  QLineEdit* min = nullptr;
  // The edits take input only while the box is checked.
  void Follow() const;
  void Reset() const;
  void Read(RequestTexts& texts) const;
};

// By a latitude/longitude box, optionally narrowed by an elevation range.
class LatLonForm : public SearchForm {
  Q_OBJECT

 public:
  LatLonForm(const Version& version, SearchHost& host);
  // Fills the four bounds as the user would type them: a box drawn on the map.
  void FillBox(const MapBox& box);

 protected:
  void ResetControls() override;
  RequestTexts ReadTexts() const override;
  MapRequest TypedOnMap() const override;

 private:
  QLineEdit* nameEdit_;
  QCheckBox* acrossCheckBox_;
  QLineEdit* latMaxEdit_;
  QLineEdit* latMinEdit_;
  QLineEdit* lonMaxEdit_;
  QLineEdit* lonMinEdit_;
  ElevationControls elevation_;
};

// By a list of station IDs in a file: a name and the file, typed or chosen.
class ListForm : public SearchForm {
  Q_OBJECT

 public:
  ListForm(const Version& version, SearchHost& host);

 protected:
  void ResetControls() override;
  RequestTexts ReadTexts() const override;

 private:
  QLineEdit* nameEdit_;
  QLineEdit* fileEdit_;
  QPushButton* browseBtn_;
};

class NearForm : public SearchForm {
  Q_OBJECT

 public:
  NearForm(const Version& version, SearchHost& host);
  // Fills the point as the user would type it: a place double-clicked on the map.
  void FillPoint(const std::string& latitude, const std::string& longitude);

 protected:
  void ResetControls() override;
  RequestTexts ReadTexts() const override;

 private:
  void ChoiceChange();

  QLineEdit* nameEdit_;
  QLineEdit* latEdit_;
  QLineEdit* lonEdit_;
  QRadioButton* radiusRadioButton_;
  QLineEdit* radiusEdit_;
  QRadioButton* nearestRadioButton_;
  QLineEdit* nearestEdit_;
};

// In a region: an AR6 reference region chosen from the list, or the polygons of a GeoJSON file
// (of its features, those of a name), optionally within an elevation range.
class RegionForm : public SearchForm {
  Q_OBJECT

 public:
  RegionForm(const Version& version, SearchHost& host);
  // Chooses a polygon file as the user would: a polygon drawn on the map and saved.
  void FillPolygonFile(const std::string& path);

 protected:
  void ResetControls() override;
  RequestTexts ReadTexts() const override;
  MapRequest TypedOnMap() const override;

 private:
  void ChoiceChange();

  QLineEdit* nameEdit_;
  QRadioButton* ar6RadioButton_;
  QComboBox* ar6Combo_;
  QRadioButton* fileRadioButton_;
  QLineEdit* fileEdit_;
  QPushButton* browseBtn_;
  QLineEdit* featureEdit_;
  ElevationControls elevation_;
};

// The window of a search mode for a version: "GHCN2CountryForm" and so on.
std::unique_ptr<SearchForm> MakeSearchForm(SearchMode mode, const Version& version,
                                           SearchHost& host);

}  // namespace varnel::ui
