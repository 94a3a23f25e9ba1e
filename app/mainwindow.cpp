#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/aboutdialog.h"
#include "app/startup.h"
#include "core/datasets/import.h"
#include "core/failure.h"
#include "core/installed.h"
#include "core/map/figure.h"
#include "core/record.h"
#include "ui/toolkit.h"
#include "ui/viewers.h"
#include "ui/windows.h"
#include "versions/registry.h"

namespace varnel::app {
namespace {

QString FromBytes(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont TimesBold(int pixels) {
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

const char* const kGettingStarted[] = {
    "This program searches Global ",
    "Historical Climatology Network ",
    "version 1 [GHCN1] or Global ",
    "Historical Climatology Network ",
    "version 2 [GHCN2] data files and ",
    "extracts climate data for selected ",
    "countries or climate stations.",
    "",
    "Review and (if necessary) edit the ",
    "default directory for the GHCN1 ",
    "data files in the text box at right.",
    "",
    "Review and (if necessary) edit the ",
    "default directory for the GHCN2 ",
    "data files in the text box at right.",
    "",
    "Review and (if necessary) edit the ",
    "default directory and default",
    "strings denoting the version, time",
    "time and date stamps for the ",  // the doubled "time" is kept as the text always had it
    "GHCN3 data files in the text ",
    "boxes at right.",
    "",
    "Use the \"Search\" menus above ",
    "to select the type of search to run.",
};

// The program's preferences, in QSettings.
const QString kTablesSetting = QStringLiteral("searches/writeTables");
const QString kNetcdfSetting = QStringLiteral("searches/writeNetcdf");
const QString kSizeSetting = QStringLiteral("mainWindow/size");
const QString kMaximizedSetting = QStringLiteral("mainWindow/maximized");
// Per start-up directory: a folder chosen for one project is not where another one's go.
const QString kOutputFolders = QStringLiteral("outputFolders/");

QString OutputFolderKey(const std::string& startup) {
  return kOutputFolders +
         QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(startup)));
}

// Where the log lies in the client area, as specified: at 264, 352, 376 x 186 of 658 x 557.
constexpr QPoint kLogPlace(264, 352);
constexpr QSize kLogSize(376, 186);
constexpr int kLogRightMargin = 18;
constexpr int kLogBottomMargin = 19;
constexpr int kMargin = 18;  // of the other controls, GettingStartedMemo's at the bottom
constexpr int kRowGap = 6;   // between the log and the row below it
constexpr int kLogColumns = 100;

// The documents of the Help menu that are the program's own; each version's comes before them.
// HTML, which every desktop shows, in place of the compiled help of the Windows program.
const MenuDocument kHelpDocuments[] = {
    {"VarnelHelpMenuItem", "&Varnel Help", "Varnel.html"},
    {"HistoryHelpMenuItem", "Varnel &Update History", "VarnelVersions.html"},
};

// Where the help documents are installed, beside the program.
std::filesystem::path HelpDirectory() {
  return InstalledData(QCoreApplication::applicationDirPath().toStdString(), "help");
}

// The settings value an edit shows: line `line` of the settings of the registered version `row`.
std::string& Value(DatasetSettings& settings, std::size_t row, std::size_t line) {
  return SettingValue(settings, Registry()[row].version.settings, line);
}

// Whether the copy's source is named by line `line` of the settings: the dataset directory names
// those that lie in it.
bool CopyFollows(const InventoryCopy& copy, std::span<const SettingsLine> lines, std::size_t line) {
  if (line == 0) return !copy.directory;
  const auto [kind, index] = SettingPlace(lines, line);
  return kind == SettingsLine::Kind::Directory ? copy.directory == index
                                               : copy.datasetString == index;
}

// The items of every Search menu, in menu order, which is the order of the modes.
struct SearchItem {
  SearchMode mode;
  const char* item;  // after the version's name: "GHCN2" + "CountryMenuItem"
  const char* caption;
  const char* logLine;  // after the version's name and a blank
};

const SearchItem kSearchItems[] = {
    {SearchMode::Country, "CountryMenuItem", "By &Country", "Country search selected"},
    {SearchMode::Station, "StationMenuItem", "By &Station", "Station search selected"},
    {SearchMode::Box, "LatitudeMenuItem", "By &Latitude, Longitude, and Elevation",
     "Geographic coordinate search selected"},
    // T, not L: "By &Latitude" has L.
    {SearchMode::List, "ListMenuItem", "By Station Lis&t", "Station list search selected"},
    {SearchMode::Near, "NearMenuItem", "&Near a Point", "Near a point search selected"},
    {SearchMode::Region, "RegionMenuItem", "By &Region", "Region search selected"},
};

QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QRect Rect(const std::array<int, 4>& r) {
  return QRect(r[0], r[1], r[2], r[3]);
}

QString Name(std::string_view name, const char* suffix) {
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
         QString::fromLatin1(suffix);
}

}  // namespace

void MemoLog::AddLine(std::string_view line) {
  memo_->AppendLines(FromBytes(line));
}

void MemoLog::AddLines(const QString& lines) {
  memo_->AppendLines(lines);
}

TVarnelMainForm::TVarnelMainForm(const std::filesystem::path& startupDirectory, QWidget* parent)
    : QMainWindow(parent) {
  settings_.VarnelPath = startupDirectory.string();
  for (const RegisteredVersion& row : Registry())
    settings_.datasets.push_back(EmptySettings(row.settings()));
  searchForms_.resize(Registry().size());
  mapWindows_.resize(Registry().size());
  finishedSearches_.resize(Registry().size());
  copyFailures_.resize(Registry().size());
  missingSaid_.resize(Registry().size());
  setObjectName(QStringLiteral("VarnelMainForm"));
  BuildControls();
  BuildMenus();
  // Placed at 459, 106, with the size it had when it was last closed, or its first size; moved
  // and made smaller only as far as the screen asks.
  const QSize remembered = QSettings().value(kSizeSetting).toSize();
  resize(remembered.isValid() ? remembered.expandedTo(minimumSizeHint()) : FirstSize());
  move(459, 106);
  ui::KeepOnScreen(this);
  // Maximised as it was left; its normal size stays the one remembered, for when it is restored.
  if (QSettings().value(kMaximizedSetting, false).toBool())
    setWindowState(windowState() | Qt::WindowMaximized);
  new ui::WindowKeeper(this);
  LoadSettings();
  LoadOutputDirectory();
}

TVarnelMainForm::~TVarnelMainForm() {
  // Focus leaving an edit while the window goes away is no edit of the user's; it leaves now,
  // while the window can still say so, not when Qt takes its children.
  tearingDown_ = true;
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
    focus->clearFocus();
}

void TVarnelMainForm::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("VarnelMainClient"));
  ui::PaintTeal(client);
  setCentralWidget(client);

  auto* welcome = new QLabel(QStringLiteral("Welcome to Varnel!"), client);
  welcome->setObjectName(QStringLiteral("GettingStartedLabel"));
  welcome->setFont(TimesBold(28));
  welcome->setGeometry(ui::Grown(welcome, {16, 8, 500, 33}));

  auto* guide = new QTextEdit(client);
  guide->setObjectName(QStringLiteral("GettingStartedMemo"));
  guide->setFont(TimesBold(16));
  guide->setReadOnly(true);
  QPalette memoPalette = guide->palette();
  memoPalette.setColor(QPalette::All, QPalette::Base, ui::kTeal);
  memoPalette.setColor(QPalette::All, QPalette::Text, ui::kYellow);
  guide->setPalette(memoPalette);
  // The lines as written, without wrapping. The longest line needs nearly all of the 240
  // pixels: teal on teal, the text does without a frame, and a narrow margin leaves them to it.
  guide->setLineWrapMode(QTextEdit::NoWrap);
  guide->setFrameShape(QFrame::NoFrame);
  guide->document()->setDocumentMargin(2);
  guide->setGeometry(16, 56, 240, 483);
  QStringList lines;
  for (const char* line : kGettingStarted)
    lines << QString::fromLatin1(line);
  guide->setPlainText(lines.join(QLatin1Char('\n')));
  // All of it shows, without scroll bars. A serif face wider than Times New Roman's letters
  // (fonts-liberation missing) wraps what does not fit rather than cut it, and the text grows
  // down as far as its lines need.
  guide->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  guide->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QTextDocument* text = guide->document();
  if (text->size().width() > guide->contentsRect().width()) {
    guide->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setTextWidth(guide->contentsRect().width());
  }
  const int needed = static_cast<int>(std::ceil(text->size().height()));
  if (needed > guide->contentsRect().height()) guide->resize(guide->width(), needed);

  // The settings edits the versions' rows give, in tab order.
  for (std::size_t v = 0; v < Registry().size(); ++v) {
    for (const MainWindowEdit& row : Registry()[v].mainWindowEdits) {
      auto* label = new QLabel(Latin1(row.caption), client);
      label->setObjectName(Latin1(row.label));
      label->setFont(TimesBold(13));
      label->setGeometry(ui::Grown(label, Rect(row.labelGeometry)));

      auto* edit = new QLineEdit(Latin1(row.edit), client);
      edit->setObjectName(Latin1(row.edit));
      edit->setGeometry(Rect(row.editGeometry));
      edit->setPlaceholderText(ui::SettingPlaceholder(Registry()[v].version, row.line));
      ui::SetFieldColour(edit, ui::kPlainColour);
      const std::size_t index = settingsEdits_.size();
      settingsEdits_.push_back({v, row.line, edit});
      ui::InstallFocusColours(edit, [this, index] { SettingsEditExit(index); });
    }
  }

  progressMemo_ = new ui::LogView(client);
  progressMemo_->setObjectName(QStringLiteral("ProgressMemo"));
  // Its scroll bars in the desktop's colours: yellow arrows on the teal window's palette would
  // hardly show.
  QPalette plain = QApplication::palette(progressMemo_);
  plain.setResolveMask(~QPalette::ResolveMask(0));  // every role set here, none inherited
  progressMemo_->setPalette(plain);
  progressMemo_->setGeometry(QRect(kLogPlace, kLogSize));
  progressMemo_->AppendLines(QStringLiteral("ProgressMemo"));
  log_ = MemoLog(progressMemo_);

  // Below the log: every dataset's state.
  auto* datasets = new QPushButton(QStringLiteral("Datasets..."), client);
  datasets->setObjectName(QStringLiteral("DatasetsBtn"));
  datasets->setAutoDefault(false);
  connect(datasets, &QPushButton::clicked, this, &TVarnelMainForm::DatasetsMenuItemClick);

  belowLog_ = new QWidget(client);
  belowLog_->setObjectName(QStringLiteral("BelowLogRow"));
  auto* row = new QHBoxLayout(belowLog_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  belowLog_->hide();  // until a control goes there

  // The specified controls, and a growing text, within the client area at its smallest.
  minimumClient_ = QSize(kLogPlace.x() + kLogSize.width() + kLogRightMargin,
                         kLogPlace.y() + kLogSize.height() + kLogBottomMargin);
  for (const QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control == progressMemo_ || control == belowLog_) continue;
    minimumClient_ = minimumClient_.expandedTo(QSize(control->geometry().right() + 1 + kMargin,
                                                     control->geometry().bottom() + 1 + kMargin));
  }
  client->installEventFilter(this);
  AddBelowLog(datasets);  // which lays the window out
}

