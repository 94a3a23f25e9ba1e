// NOAA's downloads imported through File > Import NOAA Downloads... with its progress and Cancel,
// and the state of every dataset in File > Datasets..., driven through the dialogs' seams.
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>

#include "app/mainwindow.h"
#include "gui_test.h"
#include "support/archives.h"
#include "support/fixtures.h"
#include "ui/datasets.h"

namespace varnel::app {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::JoinLines;
using testing::kSample;
using testing::kSampleStem4;
using testing::ReadBytes;
using testing::TabTo;
using testing::WriteBytes;

class DatasetsTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    downloads_ = dir() / "downloads";
    fs::create_directory(downloads_);
    home_ = dir() / "home";
    fs::create_directory(home_);
  }
  void TearDown() override {
    main_.reset();
    GuiTest::TearDown();
  }

  void Start() {
    main_ = std::make_unique<TVarnelMainForm>(home_);
    main_->show();
  }
  QString Memo() const { return Child<ui::LogView>(main_.get(), "ProgressMemo")->Text(); }
  // Chooses the files in the menu item's dialog; the import runs beside the window.
  void Import(const std::vector<fs::path>& files) {
    QStringList paths;
    for (const fs::path& f : files)
      paths << QString::fromStdString(f.string());
    ui::FileDialog::SetNextAnswer(paths.join(QLatin1Char('\n')));
    main_->findChild<QAction*>("ImportMenuItem")->trigger();
  }
  bool ImportEnded() {
    return QTest::qWaitFor([this] { return !main_->Runner().Running(); }, 60000);
  }
  ui::DatasetsWindow* OpenDatasets() {
    QTest::mouseClick(Child<QPushButton>(main_.get(), "DatasetsBtn"), Qt::LeftButton);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<ui::DatasetsWindow*>(w); window && window->isVisible())
        return window;
    ADD_FAILURE() << "no datasets window";
    return nullptr;
  }
  QString Status(const ui::DatasetsWindow* window, const char* version) {
    return Child<QLabel>(window, QString(version) + "DatasetsStatusLabel")->text();
  }

  fs::path downloads_, home_;
  std::unique_ptr<TVarnelMainForm> main_;
};

// The two GHCN4 archives a day apart and GMP4's archive with its inventory, chosen together:
// a progress bar each, the settings everywhere in step, the state at a glance, and a search.
TEST_F(DatasetsTest, ImportedDownloadsSearchAtOnceAndShowEverywhere) {
  testing::WriteGhcn4Archive(downloads_ / "ghcnm.tavg.latest.qcu.tar.gz", "qcu", "20240101");
  testing::WriteGhcn4Archive(downloads_ / "ghcnm.tavg.latest.qcf.tar.gz", "qcf", "20240102");
  const fs::path gmp4 = downloads_ / "ghcn-m_v4.00.00_prcp_s16970101_e20240101_c20240102.tar.gz";
  testing::WriteGmp4Archive(gmp4);
  fs::copy_file(kSample / "ghcn4p" / "ghcn-m_v4_prcp_inventory.txt",
                downloads_ / "ghcn-m_v4_prcp_inventory.txt");
  Start();
  const ui::DatasetsWindow* datasets = OpenDatasets();
  ASSERT_NE(datasets, nullptr);
  EXPECT_EQ(Status(datasets, "GHCN4"), "No directory set");
  Import({downloads_ / "ghcnm.tavg.latest.qcu.tar.gz", downloads_ / "ghcnm.tavg.latest.qcf.tar.gz",
          gmp4, downloads_ / "ghcn-m_v4_prcp_inventory.txt"});
  // Where the dialog started (the downloads folder, where there is one), and its bars, one a
  // download.
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  EXPECT_EQ(ui::FileDialog::TakeAsked(),
            std::vector<QString>{!downloads.isEmpty() && QFileInfo(downloads).isDir()
                                     ? downloads
                                     : QString::fromStdString(home_)});
  const auto* dialog = main_->findChild<QDialog*>("ImportDialog");
  ASSERT_NE(dialog, nullptr);
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(dialog->findChild<QProgressBar*>(QStringLiteral("ImportProgressBar%1").arg(i)),
              nullptr);
  const QPointer<const QDialog> progress(dialog);
  ASSERT_TRUE(ImportEnded());
  EXPECT_TRUE(QTest::qWaitFor([&progress] { return !progress || !progress->isVisible(); }));
  const std::string qcu = "ghcnm.tavg.v4.0.1.20240101", qcf = "ghcnm.tavg.v4.0.1.20240102";
  EXPECT_TRUE(
      Memo().contains(QString::fromStdString("GHCN4.ini names ghcn4, " + qcu + ", ghcn4p, " + qcf)))
      << Memo().toStdString();
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(ReadBytes(home_ / "GHCN4.ini"), JoinLines({"ghcn4", qcu, "ghcn4p", qcf}));
  // The inventory copied for the Inventories menu.
  EXPECT_EQ(ReadBytes(home_ / "ghcnm_v4_prcp_inv.txt"),
            JoinLines(testing::SplitLines(
                ReadBytes(kSample / "ghcn4p" / "ghcn-m_v4_prcp_inventory.txt"))));

  // The datasets window follows, each edition with its date.
  EXPECT_EQ(Child<QLineEdit>(datasets, "GHCN4DatasetsDirEdit")->text(), "ghcn4");
  EXPECT_EQ(Child<QComboBox>(datasets, "GHCN4DatasetsTavgAdjCombo")->currentText(),
            QString::fromStdString(qcf));
  EXPECT_EQ(Child<QLineEdit>(datasets, "GHCN4DatasetsPrcpDirEdit")->text(), "ghcn4p");
  EXPECT_EQ(Status(datasets, "GHCN4"),
            "20 stations, qcu 2024-01-01 and qcf 2024-01-02, 2015-2018; precipitation: 18 "
            "stations, 2010-2018");

  // So does every search window, which searches at once.
  main_->findChild<QAction*>("GHCN4CountryMenuItem")->trigger();
  ui::SearchForm* form = testing::FormOf("GHCN4CountryMenuItem");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Child<QLineEdit>(form, "GHCN4CountryTavgEdit")->text(), QString::fromStdString(qcu));
  EXPECT_EQ(Child<QLineEdit>(form, "GHCN4CountryTavgAdjEdit")->text(), QString::fromStdString(qcf));
  Child<QLineEdit>(form, "GHCN4CountryNameEdit")->setText("Canada");
  Child<QLineEdit>(form, "GHCN4CountryCodeEdit")->setText("CA");
  testing::ClickSearch(form);
  EXPECT_TRUE(Memo().endsWith(QString::fromStdString(testing::Summary(home_, 5, 7))))
      << Memo().toStdString();
  EXPECT_TRUE(fs::exists(home_ / "Canada_v4.prcp.dat"));
  EXPECT_TRUE(BoxTexts().empty());
  form->close();
}

