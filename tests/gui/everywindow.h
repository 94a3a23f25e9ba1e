#pragma once
// Every window of the program, as a user reaches it: through the main window's menus. A window
// added later is reached, and so tested, without a word here.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <functional>
#include <vector>

#include "app/mainwindow.h"
#include "ui/toolkit.h"

namespace varnel::testing {

// The items of `actions` and of their submenus that do something when chosen, in menu order:
// not Exit, nor the items that are ticked.
inline void MenuItems(const QList<QAction*>& actions, std::vector<QAction*>& items) {
  for (QAction* action : actions) {
    if (action->menu()) {
      MenuItems(action->menu()->actions(), items);
    } else if (!action->isSeparator() && !action->isCheckable() &&
               action->objectName() != "ExitMenuItem") {
      items.push_back(action);
    }
  }
}

// Chooses each item of the main window's menus in turn and calls `look` with every window that
// shows then (the main window included) and with a dialog that waits for an answer while it
// waits; closes the windows it opened (or `look` left open) before the next item. Message boxes
// are answered as GuiTest answers them, and a folder or file asked for is not chosen.
inline void ForEveryWindow(app::TVarnelMainForm& main,
                           const std::function<void(QWidget* window, QAction* item)>& look) {
  std::vector<QAction*> items;
  MenuItems(main.menuBar()->actions(), items);
  for (QAction* item : items) {
    ui::FileDialog::SetNextAnswer(QString());
    QTimer::singleShot(0, [&look, item] {
      if (QWidget* dialog = QApplication::activeModalWidget()) {
        look(dialog, item);
        dialog->close();
      }
    });
    item->trigger();
    QApplication::processEvents();
    for (QWidget* window : QApplication::topLevelWidgets()) {
      const Qt::WindowType type = window->windowType();
      if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog)) look(window, item);
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window != &main && window->isVisible()) window->close();
    }
    ui::FileDialog::Reset();
  }
}

}  // namespace varnel::testing
