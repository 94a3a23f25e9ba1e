#pragma once
// The program's windows on today's screens: every window opens wholly on the screen that shows
// the main window, at most kScreenShare of its room, beside the main window where there is room;
// Escape closes every window but the main one, unless the window takes the key itself. Both hold
// for every window the program shows, whoever makes it.
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace varnel::ui {

// The share of a screen's room (its available geometry, without the desktop's panels) a window
// takes at most, in each direction.
inline constexpr double kScreenShare = 0.9;

// Where a window goes whose frame would be `frame` large: beside `main` (the main window's frame),
// on its right where there is room, else on its left, else at the edge of `room` on the side
// with more room, over as little of the main window as it can; always wholly inside `room`, at
// the main window's top where it can be. Without a main window (an invalid `main`), centred. A
// frame larger than the share of `room` is made smaller first, down to `minimum`.
QRect PlaceBeside(QSize frame, QSize minimum, const QRect& main, const QRect& room);

// Sizes and moves `window` so that it lies wholly in the room of its screen, at most the share of
// it: the main window, before it is first shown (and again by the keeper once it has its frame).
// A maximised window is left as it is.
void KeepOnScreen(QWidget* window);

// Watches the application's windows for the main window `main`, which owns it.
class WindowKeeper : public QObject {
 public:
  // Made once the main window has its first size and state.
  explicit WindowKeeper(QWidget* main);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Opens `window` where it belongs; a window shown again stays where it was while that is
  // wholly on the main window's screen.
  void Place(QWidget* window);

  QWidget* main_;
  bool openedMaximized_;
  bool mainFramed_ = false;  // the main window fitted to its screen with its frame
};

}  // namespace varnel::ui
