/*
 * Shows a log as rows of unwrapped text, working from a vector of lines and two scroll bars. The
 * vertical bar counts lines and the horizontal one counts pixels, so painting and mouse hits both
 * turn the bars' values into places, and must use the same margin and line height. A selection is
 * the pair anchor_ and cursor_, in either order, sorted where it is used. A change to the lines or
 * to the viewport's size has to be followed by UpdateScrollBars, or the ranges no longer fit the
 * text.
 */
#include "ui/logview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace varnel::ui {
namespace {

constexpr int kMargin = 4;  // between the frame and the text, as in a text box

// One line laid out in the view's font, unwrapped.
class LaidOut {
 public:
  // A line may be created only between beginLayout and endLayout. One is enough, since without
  // wrapping the whole text goes on it.
  LaidOut(const QString& text, const QFont& font, QPaintDevice* device)
      : layout_(text, font, device) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout_.setTextOption(option);
    layout_.beginLayout();
    line_ = layout_.createLine();
    layout_.endLayout();
  }
  QTextLayout& layout() { return layout_; }
  const QTextLine& line() const { return line_; }

 private:
  QTextLayout layout_;
  // Refers into layout_, so it is of use only while that lives; the class keeps the two together.
  QTextLine line_;
};

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  UpdateScrollBars();
}

// An empty string still adds one empty line, and "a\n" adds two, since the text is split at each
// separator.
void LogView::AppendLines(const QString& lines) {
  QScrollBar* v = verticalScrollBar();
  // Read before the range grows: with 100 lines and 20 in view, both value and maximum are 80; ten
  // lines later the maximum is 90, and the old value would no longer look like the end.
  const bool follow = v->value() == v->maximum();
  for (const QString& line : lines.split(QLatin1Char('\n')))
    lines_.push_back(line);
  UpdateScrollBars();
  if (follow) v->setValue(v->maximum());
  viewport()->update();
}

void LogView::Clear() {
  lines_.clear();
  widest_ = 0;
  // Places index into lines_, so they go back to the start with it.
  anchor_ = cursor_ = {};
  UpdateScrollBars();
  viewport()->update();
}

QString LogView::Text() const {
  QString text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += lines_[i];
  }
  return text;
}

QString LogView::SelectedText() const {
  const auto [from, to] = std::minmax(anchor_, cursor_);
  QString text;
  for (int i = from.line; i <= to.line && i < LineCount(); ++i) {
    const QString& line = lines_[static_cast<std::size_t>(i)];
    const int start = i == from.line ? from.column : 0;
    const int end = i == to.line ? to.column : static_cast<int>(line.size());
    if (i > from.line) text += QLatin1Char('\n');
    text += line.mid(start, end - start);
  }
  return text;
}

void LogView::SelectAll() {
  anchor_ = {};
  cursor_ =
      lines_.empty() ? Place{} : Place{LineCount() - 1, static_cast<int>(lines_.back().size())};
  viewport()->update();
}

void LogView::Copy() const {
  if (HasSelection()) QApplication::clipboard()->setText(SelectedText());
}

// The average character width is exact in a fixed-pitch font and an estimate in others. Margin and
// frame count on both sides.
int LogView::WidthFor(int columns) const {
  return columns * fontMetrics().averageCharWidth() + 2 * kMargin + 2 * frameWidth() +
         style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
}

int LogView::LineHeight() const {
  return fontMetrics().lineSpacing();
}

// Whole lines only: 204 pixels at 16 a line give 200 / 16 = 12. At least 1, so that a tiny view
// still has a page step.
int LogView::LinesInView() const {
  return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

void LogView::UpdateScrollBars() {
  QScrollBar* v = verticalScrollBar();
  const int view = LinesInView();
  // The value is the index of the top line, so the range stops where the last page is full: 1000
  // lines with 12 in view give 988.
  v->setRange(0, std::max(0, LineCount() - view));
  v->setPageStep(view);
  v->setSingleStep(1);
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, std::max(0, widest_ + 2 * kMargin - viewport()->width()));
  h->setPageStep(viewport()->width());
  h->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
}

