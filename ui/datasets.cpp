/*
 * Builds the window where the dataset directories and strings of each version are edited, and the
 * dialog that shows an import's progress. Showing the window fills the edits from the host's
 * settings; typing only refreshes the offered strings and the status line, and leaving an edit,
 * choosing a string or browsing saves that one line through the host. A line number ties it
 * together: 0 is the version's main directory and l is entry l - 1 of its settings, and the same
 * number indexes a row's edits and combo boxes. The import dialog only reports: it takes progress
 * by file index and emits a signal on cancel.
 */
#include "ui/datasets.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/datasets/status.h"
#include "core/record.h"
#include "ui/toolkit.h"

namespace varnel::ui {
namespace {

// Both conversions pass the length, because a string_view need not end in a null character.
QString FromBytes(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QFont LabelFont(bool bold) {
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(16);
  font.setBold(bold);
  return font;
}

QLabel* Label(const QString& name, const QString& text, QWidget* parent, bool bold = true) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setFont(LabelFont(bold));
  return label;
}

}  // namespace

DatasetsWindow::DatasetsWindow(std::vector<ImportTarget> targets, SearchHost& host)
    : QWidget(nullptr, Qt::Window), targets_(std::move(targets)), host_(host) {
  setObjectName(QStringLiteral("DatasetsForm"));
  setWindowTitle(QStringLiteral("Datasets"));
  PaintTeal(this);
  ShowButtonFocus(this);
  auto* grid = new QGridLayout(this);
  grid->setColumnStretch(1, 1);
  int line = 0;
  // All rows exist before the loop takes references to them; growing the vector inside it would
  // leave `row` dangling.
  rows_.resize(targets_.size());
  for (std::size_t r = 0; r < targets_.size(); ++r) {
    const Version& version = targets_[r].version;
    const QString p = Latin1(version.name) + QStringLiteral("Datasets");
    Row& row = rows_[r];
    // A directory: its edit and Browse....
    const auto addDirectory = [&](const QString& word, const QString& caption, std::size_t l) {
      grid->addWidget(Label(p + word + "Label", caption, this), line, 0);
      auto* edit = new QLineEdit(this);
      edit->setObjectName(p + word + "Edit");
      edit->setMinimumWidth(360);
      SetFieldColour(edit, kPlainColour);
      InstallFocusColours(edit, [this, r, l] { Save(r, l); });
      // Directory text decides which strings can be offered, so the lists are refilled before the
      // status is worked out. Nothing is saved until the edit is left.
      connect(edit, &QLineEdit::textChanged, this, [this, r] {
        Offer(r);
        Status(r);
      });
      grid->addWidget(edit, line, 1);
      auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
      browse->setObjectName(p + word + "BrowseBtn");
      connect(browse, &QPushButton::clicked, this, [this, r, l] { BrowseBtnClick(r, l); });
      grid->addWidget(browse, line, 2);
      row.edits.push_back(edit);
      // The null entry keeps `strings` in step with `edits`, so one line number serves both; Offer
      // skips it.
      row.strings.push_back(nullptr);
      ++line;
    };
    addDirectory(QStringLiteral("Dir"), Latin1(version.name) + " Directory:", 0);
    for (std::size_t i = 0; i < version.settings.size(); ++i) {
      const SettingsLine& setting = version.settings[i];
      const std::size_t l = i + 1;
      if (setting.kind == SettingsLine::Kind::Directory) {
        addDirectory(SettingWord(setting), SettingCaption(setting), l);
        continue;
      }
      const QString word = SettingWord(setting);
      grid->addWidget(Label(p + word + "Label", SettingCaption(setting), this), line, 0);
      auto* combo = new QComboBox(this);
      combo->setObjectName(p + word + "Combo");
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      SetFieldColour(combo->lineEdit(), kPlainColour);
      combo->lineEdit()->setPlaceholderText(SettingPlaceholder(version, l));
      InstallFocusColours(combo->lineEdit(), [this, r, l] { Save(r, l); });
      // Only the status follows here: a dataset string does not change what the directory offers,
      // and refilling the list at each keystroke would disturb the typing.
      connect(combo, &QComboBox::editTextChanged, this, [this, r] { Status(r); });
      // A stem chosen from the list is as good as typed and left.
      connect(combo, &QComboBox::activated, this, [this, r, l] { Save(r, l); });
      grid->addWidget(combo, line, 1, 1, 2);
      row.edits.push_back(combo->lineEdit());
      row.strings.push_back(combo);
      ++line;
    }
    row.status = Label(p + "StatusLabel", {}, this, false);
    row.status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(row.status, line, 1, 1, 2);
    ++line;
    grid->setRowMinimumHeight(line++, 8);  // between versions
  }
  grid->setRowStretch(line, 1);
}

DatasetsWindow::~DatasetsWindow() {
  // Focus leaving an edit while the window goes away is no edit of the user's.
  tearingDown_ = true;
  // Focus is dropped here, while tearingDown_ can still be read. QWidget's destructor deletes the
  // child edits only after this class's members are gone, too late for a callback into Save.
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
    focus->clearFocus();
}

void DatasetsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each showing starts from the settings the host holds, replacing text left in the edits.
  for (std::size_t r = 0; r < rows_.size(); ++r)
    Show(r, false);
}

