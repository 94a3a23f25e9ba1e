// The windows on the screens of today: every text whole in its box, every window wholly on the
// main window's screen, the log growing with the main window. CTest runs these on a desktop's
// screen, on a small one (1366 x 768) and on a large one at scale 2 (3840 x 2160).
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextEdit>

#include <set>
#include <string>
#include <vector>

#include "app/aboutdialog.h"
#include "app/mainwindow.h"
#include "everywindow.h"
#include "gui_test.h"
#include "ui/datasets.h"
#include "ui/windows.h"

namespace varnel::app {
namespace {

using testing::Child;

class ScreensTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Settings naming the sample, so that every inventory copy is there to be shown.
    testing::WriteSampleSettings(dir());
  }
  QRect Room(const QWidget& main) const { return main.screen()->availableGeometry(); }
};

std::string Describe(const QWidget* w) {
  return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
}

std::string Size(QSize s) {
  return std::to_string(s.width()) + " x " + std::to_string(s.height());
}

std::string Place(const QRect& r) {
  return std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + Size(r.size());
}

// Inside a view that scrolls its contents (a text, the help, the log): placed by the view.
bool Scrolled(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()))
      if (area->viewport() == p) return true;
  }
  return false;
}

// What of `window` is cut or covered: a text larger than its box, a control beyond the window
// or over another of its row of controls placed by hand.
std::vector<std::string> Unfitting(QWidget* window) {
  std::vector<std::string> problems;
  const auto say = [&](const QWidget* w, const std::string& what) {
    problems.push_back(Describe(window) + ": " + Describe(w) + " " + what);
  };
  const QList<QWidget*> all = window->findChildren<QWidget*>();
  for (QWidget* w : all) {
    if (!w->isVisibleTo(window) || Scrolled(w, window) || qobject_cast<QFocusFrame*>(w)) continue;
    const QRect placed(w->mapTo(window, QPoint(0, 0)), w->size());
    if (!window->rect().contains(placed)) say(w, "lies beyond the window");
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
      const QSize needed = label->wordWrap()
                               ? QSize(label->width(), label->heightForWidth(label->width()))
                               : label->sizeHint();
      if (needed.width() > w->width() || needed.height() > w->height())
        say(w, "needs " + Size(needed) + " for its text, has " + Size(w->size()));
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      const QSize needed = w->sizeHint();
      if (needed.width() > w->width() || needed.height() > w->height())
        say(w, "needs " + Size(needed) + " for its text, has " + Size(w->size()));
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      // Where the style draws the text.
      QStyleOptionButton option;
      option.initFrom(button);
      const QRect room = w->style()->subElementRect(QStyle::SE_PushButtonContents, &option, w);
      const QSize needed(w->fontMetrics().horizontalAdvance(button->text().remove('&')),
                         w->fontMetrics().height());
      if (needed.width() > room.width() || needed.height() > room.height())
        say(w, "needs " + Size(needed) + " for its text, has " + Size(room.size()));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.editable = combo->isEditable();
      option.currentText = combo->currentText();
      const QRect room =
          w->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, w);
      const int needed = w->fontMetrics().horizontalAdvance(combo->currentText());
      if (needed > room.width())
        say(w, "needs " + std::to_string(needed) + " across for its text, has " +
                   std::to_string(room.width()));
    } else if (auto* text = qobject_cast<QTextEdit*>(w);
               text && text->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
               text->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
      // A text shown whole, without scroll bars: the welcome text.
      const QSize needed = text->document()->size().toSize();
      if (needed.width() > text->viewport()->width() ||
          needed.height() > text->viewport()->height())
        say(w, "needs " + Size(needed) + " for its text, has " + Size(text->viewport()->size()));
    }
  }
  // Controls placed by hand, where no layout keeps them apart.
  for (QWidget* parent : all + QList<QWidget*>{window}) {
    if (parent->layout() || !parent->isVisibleTo(window) || Scrolled(parent, window) ||
        qobject_cast<QAbstractScrollArea*>(parent))
      continue;
    std::vector<QWidget*> controls;
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisibleTo(window) && !w->isWindow() && !qobject_cast<QFocusFrame*>(w))
        controls.push_back(w);
    for (std::size_t i = 0; i < controls.size(); ++i)
      for (std::size_t j = i + 1; j < controls.size(); ++j)
        if (controls[i]->geometry().intersects(controls[j]->geometry()))
          say(controls[i], "lies over " + Describe(controls[j]));
  }
  return problems;
}