// Cancel stops the import at its next block: nothing is written, no setting changed.
TEST_F(DatasetsTest, CancelStopsTheImportLeavingNothing) {
  testing::WriteManyStationsArchive(downloads_ / "gmp4.tar.gz", 3000);
  Start();
  const auto before = testing::Snapshot(home_);
  Import({downloads_ / "gmp4.tar.gz"});
  auto* dialog = main_->findChild<QDialog*>("ImportDialog");
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(Child<QPushButton>(dialog, "ImportCancelBtn"), Qt::LeftButton);
  ASSERT_TRUE(ImportEnded());
  EXPECT_TRUE(Memo().endsWith("Import stopped: nothing imported")) << Memo().toStdString();
  EXPECT_EQ(testing::Snapshot(home_), before);
  EXPECT_TRUE(BoxTexts().empty());
}

// A download Varnel does not read is refused with a message naming it; nothing changes.
TEST_F(DatasetsTest, ARefusedDownloadIsSaidAndChangesNothing) {
  WriteBytes(downloads_ / "notes.txt", "not a dataset\n");
  Start();
  const auto before = testing::Snapshot(home_);
  Import({downloads_ / "notes.txt"});
  ASSERT_TRUE(ImportEnded());
  const std::vector<QString> boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].startsWith("\"notes.txt\" is none of the files Varnel imports"))
      << boxes[0].toStdString();
  EXPECT_TRUE(Memo().endsWith("Nothing imported: every file and setting is as it was"));
  EXPECT_EQ(testing::Snapshot(home_), before);
}

