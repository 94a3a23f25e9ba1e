#pragma once
// The part of the station map window the map is drawn in, and what the mouse and keys do there:
// zoom and pan, point at and pick stations, draw and adjust a box, draw a polygon, and add or
// take single stations with Ctrl+click.
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <optional>
#include <vector>

#include "ui/maprender.h"

namespace varnel::ui {

class MapCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit MapCanvas(QWidget* parent);
  MapScene& scene() { return scene_; }
  const MapScene& scene() const { return scene_; }
  // The whole world, as large as it fits.
  void WholeWorld();
  void CenterOn(double lon, double lat, double minScale);
  // The view on a part of the globe (west to east in any turn), with a little room around it.
  void Show(const Bounds& bounds);
  // The station drawn within a few pixels of `pos`, the nearest.
  std::optional<std::size_t> StationAt(QPointF pos) const;
  // Where a pixel lies, in the view's longitudes (past 180 where the view is).
  LonLat At(QPointF pos) const;
  // The pixel of a longitude and latitude, in the copy of the world nearest the view's centre.
  QPointF PixelOf(double lon, double lat) const;
  // What goes over the map changed (the choice, the pick): draw it anew.
  void Changed();
  // What the map and its stations show changed (stations, colours, the written ones, layers).
  void BaseChanged();
  // Clicks draw a polygon's corners until a double-click closes it (PolygonDrawn) or Escape
  // takes it back (DrawingEnded either way).
  void StartPolygon();
  bool Drawing() const { return drawing_; }

 signals:
  void Hovered(std::optional<std::size_t> station, LonLat where);
  void BoxDrawn();  // while it is drawn, moved or resized, at every move, and when it is cleared
  void PolygonDrawn(const Ring& corners);  // in the view's longitudes
  void DrawingEnded();
  void Picked();                      // a click picked a station or none
  void Toggled(std::size_t station);  // Ctrl+click on a station
  void ChoiceCleared();               // Escape took back what was chosen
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
  enum class Drag { None, Pending, Box, Move, Resize, Pan };
  void Pan(QPointF by);
  void Fit();  // the whole world, without repainting
  double MinScale() const;
  // The box's handle within reach of `pos` (see BoxHandles), or none.
  std::optional<std::size_t> HandleAt(QPointF pos) const;
  bool InBox(QPointF pos) const;
  void AddCorner(QPointF pos);
  void EndPolygon(bool close);
  void SetCursorFor(QPointF pos, Qt::KeyboardModifiers modifiers);

  MapScene scene_;
  bool fitted_ = false;  // the view has been fitted to the window once
  bool space_ = false;   // Space held: the left button pans
  bool drawing_ = false;
  Drag drag_ = Drag::None;
  std::size_t handle_ = 0;                // of a Resize
  bool pressedInBox_ = false;             // a Pending press inside the box moves it when dragged
  std::pair<LonLat, LonLat> boxAtPress_;  // its corners, west-south and east-north
  QPointF pressed_, last_;
  // The map and stations as last drawn, and what they showed; the frame composed over them.
  struct BaseKey {
    double lon = 0, lat = 0, scale = 0, ratio = 0;
    QSize size;
    long revision = -1;
    bool fine = false;
    bool operator==(const BaseKey&) const = default;
  };
  QImage base_, frame_;
  BaseKey baseKey_;
  MapCounts baseCounts_;
  long revision_ = 0;
};

}  // namespace varnel::ui
