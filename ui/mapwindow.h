#pragma once
// The Station Map of a dataset version: every station of one of its inventories over the land
// and the country borders, coloured by what a researcher asks (record length, last year with
// data, elevation), to find, choose and show stations. A box or a polygon drawn on it, and single
// stations added or taken with Ctrl+click, choose stations: it counts them, saves them as a
// station list, and fills the search windows with them; Save As writes the view as a figure.
#include <QDialog>
#include <QString>
#include <QWidget>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/map/figure.h"
#include "core/map/records.h"
#include "core/map/stations.h"
#include "core/search.h"
#include "core/settingsfile.h"
#include "ui/mapcanvas.h"
#include "ui/maprender.h"

class QCheckBox;
class QComboBox;
class QCompleter;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStringListModel;
class QTimer;

namespace varnel::ui {

// What the map needs of the main window.
class MapHost {
 public:
  virtual ~MapHost() = default;
  virtual const DatasetSettings& Dataset(const Version& version) const = 0;
  // Where the settings were read: a relative dataset directory lies there.
  virtual const std::string& StartupDirectory() const = 0;
  // Where the searches write their outputs, and the map the polygons it saves for them.
  virtual const std::string& OutputDirectory() const { return StartupDirectory(); }
  // Fill the version's search windows with what the map chose, opening them where needed.
  virtual void UseBox(const Version& version, const MapBox& box) = 0;
  // `countryCode` and `stationCode` as the station window takes them; for a version whose
  // identifier names its country, `stationCode` is the identifier.
  virtual void UseStation(const Version& version, const std::string& countryCode,
                          const std::string& stationCode) = 0;
  virtual void UsePoint(const Version& version, const std::string& latitude,
                        const std::string& longitude) = 0;
  // A polygon file of the map's, for the region window.
  virtual void UsePolygon(const Version&, const std::string&) {}
};

// The files the map draws and names stations with.
struct MapFiles : MapLayerFiles {
  std::string countries;  // the version's country names; empty where it has none
  // Those installed beside the program.
  static MapFiles Installed(const Version& version);
};

// The size of a PNG: a width in pixels, the height as the view's; for a paper width, the dots
// per inch it is printed at, which the PNG says and which size its texts.
struct ImageSize {
  int width = 2400;
  int dpi = 0;  // none: a width in pixels
};

// Asks how the map is saved: as PNG at a width in pixels or a paper width and DPI, or as SVG.
class SaveMapDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SaveMapDialog(QWidget* parent);
  bool Svg() const;
  ImageSize Size() const;  // of a PNG

 private:
  void Follow();
  QRadioButton* png_;
  QRadioButton* svg_;
  QRadioButton* pixels_;
  QRadioButton* paper_;
  QSpinBox* width_;
  QDoubleSpinBox* paperWidth_;
  QComboBox* unit_;
  QSpinBox* dpi_;
  QLabel* result_;
  QPushButton* save_;
};

class MapWindow : public QWidget {
  Q_OBJECT

 public:
  MapWindow(const Version& version, MapHost& host, MapFiles files);
  ~MapWindow() override;

  // The version's settings changed: the next showing reads the inventory anew.
  void SettingsChanged();
  // Shows what a search window's Map button gives: its box or region, its elevation range. An
  // empty request (the menu's) leaves the map as it is.
  void ShowTyped(const MapRequest& typed);
  // A search of the version ended: the stations it wrote are drawn in the second colour.
  void SearchEnded(const SearchRequest& request, const SearchEnvironment& env);
  // Saves the current view: SVG for a name ending in ".svg" (the figure varnel-cli --map draws,
  // framed as the view), else PNG at `size`. False, after saying why, when it cannot be written.
  bool Save(const QString& path, ImageSize size = {});
  // Writes the stations chosen as a station list. False, after saying why, when it cannot.
  bool SaveStationList(const QString& path);
  // Colours the stations; a record length or last year reads the pass's data file the first
  // time (RecordsReady says when it has).
  void ColourBy(varnel::ColourBy by);
  bool RecordsReady() const { return !recordsRunning_; }