void TVarnelMainForm::AddBelowLog(QWidget* control) {
  auto* row = static_cast<QHBoxLayout*>(belowLog_->layout());
  row->insertWidget(row->count() - 1, control);  // before the stretch: from the left
  belowLog_->show();
  LayOut();
}

void TVarnelMainForm::LayOut() {
  QWidget* client = centralWidget();
  // Shown or not with the window: hidden only while it holds no control.
  const int row = !belowLog_->isHidden() ? belowLog_->sizeHint().height() + kRowGap : 0;
  client->setMinimumSize(minimumClient_ + QSize(0, row));
  const QRect log(
      kLogPlace,
      QSize(
          std::max(kLogSize.width(), client->width() - kLogPlace.x() - kLogRightMargin),
          std::max(kLogSize.height(), client->height() - kLogPlace.y() - kLogBottomMargin - row)));
  progressMemo_->setGeometry(log);
  if (row)
    belowLog_->setGeometry(log.left(), log.bottom() + 1 + kRowGap, log.width(), row - kRowGap);
}

bool TVarnelMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == centralWidget() && event->type() == QEvent::Resize) LayOut();
  return QMainWindow::eventFilter(watched, event);
}

QSize TVarnelMainForm::FirstSize() const {
  const QSize client(
      std::max(minimumClient_.width(),
               kLogPlace.x() + progressMemo_->WidthFor(kLogColumns) + kLogRightMargin),
      centralWidget()->minimumHeight());
  return client + QSize(0, menuBar()->sizeHint().height());
}

void TVarnelMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("VarnelMenuMain"));
  auto submenu = [bar](const char* item, const char* caption) {
    QMenu* menu = bar->addMenu(QString::fromLatin1(caption));
    menu->menuAction()->setObjectName(QString::fromLatin1(item));
    return menu;
  };
  auto add = [](QMenu* menu, const char* item, const char* caption) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(item));
    return action;
  };

  QMenu* file = submenu("FileMenuItem", "&File");
  connect(add(file, "ImportMenuItem", "&Import NOAA Downloads..."), &QAction::triggered, this,
          &TVarnelMainForm::ImportMenuItemClick);
  connect(add(file, "DatasetsMenuItem", "&Datasets..."), &QAction::triggered, this,
          &TVarnelMainForm::DatasetsMenuItemClick);
  file->addSeparator();
  // Remembered between runs by the desktop's own store of the program's preferences; off until
  // chosen.
  tablesItem_ = add(file, "TablesMenuItem", "Also write CSV tables");
  tablesItem_->setCheckable(true);
  tablesItem_->setChecked(QSettings().value(kTablesSetting, false).toBool());
  connect(tablesItem_, &QAction::toggled, this,
          [](bool on) { QSettings().setValue(kTablesSetting, on); });
  netcdfItem_ = add(file, "NetcdfMenuItem", "Also write netCDF");
  netcdfItem_->setCheckable(true);
  netcdfItem_->setChecked(QSettings().value(kNetcdfSetting, false).toBool());
  connect(netcdfItem_, &QAction::toggled, this,
          [](bool on) { QSettings().setValue(kNetcdfSetting, on); });
  connect(add(file, "OutputFolderMenuItem", "&Output Folder..."), &QAction::triggered, this,
          &TVarnelMainForm::OutputFolderMenuItemClick);
  file->addSeparator();
  connect(add(file, "ExitMenuItem", "E&xit"), &QAction::triggered, this,
          &TVarnelMainForm::ExitMenuItemClick);

  for (std::size_t m = 0; m < Registry().size(); ++m) {
    const std::string_view name = Registry()[m].version.name;
    // "Search GHCN&2": the version's last character is the accelerator.
    const QString title = QStringLiteral("Search ") + Name(name.substr(0, name.size() - 1), "&") +
                          QChar::fromLatin1(name.back());
    QMenu* search = bar->addMenu(title);
    search->menuAction()->setObjectName(Name(name, "MenuItem"));
    searchMenus_.push_back(search->menuAction());
    for (const SearchItem& item : kSearchItems) {
      QAction* action = search->addAction(QString::fromLatin1(item.caption));
      action->setObjectName(Name(name, item.item));
      connect(action, &QAction::triggered, this,
              [this, m, mode = item.mode] { SearchMenuItemClick(m, mode); });
    }
    search->addSeparator();
    QAction* map = search->addAction(QStringLiteral("Station &Map"));
    map->setObjectName(Name(name, "MapMenuItem"));
    connect(map, &QAction::triggered, this, [this, m] { MapMenuItemClick(m, {}); });
  }

  const auto addDocument = [this, add](QMenu* menu, const MenuDocument& doc, bool help) {
    const std::string item(doc.menuItem), caption(doc.caption);
    connect(add(menu, item.c_str(), caption.c_str()), &QAction::triggered, this,
            [this, file = std::string(doc.file), help] { DocumentMenuItemClick(file, help); });
  };
  // The inventory copies and the help documents of every version, then the program's own help.
  QMenu* inventories = submenu("INVMenuItem", "&Inventories");
  for (const RegisteredVersion& row : Registry()) {
    for (const InventoryView& view : row.inventories)
      addDocument(inventories, {view.menuItem, view.caption, view.copy.copy}, false);
  }
  QMenu* help = submenu("HelpMenuItem", "&Help");
  for (const RegisteredVersion& row : Registry())
    addDocument(help, row.help, true);
  for (const MenuDocument& doc : kHelpDocuments)
    addDocument(help, doc, true);
  connect(add(help, "CopySampleMenuItem", "Copy Sample &Data Here"), &QAction::triggered, this,
          &TVarnelMainForm::CopySampleMenuItemClick);
  connect(add(help, "AboutMenuItem", "&About Varnel"), &QAction::triggered, this,
          &TVarnelMainForm::AboutMenuItemClick);
}

