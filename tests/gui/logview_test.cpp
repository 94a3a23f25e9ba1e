// The progress log: lines in order, following the end unless scrolled away, and text selected
// and copied as in a text box.
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>

#include "gui_test.h"
#include "ui/logview.h"

namespace varnel::ui {
namespace {

class LogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.resize(376, 186);
    log_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log_));
  }
  // Where the given column of the given line is drawn, the view scrolled to its top.
  QPoint At(int line, int column) const {
    const QFontMetrics metrics(log_.font());
    const QString text = log_.Text().split('\n')[line];
    return {4 + metrics.horizontalAdvance(text.left(column)) + 1,
            4 + metrics.lineSpacing() * line + metrics.lineSpacing() / 2};
  }

  LogView log_;
};

TEST_F(LogViewTest, KeepsEveryLineAndFollowsTheEndUnlessScrolledAway) {
  log_.AppendLines("first");
  log_.AppendLines(" \nSearching ...");  // a batch: each line on its own
  EXPECT_EQ(log_.LineCount(), 3);
  EXPECT_EQ(log_.Text(), "first\n \nSearching ...");

  QString batch;
  for (int i = 0; i < 50000; ++i)
    batch += QStringLiteral("Writing data for Station %1\n").arg(i);
  batch.chop(1);
  log_.AppendLines(batch);
  EXPECT_EQ(log_.LineCount(), 50003);
  QScrollBar* v = log_.verticalScrollBar();
  EXPECT_GT(v->maximum(), 0);
  EXPECT_EQ(v->value(), v->maximum());  // the last line in view

  // Scrolled back, the view stays there while lines come.
  v->setValue(10);
  log_.AppendLines("later");
  EXPECT_EQ(v->value(), 10);
  v->setValue(v->maximum());
  log_.AppendLines("last");
  EXPECT_EQ(v->value(), v->maximum());
  EXPECT_TRUE(log_.Text().endsWith("Writing data for Station 49999\nlater\nlast"));

  log_.Clear();
  EXPECT_EQ(log_.LineCount(), 0);
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(LogViewTest, SelectedTextIsCopied) {
  log_.AppendLines("Searching for country code = 403\nWriting data for Station 71108000\nNo more");
  // Dragged from the middle of the first line into the second.
  QTest::mousePress(log_.viewport(), Qt::LeftButton, {}, At(0, 10));
  QTest::mouseMove(log_.viewport(), At(1, 7));
  QTest::mouseRelease(log_.viewport(), Qt::LeftButton, {}, At(1, 7));
  EXPECT_EQ(log_.SelectedText(), "for country code = 403\nWriting");
  QTest::keyClick(&log_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "for country code = 403\nWriting");

  // A double click takes the word: a station, say.
  QTest::mouseDClick(log_.viewport(), Qt::LeftButton, {}, At(1, 28));
  EXPECT_EQ(log_.SelectedText(), "71108000");

  QTest::keyClick(&log_, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(log_.SelectedText(), log_.Text());
}

}  // namespace
}  // namespace varnel::ui