void DatasetsWindow::keyPressEvent(QKeyEvent* event) {
  // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void DatasetsWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // On return to the window the lists and status are worked out afresh, as files may have changed
  // meanwhile; the typed text stays.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Refresh();
}

void DatasetsWindow::Refresh() {
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    Offer(r);
    Status(r);
  }
}

void DatasetsWindow::SettingsChanged() {
  for (std::size_t r = 0; r < rows_.size(); ++r)
    Show(r, true);
}

// With `keepTyped`, an edit that EditEntered reports is left alone, so a settings change from
// elsewhere does not overwrite it.
void DatasetsWindow::Show(std::size_t r, bool keepTyped) {
  const DatasetSettings& held = host_.Dataset(targets_[r].version);
  const Row& row = rows_[r];
  for (std::size_t l = 0; l < row.edits.size(); ++l) {
    if (keepTyped && EditEntered(row.edits[l])) continue;
    // Without the blocker each setText would run the handlers on a row only partly filled; Offer
    // and Status run once after the loop instead.
    const QSignalBlocker quiet(row.edits[l]);
    row.edits[l]->setText(FromBytes(SettingValue(held, targets_[r].version.settings, l)));
  }
  Offer(r);
  Status(r);
}

// Takes the settings from the edits as they stand, saved or not, and resolves relative directories
// against the start-up directory. Offer, Status and the folder dialog thus work on the same paths.
DatasetSettings DatasetsWindow::Typed(std::size_t r) const {
  const std::span<const SettingsLine> lines = targets_[r].version.settings;
  DatasetSettings settings = EmptySettings(targets_[r].settings);
  for (std::size_t l = 0; l < rows_[r].edits.size(); ++l)
    SettingValue(settings, lines, l) = rows_[r].edits[l]->text().toStdString();
  return DirectoriesIn(host_.StartupDirectory(), std::move(settings));
}

void DatasetsWindow::Offer(std::size_t r) {
  const std::string directory = Typed(r).directory;
  const std::span<const SettingsLine> lines = targets_[r].version.settings;
  for (std::size_t l = 1; l < rows_[r].strings.size(); ++l) {
    QComboBox* combo = rows_[r].strings[l];
    if (!combo) continue;
    // Clearing the list empties the edit and adding items can fill it with one of them, so the
    // text is kept and put back. The blocker hides these steps from the Status and Save handlers.
    const QString typed = combo->currentText();
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const std::string& stem : StemsIn(targets_[r], directory, SettingPlace(lines, l).second))
      combo->addItem(FromBytes(stem));
    combo->setEditText(typed);
  }
}

void DatasetsWindow::Status(std::size_t r) {
  QString text;
  try {
    text = FromBytes(StatusOf(targets_[r], Typed(r)).line);
  } catch (const std::exception& e) {
    text = FromBytes(e.what());
  }
  rows_[r].status->setText(text);
}

