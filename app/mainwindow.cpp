#include "app/mainwindow.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <filesystem>
#include <vector>

#include "app/aboutdialog.h"
#include "ui/toolkit.h"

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
    "time and date stamps for the ",
    "GHCN3 data files in the text ",
    "boxes at right.",
    "",
    "Use the \"Search\" menus above ",
    "to select the type of search to run.",
};

struct Document {
  const char* item;
  const char* caption;
  const char* file;
};

const Document kInventories[] = {
    {"GHCN1MPRMenuItem", "&1 GHCN1 Precipitation Site Inventory", "precip_statinv.txt"},
    {"GHCN1SEAMenuItem", "&2 GHCN1 Sea-Level Pressure Site Inventory", "press_sea_statinv.txt"},
    {"GHCN1STAMenuItem", "&3 GHCN1 Station Pressure Site Inventory", "press_sta_statinv.txt"},
    {"GHCN1MMTMenuItem", "&4 GHCN1Temperature Site Inventory", "temp_statinv.txt"},
    {"GHCN2MPRMenuItem", "&5 GHCN2 Precipitation Site Inventory", "v2_prcp_inv.txt"},
    {"GHCN2ADJMenuItem", "&6 GHCN2 Adjusted Precipitation Site Inventory", "v2_prcp_adj_inv.txt"},
    {"GHCN2SLPMenuItem", "&7 GHCN2 Sea-Level Pressure Site Inventory", "v2_slp_inv.txt"},
    {"GHCN2MMTMenuItem", "&8 GHCN2 Temperature Site Inventory", "v2_temperature_inv.txt"},
    {"GHCN3TAVGUMenuItem", "&9 GHCN3 Mean Temperature Site Inventory", "ghcnm_v3_tavg_inv.txt"},
    {"GHCN3TMAXUMenuItem", "10 GHCN3 Ma&ximum Temperature Site Inventory", "ghcnm_v3_tmax_inv.txt"},
    {"GHCN3TMINUMenuItem", "11 GHCN3 Mi&nimum Temperature Site Inventory", "ghcnm_v3_tmin_inv.txt"},
};

const Document kHelpDocuments[] = {
    {"GHCN1HelpMenuItem", "GHCN Version &1 Help", "GHCN1.chm"},
    {"GHCN2HelpMenuItem", "GHCN Version &2 Help", "GHCN2.chm"},
    {"GHCN3HelpMenuItem", "GHCN Version &3 Help", "GHCN3.chm"},
    {"VarnelHelpMenuItem", "&Varnel Help", "Varnel.chm"},
    {"HistoryHelpMenuItem", "Varnel &Update History", "VarnelVersions.chm"},
};

struct SettingsEdit {
  const char* edit;
  const char* label;
  const char* caption;
  QRect labelGeometry;
  QRect editGeometry;
  std::string Settings::*value;
  SettingsFile file;
  std::vector<InventoryCopy> copies;  // remade in this order on leaving the edit
};

using Copy = InventoryCopy;

const std::vector<SettingsEdit>& SettingsEdits() {
  static const std::vector<SettingsEdit> rows = {
      {"GHCN1DirEdit",
       "GHCN1DirLabel",
       "GHCN1 Directory:",
       {264, 56, 110, 18},
       {264, 80, 376, 23},
       &Settings::GHCN1Path,
       SettingsFile::Ghcn1,
       {}},
      {"GHCN2DirEdit",
       "GHCN2DirLabel",
       "GHCN2 Directory:",
       {264, 112, 110, 18},
       {264, 136, 376, 23},
       &Settings::GHCN2Path,
       SettingsFile::Ghcn2,
       {}},
      {"GHCN3DirEdit",
       "GHCN3DirLabel",
       "GHCN3 Directory:",
       {266, 168, 110, 18},
       {264, 192, 376, 23},
       &Settings::GHCN3Path,
       SettingsFile::Ghcn3,
       {Copy::Tavg, Copy::Tmax, Copy::Tmin}},
      {"GHCN3TavgEdit",
       "GHCN3TavgLabel",
       "TAVG string:",
       {264, 232, 80, 18},
       {352, 232, 288, 23},
       &Settings::GHCN3TavgName,
       SettingsFile::Ghcn3,
       {Copy::Tavg}},
      {"GHCN3TmaxEdit",
       "GHCN3TmaxLabel",
       "TMAX string:",
       {264, 272, 83, 18},
       {352, 272, 288, 23},
       &Settings::GHCN3TmaxName,
       SettingsFile::Ghcn3,
       {Copy::Tmax}},
      {"GHCN3TminEdit",
       "GHCN3TminLabel",
       "TMIN string:",
       {264, 312, 79, 18},
       {350, 312, 288, 23},
       &Settings::GHCN3TminName,
       SettingsFile::Ghcn3,
       {Copy::Tmin}},
  };
  return rows;
}

