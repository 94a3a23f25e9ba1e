#pragma once
// The Station Map of a dataset version: every station of one of its inventories over the land,
// to find, pick and show stations. A box drawn on it, a station picked and a point double-clicked
// fill the search windows.
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "core/map/figure.h"
#include "core/search.h"
#include "core/settingsfile.h"

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QStringListModel;

namespace varnel::ui {

// What the map needs of the main window.
class MapHost {
 public:
  virtual ~MapHost() = default;
  virtual const DatasetSettings& Dataset(const Version& version) const = 0;
  // Where the settings were read: a relative dataset directory lies there.
  virtual const std::string& StartupDirectory() const = 0;
  // Fill the version's search windows with what the map chose, opening them where needed.
  virtual void UseBox(const Version& version, const MapBox& box) = 0;
  // `countryCode` and `stationCode` as the station window takes them; for a version whose
  // identifier names its country, `stationCode` is the identifier.
  virtual void UseStation(const Version& version, const std::string& countryCode,
                          const std::string& stationCode) = 0;
  virtual void UsePoint(const Version& version, const std::string& latitude,
                        const std::string& longitude) = 0;
};

// What is drawn: the view, the stations and the land, what is picked. The screen and the saved
// images draw the same scene.
struct MapScene {
  const std::vector<MapStation>* stations = nullptr;
  const std::vector<std::uint8_t>* written = nullptr;  // per station: the last search wrote it
  const QPainterPath* land = nullptr;  // in degrees: x the longitude, y minus the latitude
  double centerLon = 0, centerLat = 0;
  double scale = 1;  // pixels a degree
  std::optional<std::size_t> picked;
  // The box as drawn, between two corners in the view's longitudes, and its count.
  std::optional<std::pair<LonLat, LonLat>> box;
  std::size_t boxCount = 0;

  Projection ProjectionFor(QSizeF size) const {
    return {centerLon - size.width() / 2 / scale, centerLat + size.height() / 2 / scale, scale};
  }
};

// Draws the scene over `size` pixels; `vector` draws each station as a shape of its own (for an
// SVG), else as points, which are quick to draw by the thousand.
void PaintMap(QPainter& painter, const MapScene& scene, QSizeF size, bool vector);

// The part of the window the map is drawn in, and what the mouse does there.
class MapCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit MapCanvas(QWidget* parent);
  MapScene& scene() { return scene_; }
  const MapScene& scene() const { return scene_; }
  // The whole world, as large as it fits.
  void WholeWorld();
  void CenterOn(double lon, double lat, double minScale);
  // The station drawn within a few pixels of `pos`, the nearest.
  std::optional<std::size_t> StationAt(QPointF pos) const;
  // Where a pixel lies, in the view's longitudes (past 180 where the view is).
  LonLat At(QPointF pos) const;
  // The pixel of a longitude and latitude, in the copy of the world nearest the view's centre.
  QPointF PixelOf(double lon, double lat) const;
  // The scene changed: draw it anew.
  void Changed();

 signals:
  void Hovered(std::optional<std::size_t> station, LonLat where);
  void BoxDrawn();  // while it is drawn, at every move, and when it is cleared
  void Picked();    // a click picked a station or none
  void DoubleClicked(std::optional<std::size_t> station, LonLat where);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  enum class Drag { None, Pending, Box, Pan };
  void Pan(QPointF by);
  void Fit();  // the whole world, without repainting
  double MinScale() const;

  MapScene scene_;
  bool fitted_ = false;  // the view has been fitted to the window once
  bool space_ = false;   // Space held: the left button pans
  Drag drag_ = Drag::None;
  QPointF pressed_, last_;
};

class MapWindow : public QWidget {
  Q_OBJECT

 public:
  // `landPath`: the land outlines; a file that cannot be read leaves the map without land.
  MapWindow(const Version& version, MapHost& host, const std::string& landPath);
  ~MapWindow() override;

  // The version's settings changed: the next showing reads the inventory anew.
  void SettingsChanged();
  // Shows what a search window's Map button gives: its box or region, its elevation range. An
  // empty request (the menu's) leaves the map as it is.
  void ShowTyped(const MapRequest& typed);
  // A search of the version ended: the stations it wrote are drawn in the second colour.
  void SearchEnded(const SearchRequest& request, const SearchEnvironment& env);
  // Saves the current view with its legend: PNG, or SVG for a name ending in ".svg". False,
  // after saying why, when it cannot be written.
  bool Save(const QString& path);

  MapCanvas* canvas() const { return canvas_; }
  const std::vector<MapStation>& stations() const { return stations_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct FinishedSearch {
    std::string name;
    SearchMode mode;
    SearchEnvironment env;
  };
  void Load();           // the inventory chosen, in the settings' directory
  bool Current() const;  // what is shown was read with the settings as they are
  void Highlight();
  void ShowStatus();
  void ShowInfo(std::optional<std::size_t> station, LonLat where);
  void BoxChanged();
  QString BoxText() const;  // the box's bounds and count
  void FindEdited(const QString& text);
  void FindChosen(const QString& text);
  void Pick(std::optional<std::size_t> station);
  void UseBoxClick();
  void UseStationClick();
  void SaveClick();
  void DoubleClicked(std::optional<std::size_t> station, LonLat where);
  QString Decimal(double value, int decimals) const;
  QString Describe(const MapStation& station) const;
  // The legend of a saved image, below the map.
  void PaintLegend(QPainter& painter, QRectF area) const;

  const Version& version_;
  MapHost& host_;
  QString prefix_;
  std::vector<Pass> passes_;  // one per inventory offered
  std::optional<DatasetSettings> loaded_;
  std::vector<MapStation> stations_;
  std::vector<std::uint8_t> written_;
  QPainterPath landPath_;
  std::string landProblem_;
  std::string loadProblem_;
  std::optional<FinishedSearch> finished_;
  std::string highlight_;  // what the status line says of the last search
  std::optional<MapBox> box_;
  std::vector<std::size_t> found_;

  QComboBox* inventory_;
  QLineEdit* find_;
  QStringListModel* findModel_;
  QCompleter* completer_;
  QPushButton* wholeWorld_;
  QPushButton* useBox_;
  QPushButton* useStation_;
  QPushButton* save_;
  MapCanvas* canvas_;
  QLabel* status_;
  QLabel* info_;
};

}  // namespace varnel::ui
