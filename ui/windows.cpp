#include "ui/windows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace varnel::ui {
namespace {

// Marks a window placed once: shown again, it stays where the user left it.
constexpr char kPlaced[] = "varnelPlaced";

// What the window system adds around the window; nothing before the window was first shown.
QMargins FrameOf(const QWidget* window) {
  const QRect frame = window->frameGeometry(), inner = window->geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

// `frame` made no larger than the share of `room` (nor smaller than `minimum`) and moved, as
// little as it takes, wholly into `room`.
QRect Fitted(QRect frame, QSize minimum, const QRect& room) {
  const QSize share(static_cast<int>(room.width() * kScreenShare),
                    static_cast<int>(room.height() * kScreenShare));
  frame.setSize(frame.size().boundedTo(share).expandedTo(minimum).boundedTo(room.size()));
  frame.moveTo(std::clamp(frame.x(), room.left(), room.right() + 1 - frame.width()),
               std::clamp(frame.y(), room.top(), room.bottom() + 1 - frame.height()));
  return frame;
}

bool Maximized(const QWidget* window) {
  return window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

// The program's own top-level windows: not its main window, menus, tool tips or the dialogs Qt
// places over the window that asks.
bool Kept(const QWidget* widget, const QWidget* main) {
  return widget->isWindow() && widget != main && !widget->parentWidget() &&
         (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog);
}

}  // namespace

QRect PlaceBeside(QSize frame, QSize minimum, const QRect& main, const QRect& room) {
  const QSize size = Fitted(QRect(room.topLeft(), frame), minimum, room).size();
  QPoint at = room.center() - QPoint(size.width() / 2, size.height() / 2);
  if (main.isValid()) {
    at.setY(main.top());
    if (main.right() + size.width() <= room.right()) {
      at.setX(main.right() + 1);
    } else if (main.left() - size.width() >= room.left()) {
      at.setX(main.left() - size.width());
    } else if (main.left() - room.left() >= room.right() - main.right()) {
      at.setX(room.left());  // over as little of the main window as it can
    } else {
      at.setX(room.right() + 1 - size.width());
    }
  }
  return Fitted(QRect(at, size), minimum, room);
}

void KeepOnScreen(QWidget* window) {
  if (Maximized(window)) return;  // the window system's to size
  const QMargins frame = FrameOf(window);
  const QRect fitted = Fitted(window->frameGeometry(), window->minimumSize().grownBy(frame),
                              window->screen()->availableGeometry());
  window->resize(fitted.size().shrunkBy(frame));
  window->move(fitted.topLeft());
}

WindowKeeper::WindowKeeper(QWidget* main)
    : QObject(main), main_(main), openedMaximized_(Maximized(main)) {
  qApp->installEventFilter(this);
}

bool WindowKeeper::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A window opened maximised first moves, then shrinks, as it is restored: its own size first.
  const bool framedNow = openedMaximized_ ? type == QEvent::Resize && event->spontaneous()
                                          : type == QEvent::Show || type == QEvent::Move;
  if (watched == main_ && !mainFramed_ && framedNow && !FrameOf(main_).isNull() &&
      !Maximized(main_)) {
    // The window system has framed the main window, which was fitted to its screen without its
    // frame: fitted again, once, with it (a window opened maximised, once it is restored).
    mainFramed_ = true;
    KeepOnScreen(main_);
    return false;
  }
  if (type == QEvent::Resize && !event->spontaneous()) {
    // Grown by the program once it was placed (its layout asking for more room as its contents
    // change): moved back, and made smaller where it can be, wholly onto its screen. A size the
    // window system gives, the user's own, is left as it is.
    auto* window = qobject_cast<QWidget*>(watched);
    if (window && window->isVisible() &&
        (window == main_ || (Kept(window, main_) && window->property(kPlaced).toBool())) &&
        !window->screen()->availableGeometry().contains(window->frameGeometry()))
      QTimer::singleShot(0, window, [window] { KeepOnScreen(window); });
    return false;
  }
  if (type != QEvent::Show && type != QEvent::KeyPress) return false;
  auto* window = qobject_cast<QWidget*>(watched);
  if (!window || !Kept(window, main_)) return false;
  if (type == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
  }
  // The window itself comes first: it takes its size as it is shown, and a window that gives
  // Escape a meaning of its own (a search window stops its run, a dialog cancels) keeps it. A key
  // gets here once it has come through the window's controls, none of which took it.
  static_cast<QObject*>(window)->event(event);
  if (type == QEvent::Show) {
    if (!event->spontaneous()) Place(window);  // not when merely restored from the task bar
  } else if (!event->isAccepted()) {
    window->close();
  }
  return true;
}

void WindowKeeper::Place(QWidget* window) {
  QScreen* screen = main_->screen();
  const QRect room = screen->availableGeometry();
  const bool placed = window->property(kPlaced).toBool();
  if (placed && room.contains(window->frameGeometry())) return;
  // Before its first showing a window has no frame yet: it will have the main window's.
  const QMargins frame = FrameOf(placed ? window : main_);
  const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
  // A dialog of its own (About) is centred on the screen; other windows go beside the main one.
  const bool dialog = window->windowType() == Qt::Dialog;
  const QRect where =
      PlaceBeside(window->size().grownBy(frame), minimum.grownBy(frame),
                  dialog || !main_->isVisible() ? QRect() : main_->frameGeometry(), room);
  window->setScreen(screen);
  // The window's own rectangle, inside the frame to come: a window system that frames the window
  // only once it is shown (X11) takes a position given for the frame as the window's.
  window->setGeometry(where.marginsRemoved(frame));
  window->setProperty(kPlaced, true);
}

}  // namespace varnel::ui