// One row per search window, in menu order.
struct SearchItem {
  const char* item;
  const char* caption;
  const char* logLine;
  std::unique_ptr<ui::SearchForm> (*make)(ui::SearchHost& host);  // null: no window yet
};

template <class Form>
std::unique_ptr<ui::SearchForm> Make(ui::SearchHost& host) {
  return std::make_unique<Form>(host);
}

const SearchItem kSearchItems[9] = {
    {"GHCN1CountryMenuItem", "By &Country", "GHCN1 Country search selected", nullptr},
    {"GHCN1StationMenuItem", "By &Station", "GHCN1 Station search selected", nullptr},
    {"GHCN1LatitudeMenuItem", "By &Latitude, Longitude, and Elevation",
     "GHCN1 Geographic coordinate search selected", nullptr},
    {"GHCN2CountryMenuItem", "By &Country", "GHCN2 Country search selected",
     &Make<ui::TGHCN2CountryForm>},
    {"GHCN2StationMenuItem", "By &Station", "GHCN2 Station search selected",
     &Make<ui::TGHCN2StationForm>},
    {"GHCN2LatitudeMenuItem", "By &Latitude, Longitude, and Elevation",
     "GHCN2 Geographic coordinate search selected", &Make<ui::TGHCN2LatLonForm>},
    {"GHCN3CountryMenuItem", "By &Country", "GHCN3 Country search selected",
     &Make<ui::TGHCN3CountryForm>},
    {"GHCN3StationMenuItem", "By &Station", "GHCN3 Station search selected",
     &Make<ui::TGHCN3StationForm>},
    {"GHCN3LatitudeMenuItem", "By &Latitude, Longitude, and Elevation",
     "GHCN3 Geographic coordinate search selected", &Make<ui::TGHCN3LatLonForm>},
};

}  // namespace

void MemoLog::AddLine(std::string_view line) {
  memo_->appendPlainText(FromBytes(line));
}

TVarnelMainForm::TVarnelMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("VarnelMainForm"));
  setWindowTitle(QString::fromLatin1(ui::kApplicationTitle));
  BuildControls();
  BuildMenus();
  // The client area is 658 x 557 below the menu bar.
  resize(658, 557 + menuBar()->sizeHint().height());
  move(459, 106);
  FormCreate();
}

TVarnelMainForm::~TVarnelMainForm() {
  // Focus leaving an edit while the window goes away is no edit of the user's.
  tearingDown_ = true;
}

void TVarnelMainForm::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("VarnelMainClient"));
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, ui::kTeal);
  palette.setColor(QPalette::WindowText, ui::kYellow);
  client->setPalette(palette);
  client->setAutoFillBackground(true);
  setCentralWidget(client);

  auto* welcome = new QLabel(QStringLiteral("Welcome to Varnel!"), client);
  welcome->setObjectName(QStringLiteral("GettingStartedLabel"));
  welcome->setFont(TimesBold(28));
  welcome->setGeometry(16, 8, 500, 33);

  auto* guide = new QPlainTextEdit(client);
  guide->setObjectName(QStringLiteral("GettingStartedMemo"));
  guide->setFont(TimesBold(16));
  guide->setReadOnly(true);
  QPalette memoPalette = guide->palette();
  memoPalette.setColor(QPalette::All, QPalette::Base, ui::kTeal);
  memoPalette.setColor(QPalette::All, QPalette::Text, ui::kYellow);
  guide->setPalette(memoPalette);
  QStringList lines;
  for (const char* line : kGettingStarted)
    lines << QString::fromLatin1(line);
  guide->setPlainText(lines.join(QLatin1Char('\n')));
  guide->setGeometry(16, 56, 240, 483);

  for (std::size_t index = 0; index < SettingsEdits().size(); ++index) {
    const SettingsEdit& row = SettingsEdits()[index];
    auto* label = new QLabel(QString::fromLatin1(row.caption), client);
    label->setObjectName(QString::fromLatin1(row.label));
    label->setFont(TimesBold(13));
    QRect geometry = row.labelGeometry;
    // A substitute for Times New Roman may run wider: grow rather than cut the text.
    geometry.setWidth(std::max(geometry.width(), label->sizeHint().width()));
    label->setGeometry(geometry);

    auto* edit = new QLineEdit(QString::fromLatin1(row.edit), client);
    edit->setObjectName(QString::fromLatin1(row.edit));
    edit->setGeometry(row.editGeometry);
    ui::SetFieldColour(edit, ui::kPlainColour);
    ui::InstallFocusColours(edit, [this, index] { SettingsEditExit(index); });
  }

  progressMemo_ = new QPlainTextEdit(client);
  progressMemo_->setObjectName(QStringLiteral("ProgressMemo"));
  progressMemo_->setReadOnly(true);
  progressMemo_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  progressMemo_->setGeometry(264, 352, 376, 186);
  progressMemo_->setPlainText(QStringLiteral("ProgressMemo"));
  log_ = MemoLog(progressMemo_);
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
  connect(add(file, "ExitMenuItem", "E&xit"), &QAction::triggered, this,
          &TVarnelMainForm::ExitMenuItemClick);

  const char* const searchMenus[3][2] = {{"GHCN1MenuItem", "Search GHCN&1"},
                                         {"GHCN2MenuItem", "Search GHCN&2"},
                                         {"GHCN3MenuItem", "Search GHCN&3"}};
  for (std::size_t menu = 0; menu < 3; ++menu) {
    QMenu* search = submenu(searchMenus[menu][0], searchMenus[menu][1]);
    searchMenus_[menu] = search->menuAction();
    for (std::size_t row = menu * 3; row < menu * 3 + 3; ++row) {
      const SearchItem& item = kSearchItems[row];
      QAction* action = add(search, item.item, item.caption);
      action->setEnabled(item.make != nullptr);
      connect(action, &QAction::triggered, this, [this, row] { SearchMenuItemClick(row); });
    }
  }

  auto addDocuments = [this, add](QMenu* menu, const auto& documents) {
    for (const Document& doc : documents) {
      connect(add(menu, doc.item, doc.caption), &QAction::triggered, this,
              [this, &doc] { ui::OpenDocument(settings_.VarnelPath, doc.file); });
    }
  };
  addDocuments(submenu("INVMenuItem", "&Inventories"), kInventories);
  QMenu* help = submenu("HelpMenuItem", "&Help");
  addDocuments(help, kHelpDocuments);
  connect(add(help, "AboutMenuItem", "&About Varnel"), &QAction::triggered, this,
          &TVarnelMainForm::AboutMenuItemClick);
}

