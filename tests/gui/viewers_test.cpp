// The help and the inventories in the program's own windows: every document of the menus opens,
// links and history work, find goes round, and a missing document says where it was looked for.
#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBrowser>

#include <algorithm>
#include <filesystem>

#include "app/mainwindow.h"
#include "gui_test.h"
#include "support/fixtures.h"
#include "ui/viewers.h"

namespace varnel::ui {
namespace {

namespace fs = std::filesystem;
using app::TVarnelMainForm;
using testing::Child;
using testing::JoinLines;
using testing::WriteBytes;

// Takes the desktop's "open" requests of one URL scheme instead of a browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // The slot is registered by its name as a string, so Take must remain a slot under that name; a
  // rename would still compile but catch nothing.
  explicit UrlCatcher(const char* scheme) : scheme_(scheme) {
    QDesktopServices::setUrlHandler(scheme_, this, "Take");
  }
  // The registration holds for the whole process, so it ends with the object and later requests go
  // their usual way.
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }
  QList<QUrl> urls;

 public slots:
  void Take(const QUrl& url) { urls << url; }

 private:
  QString scheme_;
};

// Finds the first top-level widget with this object name, hidden ones included. An empty title
// matches any window; null means there is none.
QWidget* TopLevel(const QString& name, const QString& title = {}) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && (title.isEmpty() || w->windowTitle() == title)) return w;
  return nullptr;
}

// Runs the real main form over the test's own directory, which serves as its start-up directory.
// Tests choose menu items and then look up the windows that appear by object name.
class ViewerTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The settings must be in place before the form is built over the same directory; the check at
    // the end makes sure that starting up showed no box.
    testing::WriteSampleSettings(dir());
    main_ = std::make_unique<TVarnelMainForm>(dir());
    main_->show();
    ASSERT_TRUE(BoxTexts().empty());
  }
  void TearDown() override {
    // The form goes before the base class tears down, as it was built on the directory that the
    // base provides.
    main_.reset();
    GuiTest::TearDown();
  }

  void Choose(const char* item) { Child<QAction>(main_.get(), item)->trigger(); }
  // Looks the window up anew at each call and gives null until a help document has been opened.
  QTextBrowser* Help() {
    QWidget* window = TopLevel("HelpWindow");
    return window ? Child<QTextBrowser>(window, "HelpBrowser") : nullptr;
  }
  // The help folder beside the program, where the build puts the documents.
  static fs::path HelpFolder() {
    // A program in /opt/bin gives /opt/share/varnel/help. The ".." is removed in the text alone,
    // because the tests compare this path with the browser's source as text.
    return (fs::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" /
            "varnel" / "help")
        .lexically_normal();
  }

  std::unique_ptr<TVarnelMainForm> main_;
};

TEST_F(ViewerTest, EveryHelpDocumentOpensInTheHelpWindow) {
  struct Case {
    const char* item;
    const char* file;
  };
  // Built from the registered versions and their menu rows, so a version added to those tables is
  // tested without a change here. The two documents that belong to no version follow by hand.
  std::vector<Case> cases;
  for (const RegisteredVersion* row : testing::RegisteredVersions())
    for (const testing::VersionMenus* menus :
         testing::RowsFor(testing::kVersionMenus, row->version.name))
      cases.push_back({menus->help.item, menus->help.file});
  cases.push_back({"VarnelHelpMenuItem", "Varnel.html"});
  cases.push_back({"HistoryHelpMenuItem", "VarnelVersions.html"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Choose(c.item);
    QTextBrowser* help = Help();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->window()->isVisible());
    EXPECT_EQ(help->source(),
              QUrl::fromLocalFile(QString::fromStdString((HelpFolder() / c.file).string())));
    EXPECT_FALSE(help->document()->isEmpty());
    EXPECT_EQ(help->window()->windowTitle(), help->documentTitle());
  }
  // Counted after every document was opened, over hidden windows as well, so a second help window
  // cannot go unnoticed.
  EXPECT_EQ(std::ranges::count_if(QApplication::topLevelWidgets(),
                                  [](QWidget* w) { return w->objectName() == "HelpWindow"; }),
            1);  // one, reused
  EXPECT_TRUE(BoxTexts().empty());

  // A document in the start-up directory comes first.
  WriteBytes(dir() / "GHCN2.html", "<title>Own</title><p>mine</p>");
  // The window is already open by now; the file written a moment ago still wins, so the search for
  // a document happens at each choice.
  Choose("GHCN2HelpMenuItem");
  EXPECT_EQ(Help()->source(),
            QUrl::fromLocalFile(QString::fromStdString((dir() / "GHCN2.html").string())));
  EXPECT_EQ(Help()->window()->windowTitle(), "Own");
}

