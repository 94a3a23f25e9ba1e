#pragma once
// The state of every dataset at a glance (File > Datasets...), and the progress of an import of
// NOAA's downloads (File > Import NOAA Downloads...).
#include <QDialog>
#include <QWidget>

#include <vector>

#include "core/datasets/import.h"
#include "ui/searchforms.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace varnel::ui {

// One row per registered version: its directory (typed, or chosen with Browse...), each line of
// its settings after it (a drop-down of the stems the directory holds for a dataset string, typed
// text accepted; a directory of its own as the first), and a status line made anew whenever any
// of them changes. It saves the settings as the main window's edits do.
class DatasetsWindow : public QWidget {
  Q_OBJECT

 public:
  DatasetsWindow(std::vector<ImportTarget> targets, SearchHost& host);
  ~DatasetsWindow() override;

  // The settings changed elsewhere: every row not being typed into shows them.
  void SettingsChanged();
  // What the directories hold now, in the drop-downs and the status lines: also each time the
  // window becomes active again.
  void Refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Row {
    // By settings line, 0 the directory: the edit of each (a drop-down's own), and the
    // drop-down of a dataset string.
    std::vector<QLineEdit*> edits;
    std::vector<QComboBox*> strings;
    QLabel* status = nullptr;
  };
  void Show(std::size_t row, bool keepTyped);
  void Offer(std::size_t row);   // the stems of the directory typed, in the drop-downs
  void Status(std::size_t row);  // the status line of what the row holds now
  void Save(std::size_t row, std::size_t line);
  void BrowseBtnClick(std::size_t row, std::size_t line);
  // What the row holds now, its directories as the files are opened.
  DatasetSettings Typed(std::size_t row) const;

  std::vector<ImportTarget> targets_;
  SearchHost& host_;
  std::vector<Row> rows_;
  bool tearingDown_ = false;
};

// The downloads being imported, a progress bar each, and Cancel.
class ImportDialog : public QDialog {
  Q_OBJECT

 public:
  ImportDialog(const QStringList& files, QWidget* parent);
  // How far the file at `index` has been read; on the window's thread.
  void Progress(std::size_t index, std::uint64_t read, std::uint64_t size);
  // The import has ended: the dialog goes.
  void Finish() { QDialog::accept(); }

 signals:
  void cancelled();

 protected:
  void reject() override;  // Escape and the close box cancel, as Cancel does

 private:
  std::vector<QProgressBar*> bars_;
  QScrollArea* area_ = nullptr;
  std::size_t shown_ = 0;  // the download whose bar was last scrolled to
  QPushButton* cancel_ = nullptr;
};

}  // namespace varnel::ui