// Every label, check box, radio button and button of every window, and the welcome text, holds
// its text whole, with the fonts the package depends on; no control covers another or lies
// beyond its window.
TEST_F(ScreensTest, EveryTextFitsItsBoxAndNoControlCoversAnother) {
  ASSERT_TRUE(testing::SerifFacePresent());
  TVarnelMainForm main(dir());
  TAboutDialog about;
  main.SetAboutDialog(&about);
  main.show();
  std::set<QString> looked;
  testing::ForEveryWindow(main, [&](QWidget* window, QAction* item) {
    SCOPED_TRACE(item->objectName().toStdString());
    looked.insert(window->objectName());
    EXPECT_EQ(Unfitting(window), std::vector<std::string>{});
  });
  // The windows of every kind were there to be looked at.
  for (const char* name : {"VarnelMainForm", "GHCN1CountryForm", "GHCN4NearForm", "GHCN2MapForm",
                           "HelpWindow", "TextWindow", "AboutDialog"})
    EXPECT_TRUE(looked.contains(name)) << name;
}

// Each window opens wholly inside the room the screen of the main window leaves (the desktop's
// panels aside), at most 90% of it, beside the main window where there is room for it there.
TEST_F(ScreensTest, EveryWindowOpensWhollyOnTheMainWindowsScreen) {
  TVarnelMainForm main(dir());
  TAboutDialog about;
  main.SetAboutDialog(&about);
  main.show();
  const QRect room = Room(main);
  const QSize share(static_cast<int>(room.width() * ui::kScreenShare),
                    static_cast<int>(room.height() * ui::kScreenShare));
  const QRect beside = main.frameGeometry();
  int windows = 0;
  testing::ForEveryWindow(main, [&](QWidget* window, QAction* item) {
    SCOPED_TRACE(item->objectName().toStdString() + " opens " + Describe(window));
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(room.contains(frame)) << Place(frame) << " in " << Place(room);
    EXPECT_LE(frame.width(), share.width());
    EXPECT_LE(frame.height(), share.height());
    // Nor can its layout make it larger than that.
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint()) +
                        (frame.size() - window->size());
    EXPECT_LE(least.width(), share.width());
    EXPECT_LE(least.height(), share.height());
    if (window == &main) return;
    ++windows;
    if (qobject_cast<QDialog*>(window)) {
      EXPECT_LE((frame.center() - room.center()).manhattanLength(), 2);  // centred
    } else if (beside.right() + frame.width() <= room.right() ||
               beside.left() - frame.width() >= room.left()) {
      EXPECT_FALSE(frame.intersects(beside))
          << Place(frame) << " over the main window " << Place(beside);
      EXPECT_EQ(frame.top(), std::min(beside.top(), room.bottom() + 1 - frame.height()));
    }
  });
  EXPECT_GT(windows, 20);
}

// A window the program makes larger once it is open (as a layout does when its contents grow)
// is brought back wholly onto the screen, as small as its controls allow.
TEST_F(ScreensTest, AWindowGrownOnceOpenIsBroughtBackOntoTheScreen) {
  TVarnelMainForm main(dir());
  main.show();
  const QRect room = Room(main);
  for (const char* item : {"GHCN4MapMenuItem", "GHCN2CountryMenuItem", "VarnelHelpMenuItem"}) {
    SCOPED_TRACE(item);
    Child<QAction>(&main, item)->trigger();
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &main && w->isVisible() && w->windowType() == Qt::Window) window = w;
    ASSERT_NE(window, nullptr);
    window->resize(room.size() + QSize(200, 200));
    QApplication::processEvents();
    EXPECT_TRUE(room.contains(window->frameGeometry())) << Place(window->frameGeometry());
    window->close();
  }
}

// GHCN2's nineteen files and GHCN4's archive in one import: the progress of each, and Cancel,
// on the screen; the bar of the download being read is scrolled to.
TEST_F(ScreensTest, TheImportOfManyDownloadsKeepsCancelOnTheScreen) {
  TVarnelMainForm main(dir());
  main.show();
  QStringList files;
  for (int i = 0; i < 19; ++i)
    files << QStringLiteral("/downloads/v2.file%1.gz").arg(i);
  files << QStringLiteral("/downloads/ghcnm.tavg.latest.qcu.tar.gz");
  ui::ImportDialog dialog(files, &main);
  dialog.show();
  QApplication::processEvents();
  const QRect room = Room(main);
  EXPECT_TRUE(room.contains(dialog.frameGeometry()))
      << Place(dialog.frameGeometry()) << " in " << Place(room);
  const auto* cancel = Child<QPushButton>(&dialog, "ImportCancelBtn");
  EXPECT_TRUE(dialog.rect().contains(QRect(cancel->mapTo(&dialog, QPoint(0, 0)), cancel->size())));
  const auto* area = Child<QAbstractScrollArea>(&dialog, "ImportFilesArea");
  const auto seen = [area](const char* name) {
    const auto* bar = Child<QProgressBar>(area, name);
    return area->viewport()->rect().contains(
        QRect(bar->mapTo(area->viewport(), QPoint(0, 0)), bar->size()));
  };
  EXPECT_TRUE(seen("ImportProgressBar0"));
  dialog.Progress(19, 1, 2);
  EXPECT_TRUE(seen("ImportProgressBar19"));
  dialog.Finish();
}