QLineEdit* TVarnelMainForm::SettingsEditBox(std::size_t row) const {
  return findChild<QLineEdit*>(QString::fromLatin1(SettingsEdits()[row].edit));
}

void TVarnelMainForm::FormCreate() {
  // Stops at the first failing step: later settings keep their initial texts.
  ui::Guard(this, [this] {
    settings_.VarnelPath = std::filesystem::current_path().string();
    for (SettingsFile file : {SettingsFile::Ghcn1, SettingsFile::Ghcn2, SettingsFile::Ghcn3}) {
      ReadSettings(file, settings_);
      for (std::size_t row = 0; row < SettingsEdits().size(); ++row) {
        const SettingsEdit& edit = SettingsEdits()[row];
        if (edit.file == file) SettingsEditBox(row)->setText(FromBytes(settings_.*edit.value));
      }
    }
    progressMemo_->clear();
    for (Copy copy : {Copy::Tavg, Copy::Tmax, Copy::Tmin})
      MakeCopy(settings_, copy);
  });
}

void TVarnelMainForm::SettingsEditExit(std::size_t row) {
  if (tearingDown_) return;
  // Saved on every exit, changed or not; the copies follow the saved value.
  const SettingsEdit& edit = SettingsEdits()[row];
  settings_.*edit.value = SettingsEditBox(row)->text().toStdString();
  WriteSettings(edit.file, settings_);
  for (Copy copy : edit.copies)
    MakeCopy(settings_, copy);
}

void TVarnelMainForm::SearchMenuItemClick(std::size_t row) {
  const SearchItem& item = kSearchItems[row];
  if (!item.make) return;
  std::unique_ptr<ui::SearchForm>& form = searchForms_[row];
  if (!form) {
    form = item.make(*this);
    form->setAttribute(Qt::WA_QuitOnClose, false);  // the main window alone ends the program
  }
  form->show();
  form->raise();
  form->activateWindow();
  progressMemo_->clear();
  log_.AddLine(item.logLine);
  SetSearchMenusEnabled(false);
}

ui::SearchForm* TVarnelMainForm::searchForm(std::string_view menuItem) const {
  for (std::size_t row = 0; row < searchForms_.size(); ++row)
    if (kSearchItems[row].item == menuItem) return searchForms_[row].get();
  return nullptr;
}

void TVarnelMainForm::SetSearchMenusEnabled(bool enabled) {
  for (QAction* menu : searchMenus_)
    menu->setEnabled(enabled);
}

void TVarnelMainForm::ExitMenuItemClick() {
  close();
}

void TVarnelMainForm::AboutMenuItemClick() {
  if (aboutDialog_) aboutDialog_->exec();
}

std::string TVarnelMainForm::DatasetDirectory(std::string_view version) const {
  if (version == "GHCN1") return settings_.GHCN1Path;
  if (version == "GHCN2") return settings_.GHCN2Path;
  return settings_.GHCN3Path;
}

DatasetNames TVarnelMainForm::Ghcn3Names() const {
  return {settings_.GHCN3TavgName, settings_.GHCN3TmaxName, settings_.GHCN3TminName};
}

void TVarnelMainForm::ShowMainWindow() {
  show();
}

void TVarnelMainForm::SearchWindowClosed() {
  SetSearchMenusEnabled(true);
}

}  // namespace varnel::app