TEST_F(ViewerTest, HelpLinksAnchorsHistoryAndTheBrowser) {
  // Varnel.html beside the program links GHCN4.html#examples, "#messages" and the web.
  Choose("VarnelHelpMenuItem");
  QTextBrowser* help = Help();
  QWidget* window = help->window();
  auto* back = Child<QPushButton>(window, "HelpBackBtn");
  auto* forward = Child<QPushButton>(window, "HelpForwardBtn");
  EXPECT_FALSE(back->isEnabled());

  // Emitting the signal stands in for a click on the link, so the test needs no position of the
  // link on the screen.
  emit help->anchorClicked(QUrl("#messages"));
  // Lets pending layout and scrolling finish before the scroll bar is read.
  QApplication::processEvents();
  EXPECT_GT(help->verticalScrollBar()->value(), 0);
  emit help->anchorClicked(QUrl("GHCN4.html#examples"));
  EXPECT_TRUE(help->source().toLocalFile().endsWith("/GHCN4.html"));
  EXPECT_EQ(help->source().fragment(), "examples");
  EXPECT_TRUE(back->isEnabled());
  QTest::mouseClick(back, Qt::LeftButton);
  // Only the file is compared, so a fragment such as "#messages" in the history entry makes no
  // difference.
  EXPECT_TRUE(help->source().toLocalFile().endsWith("/Varnel.html"));
  EXPECT_TRUE(forward->isEnabled());
  QTest::mouseClick(forward, Qt::LeftButton);
  EXPECT_TRUE(help->source().toLocalFile().endsWith("/GHCN4.html"));

  // The web and the document itself go to the desktop's browser.
  UrlCatcher web("https"), files("file");
  emit help->anchorClicked(QUrl("https://www.ncei.noaa.gov/pub/data/ghcn/v4/"));
  EXPECT_EQ(web.urls, QList<QUrl>{QUrl("https://www.ncei.noaa.gov/pub/data/ghcn/v4/")});
  QTest::mouseClick(Child<QPushButton>(window, "HelpOpenInBrowserBtn"), Qt::LeftButton);
  ASSERT_EQ(files.urls.size(), 1);
  // Local paths are compared because the source may carry a fragment that the opened URL need not
  // have.
  EXPECT_EQ(files.urls[0].toLocalFile(), help->source().toLocalFile());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ViewerTest, ALinkedDocumentIsLookedForWhereTheHelpMenuLooks) {
  // In the start-up directory, beside no other document: GHCN1.html comes from the help folder.
  WriteBytes(dir() / "Varnel.html",
             "<a href=\"GHCN1.html\">one</a> <a href=\"Gone.html#x\">gone</a>");
  Choose("VarnelHelpMenuItem");
  QTextBrowser* help = Help();
  // Resolved against the folder of the current document alone, this link would point into the
  // start-up directory, where no such file was written.
  emit help->anchorClicked(QUrl("GHCN1.html"));
  EXPECT_EQ(help->source().toLocalFile().toStdString(), (HelpFolder() / "GHCN1.html").string());
  EXPECT_TRUE(BoxTexts().empty());

  // Goes back to Varnel.html first, so that the failed link below has a known document to stay on.
  QTest::mouseClick(Child<QPushButton>(help->window(), "HelpBackBtn"), Qt::LeftButton);
  emit help->anchorClicked(QUrl("Gone.html#x"));
  // The message names the document without its "#x" and lists both places in search order, the
  // start-up directory first.
  EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromStdString(
                            "The document \"Gone.html\" cannot be shown: there is neither \"" +
                            (dir() / "Gone.html").string() + "\" nor \"" +
                            (HelpFolder() / "Gone.html").string() + "\".")});
  EXPECT_TRUE(help->source().toLocalFile().endsWith("/Varnel.html"));  // stays
}