void LogView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  const auto [from, to] = std::minmax(anchor_, cursor_);
  QTextCharFormat selected;
  selected.setBackground(palette().brush(QPalette::Highlight));
  selected.setForeground(palette().brush(QPalette::HighlightedText));
  // Scrolling sideways moves the text left; PlaceAt adds the same value back.
  const int x = kMargin - horizontalScrollBar()->value();
  int widest = widest_;
  for (int i = verticalScrollBar()->value(), y = kMargin;
       i < LineCount() && y < viewport()->height(); ++i, y += LineHeight()) {
    LaidOut laidOut(lines_[static_cast<std::size_t>(i)], font(), viewport());
    widest = std::max(widest, static_cast<int>(std::ceil(laidOut.line().naturalTextWidth())));
    QList<QTextLayout::FormatRange> ranges;
    if (HasSelection() && from.line <= i && i <= to.line) {
      const int start = i == from.line ? from.column : 0;
      const int end = i == to.line ? to.column : static_cast<int>(lines_[i].size());
      ranges.push_back({start, end - start, selected});
    }
    laidOut.layout().draw(&painter, QPointF(x, y), ranges);
  }
  // Lines are measured when they are first seen: the log scrolls sideways as far as the widest.
  if (widest > widest_) {
    widest_ = widest;
    // Queued because new ranges can show a scroll bar and resize the viewport, which must wait
    // until this painting is over. widest_ is already stored, so the next painting doesn't queue
    // it again for the same width.
    QMetaObject::invokeMethod(this, &LogView::UpdateScrollBars, Qt::QueuedConnection);
  }
}

void LogView::resizeEvent(QResizeEvent* event) {
  QScrollBar* v = verticalScrollBar();
  // Taken before the new height changes the range, so that a log at its end stays there.
  const bool follow = v->value() == v->maximum();
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  if (follow) v->setValue(v->maximum());
}

LogView::Place LogView::PlaceAt(QPoint point) const {
  if (lines_.empty()) return {};
  const int line = std::clamp(verticalScrollBar()->value() + (point.y() - kMargin) / LineHeight(),
                              0, LineCount() - 1);
  LaidOut laidOut(lines_[static_cast<std::size_t>(line)], font(), viewport());
  const int x = point.x() - kMargin + horizontalScrollBar()->value();
  return {line, laidOut.line().xToCursor(x)};
}

void LogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  cursor_ = PlaceAt(event->position().toPoint());
  // With Shift the anchor stays, so the press extends the selection.
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  selecting_ = true;
  viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return QAbstractScrollArea::mouseMoveEvent(event);
  const QPoint point = event->position().toPoint();
  // Dragging past the top or the bottom scrolls on.
  QScrollBar* v = verticalScrollBar();
  // Scrolled before PlaceAt, which reads the new value: the selection then reaches the line just
  // brought in.
  if (point.y() < 0) v->setValue(v->value() - 1);
  if (point.y() > viewport()->height()) v->setValue(v->value() + 1);
  cursor_ = PlaceAt(point);
  viewport()->update();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
  if (!selecting_) return QAbstractScrollArea::mouseReleaseEvent(event);
  selecting_ = false;
  // As text boxes do where the desktop has a selection to paste with the middle button.
  if (HasSelection() && QApplication::clipboard()->supportsSelection())
    QApplication::clipboard()->setText(SelectedText(), QClipboard::Selection);
}

// In "12 ABCD ok" a double-click at column 5 widens to columns 3 to 7, "ABCD"; amid blanks the
// selection is empty. selecting_ stays false, so moving before the release leaves the word
// selected.
void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || lines_.empty()) return;
  // A word is what lies between blanks: a station ID, a number, a quoted file name.
  const Place at = PlaceAt(event->position().toPoint());
  const QString& line = lines_[static_cast<std::size_t>(at.line)];
  int start = at.column, end = at.column;
  while (start > 0 && !line[start - 1].isSpace())
    --start;
  while (end < line.size() && !line[end].isSpace())
    ++end;
  anchor_ = {at.line, start};
  cursor_ = {at.line, end};
  viewport()->update();
}

// There is no text cursor to move: the arrow and page keys scroll, and other keys go on to the
// base class.
void LogView::keyPressEvent(QKeyEvent* event) {
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  if (event->matches(QKeySequence::Copy)) {
    Copy();
  } else if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
  } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
    v->setValue(0);
  } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
    v->setValue(v->maximum());
  } else if (event->key() == Qt::Key_Up) {
    v->triggerAction(QAbstractSlider::SliderSingleStepSub);
  } else if (event->key() == Qt::Key_Down) {
    v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  } else if (event->key() == Qt::Key_PageUp) {
    v->triggerAction(QAbstractSlider::SliderPageStepSub);
  } else if (event->key() == Qt::Key_PageDown) {
    v->triggerAction(QAbstractSlider::SliderPageStepAdd);
  } else if (event->key() == Qt::Key_Left) {
    h->triggerAction(QAbstractSlider::SliderSingleStepSub);
  } else if (event->key() == Qt::Key_Right) {
    h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  } else {
    QAbstractScrollArea::keyPressEvent(event);
  }
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("&Copy"), this, &LogView::Copy);
  // Shows the key beside the entry; the key itself is handled in keyPressEvent.
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(HasSelection());
  menu.addAction(QStringLiteral("Select &All"), this, &LogView::SelectAll)
      ->setShortcut(QKeySequence::SelectAll);
  menu.exec(event->globalPos());
}

}  // namespace varnel::ui