  MapCanvas* canvas() const { return canvas_; }
  const std::vector<MapStation>& stations() const { return stations_; }
  // Per station: the map's choice holds it (in the box or polygon within the elevation range,
  // or added by Ctrl+click, and not taken by it).
  const std::vector<std::uint8_t>& chosen() const { return chosen_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct FinishedSearch {
    std::string name;
    SearchMode mode;
    SearchEnvironment env;
  };
  // The choice beyond single stations: drawn on the map, or a region from the region window.
  struct Region {
    std::vector<Polygon> polygons;
    PolygonSet area;
    std::string label;  // "the polygon drawn on the map", "WCE (West&Central-Europe)"
    bool referenceRegion = false;
  };
  // Where the passes' files are read from, by the settings loaded (else as they are).
  SearchEnvironment Sources() const;
  void Load();           // the inventory chosen, in the settings' directory
  bool Current() const;  // what is shown was read with the settings as they are
  const Pass* Shown() const;
  void Highlight();
  void ShowStatus();
  void ShowInfo(std::optional<std::size_t> station, LonLat where);
  // The choice changed: count it again, show its bounds.
  void ChoiceChanged();
  QString ChoiceText() const;
  void BoxTyped();
  void PolygonDrawn(const Ring& corners);
  void SetRegion(std::optional<Region> region);
  void ElevationEdited();
  void FindEdited(const QString& text);
  void FindChosen(const QString& text);
  void Pick(std::optional<std::size_t> station);
  void UseBoxClick();
  void UsePolygonClick();
  void UseStationClick();
  void SaveListClick();
  void SaveClick();
  void DoubleClicked(std::optional<std::size_t> station, LonLat where);
  void ColourChosen();
  void StartRecords();
  void StopRecords();
  void PollRecords();
  void Recolour();
  void LoadFineLayers();
  QString Decimal(double value, int decimals) const;
  QString Describe(const MapStation& station) const;
  std::string CountryOf(const MapStation& station) const;
  // Where a file the map saves is first offered: in the output folder.
  QString InOutputFolder(const std::string& name) const;
  // The lines that begin a station list saved from the map: what chose its stations.
  std::vector<std::string> ListHeader() const;

  const Version& version_;
  MapHost& host_;
  MapFiles files_;
  QString prefix_;
  std::vector<Pass> passes_;  // one per inventory offered
  std::optional<DatasetSettings> loaded_;
  std::vector<MapStation> stations_;
  std::vector<std::uint8_t> written_;
  std::vector<std::uint8_t> chosen_;
  std::set<std::size_t> toggled_;  // Ctrl+clicked: chosen where the box would not, or not
  std::optional<MapBox> box_;
  std::optional<Region> region_;
  std::optional<ElevationRange> elevations_;
  MapLayers layers_;
  std::future<MapLayers> fineLayers_;
  std::map<std::string, std::string, std::less<>> countries_;
  std::string landProblem_;
  std::string loadProblem_;
  std::optional<FinishedSearch> finished_;
  std::string highlight_;  // what the status line says of the last search
  std::vector<std::size_t> found_;

  // Colouring: the records of the inventory shown, read once on a thread of their own.
  varnel::ColourBy colourBy_ = varnel::ColourBy::None;
  std::vector<StationRecords> records_;
  bool recordsRead_ = false;
  bool recordsRunning_ = false;
  std::string recordsProblem_;
  std::atomic<double> recordsProgress_{0};
  std::atomic<bool> stopRecords_{false};
  std::future<std::vector<StationRecords>> recordsFuture_;
  std::vector<double> values_;
  QTimer* poll_;

  QComboBox* inventory_;
  QLineEdit* find_;
  QStringListModel* findModel_;
  QCompleter* completer_;
  QPushButton* wholeWorld_;
  QPushButton* polygon_;
  QPushButton* useBox_;
  QPushButton* usePolygon_;
  QPushButton* useStation_;
  QPushButton* saveList_;
  QPushButton* save_;
  QComboBox* colour_;
  QLineEdit* north_;
  QLineEdit* south_;
  QLineEdit* west_;
  QLineEdit* east_;
  QCheckBox* elevationCheck_;
  QLineEdit* elevationMin_;
  QLineEdit* elevationMax_;
  MapCanvas* canvas_;
  QLabel* status_;
  QLabel* info_;
};

}  // namespace varnel::ui
