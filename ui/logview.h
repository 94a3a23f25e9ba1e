#pragma once
// The progress log: a read-only text of lines that takes a run's tens of thousands of lines at
// the pace they come. A line costs what storing it costs: only the lines in view are laid out,
// and lines are not wrapped (the log scrolls sideways instead). Text is selected and copied as
// in a text box.
#include <QAbstractScrollArea>
#include <QString>

#include <vector>

namespace varnel::ui {

class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);

  // Each of `lines`, separated by '\n', becomes a line at the end. A log scrolled to its end
  // follows the new lines; one scrolled elsewhere stays where it is.
  void AppendLines(const QString& lines);
  void Clear();
  // Every line, '\n' between them.
  QString Text() const;
  int LineCount() const { return static_cast<int>(lines_.size()); }
  QString SelectedText() const;
  void SelectAll();
  void Copy() const;
  // The width at which lines of `columns` characters of the view's font show whole, beside the
  // vertical scroll bar when it shows.
  int WidthFor(int columns) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The view paints from the scroll bars' values; nothing is moved by pixels.
  void scrollContentsBy(int, int) override { viewport()->update(); }

 private:
  // A place in the text: a line and a character position in it.
  struct Place {
    int line = 0;
    int column = 0;
    auto operator<=>(const Place&) const = default;
  };

  int LineHeight() const;
  int LinesInView() const;
  void UpdateScrollBars();
  Place PlaceAt(QPoint point) const;
  bool HasSelection() const { return anchor_ != cursor_; }

  std::vector<QString> lines_;
  int widest_ = 0;  // of the lines laid out so far, in pixels
  Place anchor_, cursor_;
  bool selecting_ = false;
};

}  // namespace varnel::ui