// A window moved off the screen, or left on another, opens on the main window's screen again;
// one the user moved elsewhere on it stays where it was put.
TEST_F(ScreensTest, AWindowShownAgainStaysWhereItWasPutOnTheScreen) {
  TVarnelMainForm main(dir());
  main.show();
  Child<QAction>(&main, "GHCN2CountryMenuItem")->trigger();
  ui::SearchForm* form = testing::FormOf("GHCN2CountryMenuItem");
  const QRect room = Room(main);
  form->close();
  form->move(room.topLeft() + QPoint(10, 20));
  Child<QAction>(&main, "GHCN2CountryMenuItem")->trigger();
  EXPECT_EQ(form->pos(), room.topLeft() + QPoint(10, 20));
  form->close();
  form->move(room.bottomRight());
  Child<QAction>(&main, "GHCN2CountryMenuItem")->trigger();
  EXPECT_TRUE(room.contains(form->frameGeometry())) << Place(form->frameGeometry());
  form->close();
}

// At its first size the log shows the longest lines a run writes whole; it fills the window as the
// window grows, to the right and down, above the row of buttons below it, while the specified
// controls keep their places; the window's size is kept for the next start.
TEST_F(ScreensTest, TheLogGrowsWithTheMainWindowWhoseSizeIsKept) {
  auto main = std::make_unique<TVarnelMainForm>(dir());
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  auto* log = Child<ui::LogView>(main.get(), "ProgressMemo");
  const QString hundred =
      QStringLiteral("2271 stations written to 19 files in /home/researcher/projects/ghcn-m/") +
      QStringLiteral("2026-05-canada-tmax-subset-v12");
  ASSERT_EQ(hundred.size(), 100);
  log->AppendLines(hundred);
  log->viewport()->grab();  // laid out as painted
  EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0) << "the line is cut";
  EXPECT_LE(main->frameGeometry().width(), Room(*main).width());

  QWidget* client = main->centralWidget();
  const QRect welcome = Child<QWidget>(main.get(), "GettingStartedMemo")->geometry();
  const QRect tmin = Child<QWidget>(main.get(), "GHCN3TminEdit")->geometry();
  const QSize larger = client->size() + QSize(300, 200);
  main->resize(main->size() + QSize(300, 200));
  ASSERT_EQ(client->size(), larger);
  // The row below the log holds the Datasets... button from the start.
  auto* button = Child<QPushButton>(main.get(), "DatasetsBtn");
  const int row = button->height() + 6;
  EXPECT_EQ(log->geometry(),
            QRect(264, 352, larger.width() - 264 - 18, larger.height() - 352 - 19 - row));
  EXPECT_EQ(Child<QWidget>(main.get(), "GettingStartedMemo")->geometry(), welcome);
  EXPECT_EQ(Child<QWidget>(main.get(), "GHCN3TminEdit")->geometry(), tmin);

  // The button below the log: the log makes room for it, the button stands at its left.
  EXPECT_EQ(button->mapTo(client, QPoint(0, 0)).x(), 264);
  EXPECT_EQ(button->mapTo(client, QPoint(0, 0)).y(), log->geometry().bottom() + 1 + 6);
  EXPECT_EQ(button->mapTo(client, QPoint(0, button->height())).y(), larger.height() - 19);
  EXPECT_GE(client->minimumHeight(), 557 + button->height());

  // Kept, as far as the screen takes it.
  const QSize kept = main->size();
  EXPECT_TRUE(main->close());
  main = std::make_unique<TVarnelMainForm>(dir());
  const QRect room = Room(*main);
  EXPECT_EQ(main->size(),
            kept.boundedTo(QSize(static_cast<int>(room.width() * ui::kScreenShare),
                                 static_cast<int>(room.height() * ui::kScreenShare))));
}

// A main window left maximised opens maximised at the next start, and restored it takes the
// size it had before it was maximised.
TEST_F(ScreensTest, TheMainWindowLeftMaximisedOpensMaximised) {
  auto main = std::make_unique<TVarnelMainForm>(dir());
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  const QSize normal = main->size() + QSize(20, 10);
  main->resize(normal);
  main->showMaximized();
  QApplication::processEvents();
  ASSERT_TRUE(main->isMaximized());
  EXPECT_TRUE(main->close());

  main = std::make_unique<TVarnelMainForm>(dir());
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  EXPECT_TRUE(main->isMaximized());
  EXPECT_EQ(main->frameGeometry(), Room(*main));
  main->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(main->size(), normal);
  EXPECT_TRUE(main->close());

  // Left in its normal state, it opens so.
  main = std::make_unique<TVarnelMainForm>(dir());
  main->show();
  EXPECT_FALSE(main->isMaximized());
  EXPECT_EQ(main->size(), normal);
}

}  // namespace
}  // namespace varnel::app