void TVarnelMainForm::LoadSettings() {
  // Stops at the first failing step: later settings keep their initial texts.
  ui::Guard(this, [this] {
    // A version without its settings file here starts empty: a first start, or a version the
    // user does not use. Its file is written when one of its settings is entered.
    std::vector<bool> found(Registry().size());
    for (std::size_t m = 0; m < Registry().size(); ++m) {
      const SettingsLayout layout = Registry()[m].settings();
      std::error_code ec;
      found[m] = std::filesystem::exists(
          std::filesystem::path(settings_.VarnelPath) / layout.fileName, ec);
      settings_.datasets[m] =
          found[m] ? ReadDatasetSettings(settings_.VarnelPath, layout) : EmptySettings(layout);
      for (const SettingsEditBox& edit : settingsEdits_)
        if (edit.version == m)
          edit.box->setText(FromBytes(Value(settings_.datasets[m], m, edit.line)));
      SettingsFollowed(m);
    }
    progressMemo_->Clear();
    for (std::size_t m = 0; m < Registry().size(); ++m) {
      if (found[m]) continue;
      const std::string_view name = Registry()[m].version.name;
      log_.AddLine(std::string(Registry()[m].settingsFile) +
                   " not found here: " + std::string(name) + " settings start empty");
    }
    // The copies start-up cannot do without, then those made where their inventory exists.
    for (const bool required : {true, false}) {
      for (std::size_t m = 0; m < Registry().size(); ++m) {
        if (!found[m]) continue;
        for (const InventoryView& view : Registry()[m].inventories)
          if (view.copy.required == required)
            MakeInventoryCopy(settings_.VarnelPath,
                              DirectoriesIn(settings_.VarnelPath, settings_.datasets[m]),
                              view.copy);
      }
    }
  });
}