// Browse fills a directory, the drop-downs offer the stems it holds, and the status line says
// what is there, what is missing by name, and a directory that is not; "~" is the home folder.
TEST_F(DatasetsTest, TheWindowShowsEachDirectoryAsItIsTyped) {
  const fs::path ghcn4 = dir() / "data" / "ghcn4";
  fs::create_directories(ghcn4);
  const auto place = [&](const std::string& stem, const char* edition) {
    for (const char* kind : {".inv", ".dat"})
      fs::copy_file(kSample / "ghcn4" / (kSampleStem4 + std::string(edition) + kind),
                    ghcn4 / (stem + edition + kind));
  };
  const std::string a = "ghcnm.tavg.v4.0.1.20240101", b = "ghcnm.tavg.v4.0.1.20240102";
  place(a, ".qcu");
  Start();
  ui::DatasetsWindow* datasets = OpenDatasets();
  ASSERT_NE(datasets, nullptr);
  ui::FileDialog::SetNextAnswer(QString::fromStdString(ghcn4.string()));
  QTest::mouseClick(Child<QPushButton>(datasets, "GHCN4DatasetsDirBrowseBtn"), Qt::LeftButton);
  EXPECT_EQ(ui::FileDialog::TakeAsked(), std::vector<QString>{QString::fromStdString(home_)});
  EXPECT_EQ(Child<QLineEdit>(datasets, "GHCN4DatasetsDirEdit")->text(),
            QString::fromStdString(ghcn4.string()));
  EXPECT_EQ(ReadBytes(home_ / "GHCN4.ini"), JoinLines({ghcn4.string(), ""}));
  // One unadjusted stem, taken for the empty string; its adjusted edition missing, by name.
  auto* tavg = Child<QComboBox>(datasets, "GHCN4DatasetsTavgCombo");
  auto* adjusted = Child<QComboBox>(datasets, "GHCN4DatasetsTavgAdjCombo");
  EXPECT_EQ(tavg->count(), 1);
  EXPECT_EQ(tavg->itemText(0), QString::fromStdString(a));
  EXPECT_EQ(adjusted->lineEdit()->placeholderText(), "empty: as the TAVG string");
  EXPECT_EQ(Status(datasets, "GHCN4"),
            QString::fromStdString(a + ".qcf.inv not found in " + ghcn4.string()));
  // A day later's adjusted edition, seen when the window is asked for again: complete, each
  // edition with its date.
  place(b, ".qcf");
  EXPECT_EQ(OpenDatasets(), datasets);
  EXPECT_EQ(adjusted->count(), 1);
  EXPECT_EQ(Status(datasets, "GHCN4"), "20 stations, qcu 2024-01-01 and qcf 2024-01-02");
  // Two unadjusted editions: the empty string names neither.
  place(b, ".qcu");
  EXPECT_EQ(OpenDatasets(), datasets);
  EXPECT_EQ(tavg->count(), 2);
  EXPECT_EQ(Status(datasets, "GHCN4"),
            QString::fromStdString(ghcn4.string() + " holds several GHCN4 unadjusted datasets (" +
                                   a + ", " + b + "): give the TAVG string of the one to search"));
  // One chosen from the list is saved as typed and left: the adjusted edition follows it.
  tavg->setCurrentIndex(1);
  emit tavg->activated(1);
  EXPECT_EQ(ReadBytes(home_ / "GHCN4.ini"), JoinLines({ghcn4.string(), b}));
  EXPECT_EQ(Status(datasets, "GHCN4"), "20 stations, qcu and qcf 2024-01-02");
  // A folder that is not there, and "~" for the home folder.
  auto* directory = Child<QLineEdit>(datasets, "GHCN4DatasetsDirEdit");
  directory->setText("absent");
  EXPECT_EQ(Status(datasets, "GHCN4"),
            QString::fromStdString((home_ / "absent").string() + " does not exist"));
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  directory->setText("~/varnel-no-such-folder");
  EXPECT_EQ(Status(datasets, "GHCN4"),
            QString::fromStdString(std::string(home) + "/varnel-no-such-folder does not exist"));
  // Nothing typed elsewhere: the other versions say so.
  EXPECT_EQ(Status(datasets, "GHCN2"), "No directory set");
  // A precipitation directory that is not there is said once, when it is left.
  auto* precipitation = Child<QLineEdit>(datasets, "GHCN4DatasetsPrcpDirEdit");
  const QString said = QString::fromStdString(
      "The GHCN4 precipitation directory \"nowhere\" does "
      "not exist (" +
      (home_ / "nowhere").string() + ")");
  for (int i = 0; i < 2; ++i) {
    TabTo(precipitation);
    precipitation->setText("nowhere");
    TabTo(directory);
  }
  EXPECT_EQ(Memo().count(said), 1) << Memo().toStdString();
}

// GHCN3's adjusted strings beside the others in the main window: empty, each is its element's
// string and the file keeps its four lines; one set is line 5, 6 or 7.
TEST_F(DatasetsTest, Ghcn3AdjustedStringsAreEditedInTheMainWindow) {
  WriteBytes(home_ / "GHCN3.ini", JoinLines({"ghcn3", "tavg", "tmax", "tmin"}));
  Start();
  auto* tmaxAdj = Child<QLineEdit>(main_.get(), "GHCN3TmaxAdjEdit");
  EXPECT_EQ(Child<QLabel>(main_.get(), "GHCN3TmaxAdjLabel")->text(), "adjusted:");
  EXPECT_EQ(tmaxAdj->text(), "");
  EXPECT_EQ(tmaxAdj->placeholderText(), "empty: as the TMAX string");
  // Beside TMAX's, on its row.
  EXPECT_EQ(tmaxAdj->y(), Child<QLineEdit>(main_.get(), "GHCN3TmaxEdit")->y());
  TabTo(tmaxAdj);
  tmaxAdj->setText("tmax.later");
  TabTo(Child<QLineEdit>(main_.get(), "GHCN3TminAdjEdit"));
  EXPECT_EQ(ReadBytes(home_ / "GHCN3.ini"),
            JoinLines({"ghcn3", "tavg", "tmax", "tmin", "", "tmax.later"}));
  TabTo(tmaxAdj);
  tmaxAdj->clear();
  TabTo(Child<QLineEdit>(main_.get(), "GHCN3TminAdjEdit"));
  EXPECT_EQ(ReadBytes(home_ / "GHCN3.ini"), JoinLines({"ghcn3", "tavg", "tmax", "tmin"}));
}

}  // namespace
}  // namespace varnel::app
