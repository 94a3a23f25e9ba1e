/*
 * Checks message boxes, error reports, guarded handlers, focus colours and number separators with
 * nobody there to press a button. A test sets the answers first, runs the code that shows a box,
 * then compares what TakeShown hands back with the expected caption, buttons and text. Answers and
 * shown boxes are static state shared by the whole process, so the suites aliased to one fixture
 * reset them around each test. The focus tests also need a real, active window, because the
 * colours follow the keyboard focus.
 */
#include "ui/toolkit.h"

#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

#include "core/failure.h"
#include "gui_test.h"

namespace varnel::ui {
namespace {

// The message box seam starts and ends every test empty, whatever a failing test left in it.
class SeamTest : public ::testing::Test {
 protected:
  void SetUp() override { MessageBox::Reset(); }
  void TearDown() override { MessageBox::Reset(); }
};
using ErrorReport = SeamTest;
using MessageBoxSeam = SeamTest;
using GuardedHandler = SeamTest;
using FocusColours = SeamTest;

// The first line names the operation and the file after the message, where the failure has
// them.
TEST_F(ErrorReport, AddsAFullStopOnlyWhenMissingAfterTheFileConcerned) {
  const QString advice =
      "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
  struct Case {
    const char* message;
    const char* detail;
    QString text;
  };
  // The full stop closes the whole first line, not the message: with a detail it comes after the
  // bracket, as in (open "/data/v2.slp"). and a message that already ends in one gets no second.
  const Case cases[] = {
      {"File not found", "", "File not found." + advice},
      {"Already ends.", "", "Already ends." + advice},
      {"\"12a\" is an invalid integer", "", "\"12a\" is an invalid integer." + advice},
      {"", "", "." + advice},
      {"File not found", "open \"/data/v2.slp\"",
       "File not found (open \"/data/v2.slp\")." + advice},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorReportText(c.message, c.detail), c.text) << c.message;
}

TEST_F(ErrorReport, IsACriticalOkCancelBoxCaptionedVarnelAndOkReturns) {
  // The answer has to be waiting before the report, which asks for it inside the call. Cancel here
  // would end the test process.
  MessageBox::SetNextAnswer(QMessageBox::Ok);
  ReportError(nullptr, "Access denied");
  auto shown = MessageBox::TakeShown();
  // An assertion that stops the test, since reading shown[0] from an empty list would be
  // undefined.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Varnel");
  EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
  EXPECT_EQ(shown[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(shown[0].defaultButton, QMessageBox::Ok);
  EXPECT_EQ(shown[0].text, ErrorReportText("Access denied"));
}

// EXPECT_EXIT runs its block in a child process, so the queued Cancel and the exit never touch
// this one and no fixture is needed.
TEST(ErrorReportDeathTest, CancelEndsTheProgramAtOnce) {
  EXPECT_EXIT(
      {
        MessageBox::SetNextAnswer(QMessageBox::Cancel);
        ReportError(nullptr, "File not found");
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

TEST_F(MessageBoxSeam, OneButtonMessageShowsItsTextAsPlainText) {
  MessageBox::SetNextAnswer(QMessageBox::Ok);
  // The angle brackets look like markup; the text check below shows that they reach the box
  // unaltered.
  ShowMessage(nullptr, "Name <and> code must be provided.");
  auto shown = MessageBox::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Varnel");
  EXPECT_EQ(shown[0].buttons, QMessageBox::Ok);
  EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(shown[0].text, "Name <and> code must be provided.");
}

TEST_F(MessageBoxSeam, QueuedAnswersComeBeforeTheDefaultAndInOrder) {
  // Set first but used last: the first two Exec calls take Cancel and Yes from the queue, and the
  // third finds it empty and falls back to Ok.
  MessageBox::SetDefaultAnswer(QMessageBox::Ok);
  MessageBox::SetNextAnswer(QMessageBox::Cancel);
  MessageBox::SetNextAnswer(QMessageBox::Yes);
  QMessageBox box;
  EXPECT_EQ(MessageBox::Exec(box), QMessageBox::Cancel);
  EXPECT_EQ(MessageBox::Exec(box), QMessageBox::Yes);
  EXPECT_EQ(MessageBox::Exec(box), QMessageBox::Ok);
  EXPECT_EQ(MessageBox::TakeShown().size(), 3u);
}

TEST_F(GuardedHandler, RoutesEveryFailureToTheErrorReportAndStopsTheHandler) {
  // A default serves however many reports follow; each must be answered Ok for the test to go on.
  MessageBox::SetDefaultAnswer(QMessageBox::Ok);
  bool after = false;
  EXPECT_FALSE(Guard(nullptr, [&] {
    throw IoFailure("File not found", 2);
    // Captured by reference, so it would show here if the handler ran on past the throw.
    after = true;
  }));
  EXPECT_FALSE(after);
  EXPECT_FALSE(Guard(nullptr, [] { throw std::runtime_error("odd"); }));
  EXPECT_TRUE(Guard(nullptr, [] {}));
  auto shown = MessageBox::TakeShown();
  // Three guarded calls but two boxes: the handler that returns normally gives true and reports
  // nothing.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, ErrorReportText("File not found"));
  EXPECT_EQ(shown[1].text, ErrorReportText("odd"));
}

TEST_F(FocusColours, EnteringPaintsSkyBlueAndLeavingPlainThenRunsTheExitHandler) {
  // The exit handler below throws during the focus change, so the answer to its report must be
  // ready by then.
  MessageBox::SetDefaultAnswer(QMessageBox::Ok);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* first = new QLineEdit(&window);
  auto* second = new QLineEdit(&window);
  layout->addWidget(first);
  layout->addWidget(second);
  int exits = 0;
  InstallFocusColours(first, [&] {
    // The field is already plain when the handler runs.
    EXPECT_EQ(first->palette().color(QPalette::Base), kPlainColour);
    ++exits;
    throw Failure("Access denied");
  });
  window.show();
  window.activateWindow();
  // Qt gives keyboard focus only within an active window, so going on without one would make the
  // colour checks meaningless.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  testing::TabTo(first);
  EXPECT_EQ(first->palette().color(QPalette::Base), QColor(0xA6, 0xCA, 0xF0));
  testing::TabTo(second);
  EXPECT_EQ(first->palette().color(QPalette::Base), QColor(Qt::white));
  // One run after two focus moves: entering the field did not call the handler, leaving it did.
  EXPECT_EQ(exits, 1);
  // The handler's failure went to the error report, not into the event loop.
  auto shown = MessageBox::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, ErrorReportText("Access denied"));
}

// An edit left entered when its window went is disabled before the window shows again: when the
// focus then moves on, the edit stays grey, not the plain white of an edit that takes typing.
TEST_F(FocusColours, ADisabledEditIsGreyWheneverItIs) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* edit = new QLineEdit(&window);
  auto* other = new QLineEdit(&window);
  layout->addWidget(edit);
  layout->addWidget(other);
  InstallFocusColours(edit);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  testing::TabTo(edit);
  // Hidden while the edit still has the focus, so it is disabled without the user having moved to
  // another field.
  window.hide();
  edit->setEnabled(false);
  EXPECT_EQ(edit->palette().color(QPalette::Base), kGreyColour);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  testing::TabTo(other);
  EXPECT_EQ(edit->palette().color(QPalette::Base), kGreyColour);
  // Enabling restores the plain colour, not the entered one, because the focus is now on the other
  // edit.
  edit->setEnabled(true);
  EXPECT_EQ(edit->palette().color(QPalette::Base), kPlainColour);
  // Disabled with its window, too.
  window.setEnabled(false);
  // Qt disables children along with their parent, so the edit turns grey without a setEnabled call
  // of its own.
  EXPECT_EQ(edit->palette().color(QPalette::Base), kGreyColour);
}

TEST(NumberLocaleOfTheUser, TakesTheSeparatorsOfTheLocale) {
  NumberLocale c = ToNumberLocale(QLocale::c());
  EXPECT_EQ(c.decimal, '.');
  EXPECT_EQ(c.group, ',');
  // The two locales swap the separators: 1234.5 is 1,234.5 in the first and 1.234,5 here. Both are
  // named outright, so the result does not depend on the machine's settings.
  NumberLocale german = ToNumberLocale(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(german.decimal, ',');
  EXPECT_EQ(german.group, '.');
}

}  // namespace
}  // namespace varnel::ui