void TVarnelMainForm::CopySampleMenuItemClick() {
  // The copy reloads the settings and clears the log, under a run that reads and writes them.
  if (run_.Running()) {
    ui::ShowMessage(this, ui::SearchRun::kRunningText);
    return;
  }
  const std::filesystem::path sample =
      InstalledData(QCoreApplication::applicationDirPath().toStdString(), "sample");
  try {
    CopySampleData(sample, settings_.VarnelPath);
  } catch (const Failure& failure) {
    ui::ShowMessage(this, FromBytes(failure.what()));
    return;
  }
  LoadSettings();
  log_.AddLine("Sample data copied into " + settings_.VarnelPath +
               ": every search of the help now runs here");
}

void TVarnelMainForm::ImportMenuItemClick() {
  // The import writes the settings and the folders a search would read.
  if (run_.Running()) {
    ui::ShowMessage(this, ui::SearchRun::kRunningText);
    return;
  }
  // Where browsers put what they download, where there is such a folder.
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  const QStringList files = ui::FileDialog::OpenFiles(
      this, QStringLiteral("Import NOAA Downloads"),
      !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads
                                                           : FromBytes(settings_.VarnelPath));
  if (files.isEmpty()) return;
  ImportRequest request;
  for (const QString& file : files)
    request.files.push_back(file.toStdString());
  request.settingsDirectory = settings_.VarnelPath;
  auto* dialog = new ui::ImportDialog(files, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const QPointer<ui::ImportDialog> shown(dialog);
  connect(dialog, &ui::ImportDialog::cancelled, this, [this] { run_.Stop(); });
  request.progress = [shown](std::size_t index, std::uint64_t read, std::uint64_t size) {
    QMetaObject::invokeMethod(
        shown.data(),
        [shown, index, read, size] {
          if (shown) shown->Progress(index, read, size);
        },
        Qt::QueuedConnection);
  };
  progressMemo_->Clear();
  log_.AddLine("Importing " + std::to_string(files.size()) +
               (files.size() == 1 ? " download" : " downloads"));
  dialog->show();
  run_.Start(
      [request](ProgressLog& log, const std::atomic<bool>* stop) mutable {
        request.stop = stop;
        ImportDownloads(ImportTargets(), request, log);
      },
      [this, shown](std::exception_ptr failure) {
        if (shown) shown->Finish();
        ReloadSettings();
        if (!failure) return;
        try {
          std::rethrow_exception(failure);
        } catch (const ImportStopped& e) {
          log_.AddLine(e.what());
        } catch (const IoFailure& e) {
          log_.AddLine("Import failed: " + std::string(e.what()) + " (" + e.Detail() + ")");
          log_.AddLine("Nothing imported: every file and setting is as it was");
          ui::ReportError(this, e.what(), e.Detail());
        } catch (const std::exception& e) {
          log_.AddLine("Import failed: " + std::string(e.what()));
          log_.AddLine("Nothing imported: every file and setting is as it was");
          ui::ShowMessage(this, FromBytes(e.what()));
        }
      });
}

void TVarnelMainForm::DatasetsMenuItemClick() {
  // Edits typed and not yet left count there too.
  CommitPendingEdit();
  if (!datasetsWindow_) {
    datasetsWindow_ = std::make_unique<ui::DatasetsWindow>(ImportTargets(), *this);
    datasetsWindow_->setAttribute(Qt::WA_QuitOnClose, false);  // the main window alone ends it
  } else if (datasetsWindow_->isVisible()) {
    datasetsWindow_->Refresh();  // asked again: what the folders hold now
  }
  datasetsWindow_->show();
  datasetsWindow_->raise();
  datasetsWindow_->activateWindow();
}

void TVarnelMainForm::ReloadSettings() {
  ui::Guard(this, [this] {
    for (std::size_t m = 0; m < Registry().size(); ++m) {
      const SettingsLayout layout = Registry()[m].settings();
      std::error_code ec;
      if (!std::filesystem::exists(std::filesystem::path(settings_.VarnelPath) / layout.fileName,
                                   ec))
        continue;
      settings_.datasets[m] = ReadDatasetSettings(settings_.VarnelPath, layout);
      SettingsFollowed(m);
      for (const InventoryView& view : Registry()[m].inventories) {
        try {
          MakeInventoryCopy(settings_.VarnelPath,
                            DirectoriesIn(settings_.VarnelPath, settings_.datasets[m]), view.copy);
        } catch (const Failure&) {
          // For viewing only: the search says what is missing.
        }
      }
    }
  });
}

void TVarnelMainForm::SettingsEditExit(std::size_t row) {
  if (tearingDown_) return;
  // Saved on every exit, changed or not.
  const SettingsEditBox& edit = settingsEdits_[row];
  Save(edit.version, edit.line, edit.box->text().toStdString());
}

void TVarnelMainForm::Save(std::size_t version, std::size_t line, const std::string& value) {
  DatasetSettings& dataset = settings_.datasets[version];
  Value(dataset, version, line) = value;
  WriteDatasetSettings(settings_.VarnelPath, Registry()[version].settings(), dataset);
  SettingsFollowed(version);
  // A directory that is not there is said once, when it is left, not at the first search.
  const std::span<const SettingsLine> lines = Registry()[version].version.settings;
  if (line == 0 || lines[line - 1].kind == SettingsLine::Kind::Directory) {
    const std::string resolved = DatasetDirectoryIn(settings_.VarnelPath, value);
    std::string& said = missingSaid_[version][line];
    std::error_code ec;
    if (value.empty() || std::filesystem::is_directory(resolved, ec)) {
      said.clear();
    } else if (said != value) {
      said = value;
      // "The GHCN4 directory", "The GHCN4 precipitation directory".
      std::string what = line == 0 ? "directory" : AsciiLower(lines[line - 1].caption);
      if (what.ends_with(':')) what.pop_back();
      log_.AddLine("The " + std::string(Registry()[version].version.name) + " " + what + " " +
                   Quoted(value) + " does not exist" +
                   (resolved != value ? " (" + resolved + ")" : ""));
    }
  }
  // The copies that read the value follow it. They serve only for viewing, and a setting is
  // often wrong while it is being put right: a copy that fails is said once in the log, not
  // reported at every edit left.
  std::optional<std::string> failed, detail;
  for (const InventoryView& view : Registry()[version].inventories) {
    if (!CopyFollows(view.copy, Registry()[version].version.settings, line)) continue;
    try {
      MakeInventoryCopy(settings_.VarnelPath, DirectoriesIn(settings_.VarnelPath, dataset),
                        view.copy);
    } catch (const IoFailure& e) {
      if (!failed) {
        failed = e.what();
        detail = e.Detail();
      }
    } catch (const Failure& e) {
      if (!failed) failed = e.what();
    }
  }
  std::string& reported = copyFailures_[version];
  if (!failed) {
    reported.clear();
    return;
  }
  if (*failed == reported) return;  // the same failure, of this file or another of the version
  reported = *failed;
  log_.AddLine(std::string(Registry()[version].version.name) + " inventories not copied: " +
               *failed + (detail && !detail->empty() ? " (" + *detail + ")" : ""));
}

void TVarnelMainForm::SettingsFollowed(std::size_t version) {
  // Every place that shows the settings shows them as they now are, but for an edit being
  // typed into.
  for (const SettingsEditBox& edit : settingsEdits_) {
    if (edit.version != version || ui::EditEntered(edit.box)) continue;
    edit.box->setText(FromBytes(Value(settings_.datasets[version], version, edit.line)));
  }
  if (datasetsWindow_) datasetsWindow_->SettingsChanged();
  for (const auto& form : searchForms_[version])
    if (form) form->SettingsChanged();
  if (mapWindows_[version]) mapWindows_[version]->SettingsChanged();
}

void TVarnelMainForm::CommitPendingEdit() {
  // A search window's settings edit (GHCN4 keeps its settings there) as the main window's.
  for (const auto& forms : searchForms_)
    for (const auto& form : forms)
      if (form && form->isVisible()) ui::Guard(this, [&form] { form->CommitPendingEdit(); });
  for (std::size_t row = 0; row < settingsEdits_.size(); ++row) {
    const SettingsEditBox& setting = settingsEdits_[row];
    // Entered and changed: an edit merely passed through has nothing to save.
    if (ui::EditEntered(setting.box) &&
        setting.box->text().toStdString() !=
            Value(settings_.datasets[setting.version], setting.version, setting.line)) {
      ui::Guard(this, [this, row] { SettingsEditExit(row); });
    }
  }
}

bool TVarnelMainForm::WritesTables() const {
  return tablesItem_->isChecked();
}

bool TVarnelMainForm::WritesNetcdf() const {
  return netcdfItem_->isChecked();
}

void TVarnelMainForm::closeEvent(QCloseEvent* event) {
  if (run_.Running()) {
    // A run that ends while the question is up leaves nothing to ask: Varnel quits, as asked.
    if (!ui::Ask(this, QStringLiteral("A search is running. Stop it and quit Varnel?"),
                 [this] { return !run_.Running(); })) {
      event->ignore();
      return;
    }
    run_.StopAndWait();
  }
  CommitPendingEdit();
  for (const auto& forms : searchForms_)
    for (const auto& form : forms)
      if (form && form->isVisible()) form->RememberTexts();
  QSettings().setValue(kSizeSetting,
                       isMaximized() || isFullScreen() ? normalGeometry().size() : size());
  QSettings().setValue(kMaximizedSetting, isMaximized());
  QMainWindow::closeEvent(event);
}

void TVarnelMainForm::LoadOutputDirectory() {
  const std::string& startup = settings_.VarnelPath;
  const QString remembered = QSettings().value(OutputFolderKey(startup)).toString();
  std::error_code ec;
  if (remembered.isEmpty() || std::filesystem::is_directory(remembered.toStdString(), ec)) {
    SetOutputDirectory(remembered.isEmpty() ? startup : remembered.toStdString());
    return;
  }
  // Moved or on a disk not mounted: the searches write where Varnel started, and the log says
  // so, rather than each search failing; the choice stays for when the folder is back.
  SetOutputDirectory(startup);
  log_.AddLine("Output folder " + Quoted(remembered.toStdString()) +
               " not found: the searches write to " + startup);
}

void TVarnelMainForm::SetOutputDirectory(const std::string& directory) {
  outputDirectory_ = directory;
  setWindowTitle(QString::fromLatin1(ui::kApplicationTitle) + QStringLiteral(" - ") +
                 FromBytes(directory));
}

void TVarnelMainForm::OutputFolderMenuItemClick() {
  const QString chosen = ui::FileDialog::ChooseFolder(this, QStringLiteral("Output Folder"),
                                                      FromBytes(outputDirectory_));
  if (chosen.isEmpty()) return;  // cancelled: the searches write where they did
  const std::string directory =
      std::filesystem::path(chosen.toStdString()).lexically_normal().string();
  SetOutputDirectory(directory);
  QSettings().setValue(OutputFolderKey(settings_.VarnelPath), FromBytes(directory));
}

std::string TVarnelMainForm::CommandOf(const Version& version) const {
  return std::string(Registry()[IndexOf(version)].command);
}

std::size_t TVarnelMainForm::IndexOf(const Version& version) const {
  for (std::size_t v = 0; v < Registry().size(); ++v)
    if (&Registry()[v].version == &version) return v;
  throw std::logic_error("no registered version");
}

bool TVarnelMainForm::SettingsEditedInSearchWindows(const Version& version) const {
  return Registry()[IndexOf(version)].mainWindowEdits.empty();
}

void TVarnelMainForm::SaveSetting(const Version& version, std::size_t line,
                                  const std::string& value) {
  Save(IndexOf(version), line, value);
}

void TVarnelMainForm::SearchMenuItemClick(std::size_t version, SearchMode mode) {
  const RegisteredVersion& row = Registry()[version];
  std::unique_ptr<ui::SearchForm>& form = searchForms_[version][static_cast<std::size_t>(mode)];
  if (!form) {
    form = ui::MakeSearchForm(mode, row.version, *this);
    form->setAttribute(Qt::WA_QuitOnClose, false);  // the main window alone ends the program
  }
  progressMemo_->Clear();
  const char* logLine = kSearchItems[static_cast<std::size_t>(mode)].logLine;
  log_.AddLine(std::string(row.version.name) + " " + logLine);
  // A directory typed and not left is the one the window shows and searches.
  CommitPendingEdit();
  form->show();
  form->raise();
  form->activateWindow();
  SetSearchMenusEnabled(false);
}

ui::SearchForm* TVarnelMainForm::OpenSearchForm(std::size_t version, SearchMode mode) {
  std::unique_ptr<ui::SearchForm>& form = searchForms_[version][static_cast<std::size_t>(mode)];
  if (!form || !form->isVisible()) {
    // Opening a window clears the log, which the run going is writing.
    if (run_.Running()) {
      QWidget* asking = QApplication::activeWindow();
      ui::ShowMessage(asking ? asking : this, ui::SearchRun::kRunningText);
      return nullptr;
    }
    SearchMenuItemClick(version, mode);
  }
  form->raise();
  form->activateWindow();
  return form->Running() ? nullptr : form.get();
}

void TVarnelMainForm::MapMenuItemClick(std::size_t version, const MapRequest& typed) {
  std::unique_ptr<ui::MapWindow>& map = mapWindows_[version];
  if (!map) {
    const Version& shown = Registry()[version].version;
    map = std::make_unique<ui::MapWindow>(shown, *this, ui::MapFiles::Installed(shown));
    map->setAttribute(Qt::WA_QuitOnClose, false);  // the main window alone ends the program
    if (const auto& finished = finishedSearches_[version])
      map->SearchEnded(finished->request, finished->env);
  }
  map->ShowTyped(typed);
  map->show();
  map->raise();
  map->activateWindow();
}

ImportTarget TVarnelMainForm::TargetOf(const Version& version) const {
  return varnel::TargetOf(Registry()[IndexOf(version)]);
}

void TVarnelMainForm::ShowMap(const Version& version, const MapRequest& typed) {
  MapMenuItemClick(IndexOf(version), typed);
}

void TVarnelMainForm::SearchEnded(const Version& version, const SearchRequest& request,
                                  const SearchEnvironment& env) {
  const std::size_t v = IndexOf(version);
  finishedSearches_[v] = FinishedSearch{request, env};
  if (mapWindows_[v]) mapWindows_[v]->SearchEnded(request, env);
}

void TVarnelMainForm::UseBox(const Version& version, const MapBox& box) {
  if (auto* form = OpenSearchForm(IndexOf(version), SearchMode::Box))
    static_cast<ui::LatLonForm*>(form)->FillBox(box);
}

void TVarnelMainForm::UseStation(const Version& version, const std::string& countryCode,
                                 const std::string& stationCode) {
  if (auto* form = OpenSearchForm(IndexOf(version), SearchMode::Station))
    static_cast<ui::StationForm*>(form)->FillStation(countryCode, stationCode);
}

void TVarnelMainForm::UsePoint(const Version& version, const std::string& latitude,
                               const std::string& longitude) {
  if (auto* form = OpenSearchForm(IndexOf(version), SearchMode::Near))
    static_cast<ui::NearForm*>(form)->FillPoint(latitude, longitude);
}

void TVarnelMainForm::UsePolygon(const Version& version, const std::string& path) {
  if (auto* form = OpenSearchForm(IndexOf(version), SearchMode::Region))
    static_cast<ui::RegionForm*>(form)->FillPolygonFile(path);
}

void TVarnelMainForm::SetSearchMenusEnabled(bool enabled) {
  for (QAction* menu : searchMenus_)
    menu->setEnabled(enabled);
}

ui::DocumentPlace TVarnelMainForm::FindHelpDocument(const QString& file) const {
  namespace fs = std::filesystem;
  ui::DocumentPlace place;
  const fs::path name = fs::path(file.toStdString());
  for (const fs::path& dir : {fs::path(settings_.VarnelPath), HelpDirectory()}) {
    const QString path = FromBytes((dir / name).lexically_normal().string());
    std::error_code ec;
    if (fs::exists(path.toStdString(), ec)) {
      place.path = path;
      return place;
    }
    place.tried << path;
  }
  return place;
}

void TVarnelMainForm::DocumentMenuItemClick(const std::string& file, bool help) {
  const QString name = QString::fromStdString(file);
  QWidget* window = nullptr;
  if (help) {
    const ui::DocumentPlace place = FindHelpDocument(name);
    if (place.path.isEmpty())
      return ui::ShowMessage(this, ui::MissingDocumentText(name, place.tried));
    if (!helpWindow_) {
      helpWindow_ = std::make_unique<ui::HelpWindow>(
          [this](const QString& other) { return FindHelpDocument(other); });
    }
    if (!helpWindow_->Open(place.path)) return;
    window = helpWindow_.get();
  } else {
    const QString path =
        FromBytes((std::filesystem::path(settings_.VarnelPath) / file).lexically_normal().string());
    std::error_code ec;
    if (!std::filesystem::exists(path.toStdString(), ec))
      return ui::ShowMessage(this, ui::MissingDocumentText(name, {path}));
    // One window per inventory, read anew each time: the copy may have been remade.
    std::unique_ptr<ui::TextWindow>& text = textWindows_[file];
    if (!text) text = std::make_unique<ui::TextWindow>();
    if (!text->Open(path)) return;
    window = text.get();
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void TVarnelMainForm::ExitMenuItemClick() {
  close();
}

void TVarnelMainForm::AboutMenuItemClick() {
  if (aboutDialog_) aboutDialog_->exec();
}

const DatasetSettings& TVarnelMainForm::Dataset(const Version& version) const {
  return settings_.datasets[IndexOf(version)];
}

void TVarnelMainForm::ShowMainWindow() {
  show();
}

void TVarnelMainForm::SearchWindowClosed(const ui::SearchForm& closing) {
  // The map may have opened a second search window beside the first: the menus wait for both.
  for (const auto& forms : searchForms_)
    for (const auto& form : forms)
      if (form && form.get() != &closing && form->isVisible()) return;
  SetSearchMenusEnabled(true);
}

}  // namespace varnel::app