TEST_F(ViewerTest, FindGoesRoundTheEndAndSaysWhenThereIsNothing) {
  WriteBytes(dir() / "Varnel.html", "<p>alpha beta</p><p>gamma alpha</p>");
  Choose("VarnelHelpMenuItem");
  QTextBrowser* help = Help();
  QWidget* window = help->window();
  auto* edit = Child<QLineEdit>(window, "HelpFindEdit");
  auto* next = Child<QPushButton>(window, "HelpFindNextBtn");
  auto* status = Child<QLabel>(window, "HelpFindStatusLabel");
  edit->setText("alpha");
  QTest::mouseClick(next, Qt::LeftButton);
  // The text is "alpha beta", a paragraph break and "gamma alpha", so the two matches start at 0
  // and 17. The clicks should select 0, 17, 0 again, and then 17 by going backwards past the
  // start.
  const int first = help->textCursor().selectionStart();
  QTest::mouseClick(next, Qt::LeftButton);
  const int second = help->textCursor().selectionStart();
  EXPECT_GT(second, first);
  QTest::mouseClick(next, Qt::LeftButton);  // round the end
  EXPECT_EQ(help->textCursor().selectionStart(), first);
  QTest::mouseClick(Child<QPushButton>(window, "HelpFindPreviousBtn"), Qt::LeftButton);
  EXPECT_EQ(help->textCursor().selectionStart(), second);
  // Going round the end counts as a find, so no notice is left behind.
  EXPECT_EQ(status->text(), "");
  edit->setText("omega");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(status->text(), "Not found");
  // A search without a match leaves the earlier selection where it was.
  EXPECT_EQ(help->textCursor().selectedText(), "alpha");
}

TEST_F(ViewerTest, EveryInventoryOpensInATextWindowOfItsOwn) {
  // One flat list of the inventories of all registered versions, since a menu row can hold
  // several.
  std::vector<testing::VersionMenus::Document> cases;
  for (const RegisteredVersion* row : testing::RegisteredVersions())
    for (const testing::VersionMenus* menus :
         testing::RowsFor(testing::kVersionMenus, row->version.name))
      cases.insert(cases.end(), menus->inventories.begin(), menus->inventories.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Choose(c.item);
    // Text windows share one object name; the title, made from the file name, tells them apart.
    QWidget* window = TopLevel("TextWindow", QString(c.file) + " - Varnel");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* text = Child<QPlainTextEdit>(window, "TextView");
    // The copy's lines, without their CR LF.
    EXPECT_EQ(text->toPlainText().toStdString() + "\n",
              JoinLines(testing::SplitLines(testing::ReadBytes(dir() / c.file)), "\n"));
    // Columns line up: narrow and wide letters take the same room.
    const QFontMetrics metrics(text->font());
    // Ten narrow and ten wide letters of equal width mean a fixed-pitch font, and without wrapping
    // each inventory line keeps its columns on one row.
    EXPECT_EQ(metrics.horizontalAdvance("iiiiiiiiii"), metrics.horizontalAdvance("MMMMMMMMMM"));
    EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
  }
  EXPECT_TRUE(BoxTexts().empty());

  // Chosen again, an inventory is read anew into its window; find works there too.
  WriteBytes(dir() / "v2_slp_inv.txt", "remade\r\nline\r\n");
  Choose("GHCN2SLPMenuItem");
  QWidget* slp = TopLevel("TextWindow", "v2_slp_inv.txt - Varnel");
  // "remade\r\nline\r\n" shows as two lines: CR LF becomes a plain line break and the last line
  // end adds no empty line. The comparison in the loop adds "\n" for the same reason.
  EXPECT_EQ(Child<QPlainTextEdit>(slp, "TextView")->toPlainText(), "remade\nline");
  Child<QLineEdit>(slp, "TextFindEdit")->setText("line");
  QTest::mouseClick(Child<QPushButton>(slp, "TextFindNextBtn"), Qt::LeftButton);
  EXPECT_EQ(Child<QPlainTextEdit>(slp, "TextView")->textCursor().selectedText(), "line");
}

TEST_F(ViewerTest, AMissingInventorySaysWhereItWasLookedFor) {
  // Removed after the form has started, so the file is missed only when its menu item is chosen.
  fs::remove(dir() / "temp_statinv.txt");
  Choose("GHCN1MMTMenuItem");
  // Only the start-up directory is named: unlike a help document, an inventory has no second place
  // to come from.
  EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromStdString(
                            "The document \"temp_statinv.txt\" cannot be shown: there is no \"" +
                            (dir() / "temp_statinv.txt").string() + "\".")});
  // Without a title any text window would match, so null shows that no empty window was left open.
  EXPECT_EQ(TopLevel("TextWindow"), nullptr);
}

}  // namespace
}  // namespace varnel::ui

#include "viewers_test.moc"