void DatasetsWindow::Save(std::size_t r, std::size_t line) {
  if (tearingDown_) return;
  // The text goes to the host as typed, so a relative directory is passed on as relative, not in
  // the resolved form Typed gives.
  host_.SaveSetting(targets_[r].version, line, rows_[r].edits[line]->text().toStdString());
}

void DatasetsWindow::BrowseBtnClick(std::size_t r, std::size_t line) {
  // The dialog starts in the directory typed, else in the start-up directory, where a relative
  // one lies.
  const DatasetSettings typed = Typed(r);
  const QString shown = FromBytes(SettingValue(typed, targets_[r].version.settings, line));
  const QString start =
      !shown.isEmpty() && QFileInfo(shown).isDir() ? shown : FromBytes(host_.StartupDirectory());
  const QString caption =
      line == 0 ? Latin1(targets_[r].version.name) + QStringLiteral(" Directory")
                : SettingCaption(targets_[r].version.settings[line - 1]).remove(QLatin1Char(':'));
  const QString chosen = FileDialog::ChooseFolder(this, caption, start);
  if (chosen.isEmpty()) return;  // cancelled: what was typed stays
  // setText sets off the edit's own handler, which refreshes the lists and status. Saving needs
  // its own call, since the edit does not lose focus by this.
  rows_[r].edits[line]->setText(chosen);
  Save(r, line);
}

// ---- ImportDialog ----

ImportDialog::ImportDialog(const QStringList& files, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ImportDialog"));
  setWindowTitle(QStringLiteral("Import NOAA Downloads"));
  auto* layout = new QVBoxLayout(this);
  // GHCN2's nineteen files make a column taller than a small screen: it scrolls, and Cancel stays
  // below it, on the screen.
  auto* rows = new QWidget;
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < files.size(); ++i) {
    column->addWidget(Label(QStringLiteral("ImportFileLabel%1").arg(i),
                            QFileInfo(files[i]).fileName(), rows, false));
    auto* bar = new QProgressBar(rows);
    bar->setObjectName(QStringLiteral("ImportProgressBar%1").arg(i));
    // A fixed scale of thousandths spares the bar, which counts in int, from holding file sizes
    // that may not fit.
    bar->setRange(0, 1000);
    bar->setValue(0);
    bar->setMinimumWidth(400);
    column->addWidget(bar);
    // Bars are kept in the order of `files`; Progress finds them by that index.
    bars_.push_back(bar);
  }
  area_ = new QScrollArea(this);
  area_->setObjectName(QStringLiteral("ImportFilesArea"));
  area_->setFrameShape(QFrame::NoFrame);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setWidgetResizable(true);
  area_->setWidget(rows);
  // Horizontal scrolling is off, so the width must hold the rows and the vertical scroll bar
  // together, or the right edge would be cut off.
  area_->setMinimumWidth(rows->minimumSizeHint().width() +
                         area_->verticalScrollBar()->sizeHint().width());
  layout->addWidget(area_);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("ImportCancelBtn"));
  connect(cancel_, &QPushButton::clicked, this, &ImportDialog::reject);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
}

void ImportDialog::Progress(std::size_t index, std::uint64_t read, std::uint64_t size) {
  if (index >= bars_.size()) return;
  // 1,500,000 bytes of 4,000,000 give 375 of 1000. An empty file counts as finished, which also
  // avoids dividing by zero.
  bars_[index]->setValue(size == 0 ? 1000 : static_cast<int>(read * 1000 / size));
  // The area scrolls only when the file changes, so the user can scroll elsewhere while one file
  // is being read.
  if (index != shown_) area_->ensureWidgetVisible(bars_[index]);
  shown_ = index;
}

// Escape arrives here as well as Cancel. QDialog::reject is not called, so the dialog stays open
// until its owner closes it.
void ImportDialog::reject() {
  // The import ends at its next block; the dialog goes once it has.
  cancel_->setEnabled(false);
  emit cancelled();
}

}  // namespace varnel::ui
