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
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/datasets/status.h"
#include "core/record.h"
#include "ui/toolkit.h"

namespace varnel::ui {
namespace {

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
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kTeal);
  palette.setColor(QPalette::WindowText, kYellow);
  setPalette(palette);
  setAutoFillBackground(true);
  ShowButtonFocus(this);
  auto* grid = new QGridLayout(this);
  grid->setColumnStretch(1, 1);
  int line = 0;
  rows_.resize(targets_.size());
  for (std::size_t r = 0; r < targets_.size(); ++r) {
    const Version& version = targets_[r].version;
    const QString p = Latin1(version.name) + QStringLiteral("Datasets");
    Row& row = rows_[r];
    grid->addWidget(Label(p + "DirLabel", Latin1(version.name) + " Directory:", this), line, 0);
    row.directory = new QLineEdit(this);
    row.directory->setObjectName(p + "DirEdit");
    row.directory->setMinimumWidth(360);
    SetFieldColour(row.directory, kPlainColour);
    InstallFocusColours(row.directory, [this, r] { Save(r, 0); });
    connect(row.directory, &QLineEdit::textChanged, this, [this, r] {
      Offer(r);
      Status(r);
    });
    grid->addWidget(row.directory, line, 1);
    row.browse = new QPushButton(QStringLiteral("Browse..."), this);
    row.browse->setObjectName(p + "BrowseBtn");
    connect(row.browse, &QPushButton::clicked, this, [this, r] { BrowseBtnClick(r); });
    grid->addWidget(row.browse, line, 2);
    ++line;
    const std::vector<std::string_view> names =
        version.SettingNames(SettingsLine::Kind::DatasetString);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const QString name = Latin1(names[i]);
      const QString word = name.left(1).toUpper() + name.mid(1);
      grid->addWidget(Label(p + word + "Label", name.toUpper() + " string:", this), line, 0);
      auto* combo = new QComboBox(this);
      combo->setObjectName(p + word + "Combo");
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      SetFieldColour(combo->lineEdit(), kPlainColour);
      InstallFocusColours(combo->lineEdit(), [this, r, i] { Save(r, i + 1); });
      connect(combo, &QComboBox::editTextChanged, this, [this, r] { Status(r); });
      // A stem chosen from the list is as good as typed and left.
      connect(combo, &QComboBox::activated, this, [this, r, i] { Save(r, i + 1); });
      grid->addWidget(combo, line, 1, 1, 2);
      row.strings.push_back(combo);
      ++line;
    }
    row.status = Label(p + "StatusLabel", {}, this, false);
    row.status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(row.status, line, 1, 1, 2);
    ++line;
  }
  grid->setRowStretch(line, 1);
}

DatasetsWindow::~DatasetsWindow() {
  // Focus leaving an edit while the window goes away is no edit of the user's.
  tearingDown_ = true;
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
    focus->clearFocus();
}

void DatasetsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  for (std::size_t r = 0; r < rows_.size(); ++r)
    Show(r, false);
}

void DatasetsWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void DatasetsWindow::SettingsChanged() {
  for (std::size_t r = 0; r < rows_.size(); ++r)
    Show(r, true);
}

void DatasetsWindow::Show(std::size_t r, bool keepTyped) {
  const DatasetSettings& held = host_.Dataset(targets_[r].version);
  Row& row = rows_[r];
  if (!(keepTyped && EditEntered(row.directory))) row.directory->setText(FromBytes(held.directory));
  Offer(r);
  for (std::size_t i = 0; i < row.strings.size(); ++i) {
    QComboBox* combo = row.strings[i];
    if (keepTyped && EditEntered(combo->lineEdit())) continue;
    combo->setEditText(FromBytes(held.datasetStrings.at(i)));
  }
  Status(r);
}

std::string DatasetsWindow::Directory(std::size_t r) const {
  return DatasetDirectoryIn(host_.StartupDirectory(), rows_[r].directory->text().toStdString());
}

void DatasetsWindow::Offer(std::size_t r) {
  const std::string directory = Directory(r);
  for (std::size_t i = 0; i < rows_[r].strings.size(); ++i) {
    QComboBox* combo = rows_[r].strings[i];
    const QString typed = combo->currentText();
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const std::string& stem : StemsIn(targets_[r], directory, i))
      combo->addItem(FromBytes(stem));
    combo->setEditText(typed);
  }
}

void DatasetsWindow::Status(std::size_t r) {
  std::vector<std::string> strings;
  for (const QComboBox* combo : rows_[r].strings)
    strings.push_back(combo->currentText().toStdString());
  QString text;
  try {
    text = FromBytes(StatusOf(targets_[r], Directory(r), strings).line);
  } catch (const std::exception& e) {
    text = FromBytes(e.what());
  }
  rows_[r].status->setText(text);
}

void DatasetsWindow::Save(std::size_t r, std::size_t line) {
  if (tearingDown_) return;
  const Row& row = rows_[r];
  const QString text = line == 0 ? row.directory->text() : row.strings[line - 1]->currentText();
  host_.SaveSetting(targets_[r].version, line, text.toStdString());
}

void DatasetsWindow::BrowseBtnClick(std::size_t r) {
  // The dialog starts in the directory typed, else in the start-up directory, where a relative
  // one lies.
  const QString typed = FromBytes(Directory(r));
  const QString start =
      !typed.isEmpty() && QFileInfo(typed).isDir() ? typed : FromBytes(host_.StartupDirectory());
  const QString chosen = FileDialog::ChooseFolder(
      this, Latin1(targets_[r].version.name) + QStringLiteral(" Directory"), start);
  if (chosen.isEmpty()) return;  // cancelled: what was typed stays
  rows_[r].directory->setText(chosen);
  Save(r, 0);
}

// ---- ImportDialog ----

ImportDialog::ImportDialog(const QStringList& files, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ImportDialog"));
  setWindowTitle(QStringLiteral("Import NOAA Downloads"));
  auto* layout = new QVBoxLayout(this);
  for (int i = 0; i < files.size(); ++i) {
    layout->addWidget(Label(QStringLiteral("ImportFileLabel%1").arg(i),
                            QFileInfo(files[i]).fileName(), this, false));
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("ImportProgressBar%1").arg(i));
    bar->setRange(0, 1000);
    bar->setValue(0);
    bar->setMinimumWidth(400);
    layout->addWidget(bar);
    bars_.push_back(bar);
  }
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("ImportCancelBtn"));
  connect(cancel_, &QPushButton::clicked, this, &ImportDialog::reject);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
}

void ImportDialog::Progress(std::size_t index, std::uint64_t read, std::uint64_t size) {
  if (index >= bars_.size()) return;
  bars_[index]->setValue(size == 0 ? 1000 : static_cast<int>(read * 1000 / size));
}

void ImportDialog::reject() {
  // The import ends at its next block; the dialog goes once it has.
  cancel_->setEnabled(false);
  emit cancelled();
}

}  // namespace varnel::ui
