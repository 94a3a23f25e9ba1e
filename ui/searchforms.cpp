/*
 * Builds a search window for each way of choosing stations, and starts and ends the search. The
 * base window makes the shared controls: settings edits, the record-length row, Search, Cancel and
 * Stop; a derived window adds its own edits and knows how to blank and read them. On showing,
 * settings come from the host and the request's texts from QSettings. On Search the settings are
 * saved, the texts are parsed and checked, and the host's runner takes a copy of the request. The
 * end callback gives the controls back, then closes the window or reports the failure.
 */
#include "ui/searchforms.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShowEvent>

#include <atomic>
#include <optional>
#include <string_view>
#include <utility>

#include "core/datasets/status.h"
#include "core/failure.h"
#include "core/version.h"
#include "ui/searchrun.h"
#include "ui/toolkit.h"

namespace varnel::ui {
namespace {

// One blank, not an empty string, is what a reset puts into the request edits. Code that asks
// whether something was typed has to trim first, as BrowseInto does.
const QString kBlank = QStringLiteral(" ");

// "What is the 3-digit country code?", "What is the 11-character station ID?".
QString CodeQuestion(const char* what, std::size_t columns, const KeyLayout& key) {
  return QStringLiteral("What is the %1-%2 %3?")
      .arg(columns)
      .arg(key.text ? QStringLiteral("character") : QStringLiteral("digit"))
      .arg(QString::fromLatin1(what));
}

QFont LabelFont() {
  QFont font(QStringLiteral("Times New Roman"));
  // In pixels, not points: the windows' geometries are fixed in pixels, and a size in points would
  // outgrow them at a higher DPI.
  font.setPixelSize(16);
  font.setBold(true);
  return font;
}

std::string Text(const QLineEdit* edit) {
  return edit->text().toStdString();
}

// The elevation range a map's counts take from a window: once both bounds are typed.
std::optional<ElevationRange> TypedElevations(const SearchRequest& request) {
  // One bound alone gives no range: with a maximum of 500 typed and the minimum blank, minElev is
  // still kNotSet and the map is handed no elevation limit.
  if (request.maxElev == kNotSet || request.minElev == kNotSet) return std::nullopt;
  return ElevationsOf(request);
}

// Lets the user choose a file for `edit` to name. The dialog starts where the file typed lies,
// else in the start-up directory, where a relative name is read from; cancelled, what was typed
// stays.
void BrowseInto(QWidget* parent, QLineEdit* edit, const QString& title) {
  const QString typed = edit->text().trimmed();
  // absolutePath() resolves a relative name against the current directory and drops the file part:
  // "lists/a.txt" starts the dialog in the "lists" folder there. The text is trimmed because a
  // reset edit holds one blank, which would otherwise pass for a name.
  const QString start = typed.isEmpty() ? QDir::currentPath() : QFileInfo(typed).absolutePath();
  const QString chosen = FileDialog::OpenFile(parent, title, start);
  if (chosen.isEmpty()) return;
  edit->setText(chosen);
  edit->setFocus(Qt::OtherFocusReason);
}

}  // namespace

// Joins the hyphenated parts of a setting's name with their first letters raised: "my-data" gives
// "MyData", or "MyDataDir" for a directory line. AddSettings builds its object names from the
// result. The name is passed with its length, so no terminator is assumed.
QString SettingWord(const SettingsLine& line) {
  QString word;
  for (const QString& part :
       QString::fromLatin1(line.name.data(), static_cast<qsizetype>(line.name.size()))
           .split(QLatin1Char('-')))
    word += part.left(1).toUpper() + part.mid(1);
  return line.kind == SettingsLine::Kind::Directory ? word + QStringLiteral("Dir") : word;
}

QString SettingPlaceholder(const Version& version, std::size_t line) {
  // `line` counts as the settings edits do: 0 is the dataset directory, and n is
  // version.settings[n - 1]. The range tests must stay before the indexing.
  if (line == 0 || line > version.settings.size() || !version.settings[line - 1].fallback)
    return {};
  // The fallback is the index of a dataset string, not of a settings line, so DatasetStringLine
  // finds the line. Its caption loses the colon: "ABC string:" becomes "empty: as the ABC string".
  QString fallback =
      SettingCaption(version.DatasetStringLine(*version.settings[line - 1].fallback));
  if (fallback.endsWith(QLatin1Char(':'))) fallback.chop(1);
  return QStringLiteral("empty: as the ") + fallback;
}

QString SettingCaption(const SettingsLine& line) {
  // A line without a caption is named by its own name in capitals: "abc" gives "ABC string:".
  if (!line.caption.empty())
    return QString::fromLatin1(line.caption.data(), static_cast<qsizetype>(line.caption.size()));
  return QString::fromLatin1(line.name.data(), static_cast<qsizetype>(line.name.size())).toUpper() +
         QStringLiteral(" string:");
}

// ---- SearchForm ----

SearchForm::SearchForm(const Version& version, SearchMode mode, SearchHost& host,
                       const QString& what, QSize client)
    : QWidget(nullptr, Qt::Window),
      version_(version),
      mode_(mode),
      host_(host),
      prefix_(
          QString::fromLatin1(version.name.data(), static_cast<qsizetype>(version.name.size()))) {
  // The size given is only a start: AddSettings adds the height of its rows, and FormShow grows
  // the window until its controls fit. The window has no parent widget, so its lifetime is up to
  // whoever holds the pointer from MakeSearchForm.
  setWindowTitle(QStringLiteral("Search %1 %2").arg(prefix_, what));
  resize(client);
  PaintTeal(this);
  ShowButtonFocus(this);
}

SearchForm::~SearchForm() {
  // Focus leaving a settings edit while the window goes away is no edit of the user's: the
  // focus goes now, while the window can still say so, not when Qt takes its children.
  tearingDown_ = true;
  // Clearing the focus counts as leaving the edit, so its callback runs here; it finds
  // tearingDown_ set and saves nothing. The flag must therefore be set before this.
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
    focus->clearFocus();
}

QLabel* SearchForm::AddLabel(const QString& name, const QString& text, QRect geometry) {
  geometry = Place(geometry);
  auto* label = new QLabel(text, this);
  label->setObjectName(name);
  label->setFont(LabelFont());
  // The font is set before this, since the label is sized for the text it shows. A caller may pass
  // a width of 0 and read the real one back, as AddRecordLength does.
  label->setGeometry(Grown(label, geometry));
  return label;
}

QLineEdit* SearchForm::AddEdit(const QString& name, QRect geometry) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(name);
  edit->setGeometry(Place(geometry));
  SetFieldColour(edit, kPlainColour);
  InstallFocusColours(edit);
  ReplaceInitialBlank(edit);
  return edit;
}

// The forms call this before they add controls of their own: the settings rows start at 72, where
// those controls were laid out, and shift_ then records how much room the rows took.
void SearchForm::AddSettings(const QString& prefix) {
  AddLabel(prefix + "PathLabel", prefix_ + " Directory:", {16, 16, 129, 20});
  // In this case settingsEdits_ and settingsTabs_ stay empty, and later code goes by that:
  // SettingsChanged returns at once and SearchBtnClick has no settings to save.
  if (!host_.SettingsEditedInSearchWindows(version_)) {
    // Shown only: the passes read the directory setting itself.
    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(prefix + "PathEdit");
    pathEdit_->setGeometry(16, 40, 416, 23);
    pathEdit_->setReadOnly(true);
    pathEdit_->setFocusPolicy(Qt::ClickFocus);
    SetFieldColour(pathEdit_, kPlainColour);
    return;
  }
  pathEdit_ = AddSettingsEdit(prefix + "PathEdit", {16, 40, 416, 23}, 0);
  settingsTabs_ = {pathEdit_};
  const auto& lines = version_.settings;
  // A row each, but a dataset string with a fallback (an edition's own stem) shares the row of
  // the one it falls back on, beside it: the windows stay within a small screen.
  std::vector<std::pair<int, QLineEdit*>> strings;  // each dataset string's row and edit
  int rows = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const QString word = SettingWord(lines[i]);
    const QString label = prefix + word + "Label", edit = prefix + word + "Edit";
    // A fallback counts dataset strings only, so `strings` takes them in order, those placed
    // beside another included; leaving one out would send later indices to the wrong row. A string
    // whose fallback is not laid out yet gets a row of its own.
    if (lines[i].fallback && *lines[i].fallback < strings.size()) {
      const auto [top, beside] = strings[*lines[i].fallback];
      // The shared row: the shortened edit spans 16 to 216, and the new one 224 to 432, which is
      // the right edge of a full row (16 + 416).
      beside->resize(200, beside->height());
      AddLabel(label, SettingCaption(lines[i]), {224, top, 129, 20});
      QLineEdit* own = AddSettingsEdit(edit, {224, top + 24, 208, 23}, i + 1);
      // Inserted after its neighbour rather than appended, so that Tab goes across the row even
      // when other rows were added in between.
      settingsTabs_.insert(std::ranges::find(settingsTabs_, beside) + 1, own);
      strings.emplace_back(top, own);
      continue;
    }
    // Rows lie 56 apart: the first label at 72 with its edit at 96, the next label at 128. `rows`
    // is raised only here, so a string sharing a row adds no height.
    const int top = 72 + 56 * rows++;
    AddLabel(label, SettingCaption(lines[i]), {16, top, 129, 20});
    QLineEdit* own = AddSettingsEdit(edit, {16, top + 24, 416, 23}, i + 1);
    settingsTabs_.push_back(own);
    if (lines[i].kind == SettingsLine::Kind::DatasetString) strings.emplace_back(top, own);
  }
  // Two rows give a shift of 112, and the window becomes 112 higher.
  shift_ = 56 * rows;
  resize(width(), height() + shift_);
}

QLineEdit* SearchForm::AddSettingsEdit(const QString& name, QRect geometry, std::size_t line) {
  // Edited as the main window's settings edits are: saved, and in force, when left.
  auto* edit = new QLineEdit(this);
  edit->setObjectName(name);
  edit->setGeometry(geometry);
  SetFieldColour(edit, kPlainColour);
  edit->setPlaceholderText(SettingPlaceholder(version_, line));
  InstallFocusColours(edit, [this, edit, line] {
    if (tearingDown_) return;
    host_.SaveSetting(version_, line, Text(edit));
    // Read back from the host after saving, because Environment takes the dataset strings of a
    // search from this copy.
    datasetStrings_ = host_.Dataset(version_).datasetStrings;
  });
  // The order of the calls is the numbering: position 0 is the directory, position n is
  // version_.settings[n - 1]. SaveSettings, ShowSettings and FormShow use the position as the line
  // number, so an edit added out of turn would be saved as another setting.
  settingsEdits_.push_back(edit);
  return edit;
}

void SearchForm::CommitPendingEdit() {
  // A single entered edit is enough to go through them all; SaveSettings itself passes over the
  // lines that did not change.
  if (std::ranges::any_of(settingsEdits_, [](const QLineEdit* e) { return EditEntered(e); }))
    SaveSettings();
}

void SearchForm::SaveSettings() {
  const DatasetSettings& held = host_.Dataset(version_);
  for (std::size_t line = 0; line < settingsEdits_.size(); ++line) {
    const std::string text = Text(settingsEdits_[line]);
    // Compared with what the host holds, so a setting already saved on leaving its edit is not
    // saved again.
    if (text != SettingValue(held, version_.settings, line))
      host_.SaveSetting(version_, line, text);
  }
  datasetStrings_ = host_.Dataset(version_).datasetStrings;
}

QPushButton* SearchForm::AddButton(const QString& name, const QString& text, QRect geometry) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(name);
  button->setGeometry(Place(geometry));
  return button;
}

QPushButton* SearchForm::AddMapButton(const QString& name, QRect geometry) {
  mapBtn_ = AddButton(name, QStringLiteral("Map"), geometry);
  mapBtn_->setAutoDefault(false);
  connect(mapBtn_, &QPushButton::clicked, this, &SearchForm::MapBtnClick);
  return mapBtn_;
}

// Shared by check boxes and radio buttons. The text comes from their constructor and the font is
// set here before Grown sizes the button, so a caller may give a width of 0.
void SearchForm::Labelled(QAbstractButton* button, const QString& name, QRect geometry) {
  button->setObjectName(name);
  button->setFont(LabelFont());
  button->setGeometry(Grown(button, Place(geometry)));
}

QCheckBox* SearchForm::AddCheckBox(const QString& name, const QString& text, QRect geometry) {
  auto* box = new QCheckBox(text, this);
  Labelled(box, name, geometry);
  return box;
}

QRadioButton* SearchForm::AddRadioButton(const QString& name, const QString& text, QRect geometry) {
  auto* button = new QRadioButton(text, this);
  Labelled(button, name, geometry);
  return button;
}

void SearchForm::AddRecordLength(const QString& name, int top) {
  // Each control after the one before it: the labels take the width their font needs.
  int x = 16;
  // Each label is asked for with no width; x then moves to its real right edge plus 6, so the rest
  // of the row follows the width of the font.
  const auto label = [&](const QString& role, const QString& text) {
    const QLabel* added = AddLabel(name + role + "Label", text, {x, top + 2, 0, 20});
    x = added->x() + added->width() + 6;
  };
  const auto edit = [&](const QString& role, int width) {
    QLineEdit* added = AddEdit(name + role + "Edit", {x, top, width, 23});
    x += width + 6;
    return added;
  };
  label("MinYears", "At least");
  minYearsEdit_ = edit("MinYears", 40);
  label("FromYear", "years with data from");
  fromYearEdit_ = edit("FromYear", 56);
  label("ToYear", "to");
  toYearEdit_ = edit("ToYear", 56);
  // The dots are the box's own: it cuts the records to the years the row's edits give.
  trimCheckBox_ = AddCheckBox(name + "TrimCheckBox", "Copy only the years from .. to ..",
                              {x + 6, top + 2, 0, 20});
  x = trimCheckBox_->x() + trimCheckBox_->width();
  // At the end of the last row of every window: the windows' specified controls keep their places.
  clearBtn_ = new QPushButton(QStringLiteral("Clear"), this);
  clearBtn_->setObjectName(name + "ClearBtn");
  clearBtn_->setAutoDefault(true);  // Return on it clears, as Space does
  // Starting 2 above the row and 27 high, it is centred on the 23-high edits, with 2 to spare
  // above and below. Where the style needs more room, the size hint wins.
  clearBtn_->setGeometry(
      Place(QRect(QPoint(x + 6, top - 2), QSize(72, 27).expandedTo(clearBtn_->sizeHint()))));
  connect(clearBtn_, &QPushButton::clicked, this, &SearchForm::ClearBtnClick);
}

// Stop copies Cancel's geometry and makes its name from Cancel's ("...CancelBtn" becomes
// "...StopBtn"), so Cancel must be named and placed before this is called.
void SearchForm::SetButtons(QPushButton* search, QPushButton* cancel) {
  searchBtn_ = search;
  cancelBtn_ = cancel;
  // In Cancel's place while a run goes.
  stopBtn_ = new QPushButton(QStringLiteral("Stop"), this);
  stopBtn_->setObjectName(
      cancel->objectName().replace(QStringLiteral("CancelBtn"), QStringLiteral("StopBtn")));
  stopBtn_->setGeometry(cancel->geometry());
  stopBtn_->hide();
  // Return presses the focused button, Search when no button has the focus.
  search->setDefault(true);
  search->setAutoDefault(true);
  cancel->setAutoDefault(true);
  stopBtn_->setAutoDefault(true);
  connect(search, &QPushButton::clicked, this, &SearchForm::SearchBtnClick);
  connect(cancel, &QPushButton::clicked, this, &SearchForm::CancelBtnClick);
  connect(stopBtn_, &QPushButton::clicked, this, &SearchForm::StopBtnClick);
}

// Comes last in a form's constructor, because it reads the members set by AddRecordLength,
// AddMapButton and SetButtons. `controls` must not be empty: its first widget is dereferenced and
// becomes firstControl_, where the focus goes on showing and after Clear. Tab then runs through
// settings, controls, record length, Search, Cancel, Stop, Map and Clear.
void SearchForm::SetTabOrder(std::initializer_list<QWidget*> controls) {
  std::vector<QWidget*> order(settingsTabs_.begin(), settingsTabs_.end());
  order.insert(order.end(), controls.begin(), controls.end());
  if (minYearsEdit_) {
    order.insert(order.end(), {minYearsEdit_, fromYearEdit_, toYearEdit_, trimCheckBox_});
  }
  firstControl_ = *controls.begin();
  QWidget* previous = nullptr;
  for (QWidget* next : order) {
    if (previous) setTabOrder(previous, next);
    previous = next;
  }
  setTabOrder(previous, searchBtn_);
  setTabOrder(searchBtn_, cancelBtn_);
  // Stop can stand in the chain while it is hidden, and Cancel while a run hides it: Qt passes
  // over hidden widgets when it moves the focus.
  setTabOrder(cancelBtn_, stopBtn_);
  if (mapBtn_) setTabOrder(stopBtn_, mapBtn_);
  if (clearBtn_) setTabOrder(mapBtn_ ? mapBtn_ : stopBtn_, clearBtn_);
}

void SearchForm::keyPressEvent(QKeyEvent* event) {
  // Return typed in an edit gets here because QLineEdit leaves the key to its parent. During a run
  // Search is disabled, so the key falls through to QWidget and starts nothing.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      searchBtn_->isEnabled()) {
    searchBtn_->click();
    return;
  }
  // Escape does what the button in Cancel's place does; Cancel disabled after a refusal does
  // not keep the window from closing, no more than its close box.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // The handlers are called directly and not through click(), which does nothing on a disabled
    // button.
    running_ ? StopBtnClick() : CancelBtnClick();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SearchForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();  // not when merely restored from the task bar
}

void SearchForm::closeEvent(QCloseEvent* event) {
  // The window holds its run: closing it while the run goes stops the run.
  if (running_) {
    // The run's end callback holds a pointer to this window, so the window has to stay until the
    // run is over. Ignoring the event keeps it open, and after the stop it is still there with
    // what was typed.
    event->ignore();
    StopBtnClick();
    return;
  }
  QWidget::closeEvent(event);
  FormClose();
}

void SearchForm::FormShow() {
  // Measured once, at the first showing, when the constructor has added the controls; the result
  // also becomes the smallest size the user can drag the window to.
  if (!fitted_) {
    // Controls grown for their texts, and those added below or beside the specified ones, lie
    // inside the window, with the margin the specified windows have.
    constexpr int kMargin = 16;
    QSize used = size();
    for (const QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Stop is hidden between runs and lies in Cancel's place, and a focus frame is drawn around
      // another control, so neither is to widen the window. isHidden() is true only for what was
      // hidden explicitly or not yet shown itself, unlike !isVisible(), which also depends on the
      // window.
      if (control->isHidden() || qobject_cast<const QFocusFrame*>(control)) continue;
      // right() is the last pixel inside a rectangle, hence the 1: a button at 323 that is 112
      // wide has right() 434 and asks for a window 434 + 1 + 16 = 451 wide.
      used = used.expandedTo(QSize(control->geometry().right() + 1 + kMargin,
                                   control->geometry().bottom() + 1 + kMargin));
    }
    resize(used);
    setMinimumSize(used);
    fitted_ = true;
  }
  // SearchBtnClick disables Cancel and a refusal does not enable it again, so each showing starts
  // with both buttons enabled.
  searchBtn_->setEnabled(true);
  cancelBtn_->setEnabled(true);
  // Needed for the read-only path edit: it is not among settingsEdits_, so ShowSettings does not
  // fill it.
  pathEdit_->setText(QString::fromStdString(host_.Dataset(version_).directory));
  ShowSettings(/*keepTyped=*/false);
  // Blank first, then restore: a control with no remembered value keeps its reset state instead of
  // what the last showing left in it.
  ResetRequest();
  RestoreTexts();
  // Every showing starts where typing starts, not on the control used last: the first settings
  // edit still empty, once all are given the first edit of the search. An optional setting (the
  // directory of a dataset many do not hold) may stay empty.
  QWidget* first = firstControl_;
  for (std::size_t line = 0; line < settingsEdits_.size(); ++line) {
    const bool optional = line > 0 && version_.settings[line - 1].optional;
    if (!optional && settingsEdits_[line]->text().trimmed().isEmpty()) {
      first = settingsEdits_[line];
      break;
    }
  }
  first->setFocus(Qt::OtherFocusReason);
}

void SearchForm::SettingsChanged() {
  if (settingsEdits_.empty() || !isVisible()) return;  // the next showing takes them
  ShowSettings(/*keepTyped=*/true);
}

void SearchForm::ShowSettings(bool keepTyped) {
  const DatasetSettings& held = host_.Dataset(version_);
  // shownSettings_ holds the text last put into each edit. An edit is left alone only if it is
  // entered and differs from that: where "A" was shown and "AB" is being typed, "AB" stays. An
  // edit merely entered takes the new value.
  shownSettings_.resize(settingsEdits_.size());
  for (std::size_t line = 0; line < settingsEdits_.size(); ++line) {
    QLineEdit* edit = settingsEdits_[line];
    // What is being typed there counts when the edit is left.
    if (keepTyped && EditEntered(edit) && edit->text() != shownSettings_[line]) continue;
    shownSettings_[line] = QString::fromStdString(SettingValue(held, version_.settings, line));
    edit->setText(shownSettings_[line]);
  }
  datasetStrings_ = held.datasetStrings;
}

void SearchForm::FormClose() {
  // Stored before the host is told, so that it does not depend on what the host then does with a
  // closed window.
  RememberTexts();
  host_.SearchWindowClosed(*this);
}

// Blanks the request and leaves the settings edits alone. The tests for null serve a window built
// without the record-length row.
void SearchForm::ResetRequest() {
  ResetControls();
  for (QLineEdit* edit : {minYearsEdit_, fromYearEdit_, toYearEdit_})
    if (edit) edit->setText(kBlank);
  if (trimCheckBox_) trimCheckBox_->setChecked(false);
}

// Finds the request's controls by type: line edits, checkable buttons (so no push buttons) and
// combo boxes. Looking at direct children only leaves out the inner parts of a combo box. A
// control of another type needs a branch here, in RememberTexts and in RestoreTexts, or its value
// is lost between showings.
std::vector<QWidget*> SearchForm::RequestControls() const {
  std::vector<QWidget*> controls;
  for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      // pathEdit_ is tested by itself because the read-only one is not in settingsEdits_;
      // otherwise a directory would be remembered as part of a request.
      if (edit != pathEdit_ && std::ranges::find(settingsEdits_, edit) == settingsEdits_.end())
        controls.push_back(edit);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control);
               button && button->isCheckable()) {
      controls.push_back(button);
    } else if (qobject_cast<QComboBox*>(control)) {
      controls.push_back(control);
    }
  }
  return controls;
}

QString SearchForm::RememberedGroup() const {
  // The object name joins the version's name and the kind of search, so windows of two versions
  // keep separate texts. Object names serve as storage keys here and in RememberTexts: renaming a
  // form or control drops what was remembered for it.
  return QStringLiteral("searchWindows/") + objectName();
}

void SearchForm::RememberTexts() const {
  QSettings settings;
  settings.beginGroup(RememberedGroup());
  for (const QWidget* control : RequestControls()) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
      settings.setValue(control->objectName(), edit->text());
    } else if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
      // The text and not the index, so that the entry is found again when the list has been
      // reordered or has grown.
      settings.setValue(control->objectName(), combo->currentText());
    } else {
      // RequestControls returns only line edits, combo boxes and checkable buttons, so what is
      // left here is a button and the cast holds.
      settings.setValue(control->objectName(),
                        static_cast<const QAbstractButton*>(control)->isChecked());
    }
  }
}

// Setting a button sends its toggled signal when its state changes, so the edits that depend on it
// are enabled or greyed just as after a choice by the user.
void SearchForm::RestoreTexts() {
  QSettings settings;
  settings.beginGroup(RememberedGroup());
  for (QWidget* control : RequestControls()) {
    const QVariant value = settings.value(control->objectName());
    if (!value.isValid()) continue;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      edit->setText(value.toString());
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      // findText gives -1 for an entry no longer in the list; max turns that into 0, the first
      // entry.
      combo->setCurrentIndex(std::max(0, combo->findText(value.toString())));
    } else if (value.toBool() || !qobject_cast<QRadioButton*>(control)) {
      // Of radio buttons only the one chosen is set: it clears the others.
      static_cast<QAbstractButton*>(control)->setChecked(value.toBool());
    }
  }
}

void SearchForm::ClearBtnClick() {
  ResetRequest();
  // The remembered texts go at once. The settings edits keep theirs, and closing the window stores
  // whatever the controls hold by then.
  QSettings().remove(RememberedGroup());
  firstControl_->setFocus(Qt::OtherFocusReason);
}

void SearchForm::CancelBtnClick() {
  host_.ShowMainWindow();
  close();
}

void SearchForm::StopBtnClick() {
  if (!running_) return;
  // This only asks for the stop. The window stays in its running state until the end callback
  // given in StartRun calls SetRunning(false), and the next SetRunning(true) enables the button
  // again.
  host_.Runner().Stop();
  stopBtn_->setEnabled(false);  // taken; the run ends at its next line
}

void SearchForm::MapBtnClick() {
  // What is typed and cannot be shown is said as a refusal; the map opens without it.
  MapRequest typed;
  try {
    // When this throws, the assignment is not reached and `typed` stays empty; after the message
    // the map still opens, with nothing taken from the window.
    typed = TypedOnMap();
  } catch (const ConversionFailure& e) {
    ShowMessage(this, QString::fromUtf8(e.what()));
  } catch (const RequestRefused& e) {
    ShowMessage(this, QString::fromUtf8(e.what()));
  } catch (const IoFailure& e) {
    ReportError(this, e.what(), e.Detail());
  } catch (const std::exception& e) {
    ReportError(this, e.what());
  }
  host_.ShowMap(version_, typed);
}

RequestTexts SearchForm::AllTexts() const {
  // The form reads its own edits, and the shared row is added here. The texts go on as typed,
  // blanks included; ReadRequest turns them into values.
  RequestTexts texts = ReadTexts();
  if (minYearsEdit_) {
    texts.minYears = Text(minYearsEdit_);
    texts.fromYear = Text(fromYearEdit_);
    texts.toYear = Text(toYearEdit_);
    texts.trim = trimCheckBox_->isChecked();
  }
  return texts;
}

SearchEnvironment SearchForm::Environment() const {
  // The run goes on beside the windows: it takes the directory as it is now, and a directory
  // changed meanwhile serves the next search.
  DatasetSettings held = DirectoriesIn(host_.StartupDirectory(), host_.Dataset(version_));
  // The directory is captured by value, so the function gives the same answer for the whole run.
  // The dataset strings come from this window's copy, not from `held`: typed settings must be
  // saved before this is called if they are to count.
  return SearchEnvironment{.directory = [directory = held.directory] { return directory; },
                           .datasetStrings = datasetStrings_,
                           .locale = ToNumberLocale(QLocale()),
                           .skipEmptyDatasetStrings = true,
                           .tables = host_.WritesTables(),
                           .netcdf = host_.WritesNetcdf(),
                           .outputDirectory = host_.OutputDirectory(),
                           .referenceRegions = ReferenceRegionsPath(),
                           .versionCommand = host_.CommandOf(version_),
                           .directories = std::move(held.directories)};
}

void SearchForm::SearchBtnClick() {
  if (running_) return;
  // Another window's run: the map can open a second search window.
  if (host_.Runner().Running()) {
    ShowMessage(this, SearchRun::kRunningText);
    return;
  }
  cancelBtn_->setEnabled(false);
  RememberTexts();
  // Settings typed but not left count, here and in the main window (Return in the edit, or a
  // click from the main window's edit onto Search).
  host_.CommitPendingEdit();
  // With a read-only path there is nothing to save. When Guard returns false, the click ends here
  // and no run starts.
  if (!settingsEdits_.empty() && !Guard(this, [this] { SaveSettings(); })) return;
  const RequestTexts texts = AllTexts();
  // Only after both commits above: it reads the host's settings and datasetStrings_, and called
  // earlier it would search with the old ones.
  SearchEnvironment env = Environment();
  // A string left empty is the one dataset of its kind the directory holds.
  try {
    // The strings found go into this run's environment only; the settings and datasetStrings_ keep
    // their empty entries, so the next search looks again.
    env.datasetStrings = ChooseDatasetStrings(host_.TargetOf(version_), env.directory(),
                                              env.datasetStrings, &host_.Log());
  } catch (const RequestRefused& e) {
    ShowMessage(this, QString::fromUtf8(e.what()));
    return;
  }
  SearchRequest request;
  std::optional<std::string> refusal;
  try {
    request = ReadRequest(version_, mode_, texts, env.locale);
    // Validate answers with the text of a refusal, or with nothing when the request may run. The
    // output name is tested only once the request itself has passed.
    refusal = Validate(version_, request);
    if (!refusal) {
      refusal = OutputNameRefusal(version_, mode_, request.name, env.datasetStrings, env.tables,
                                  env.netcdf);
    }
  } catch (...) {
    // Texts that cannot be parsed are reported like a failed run, but without a search name,
    // because no run has started.
    RunFailed(std::current_exception());
    return;
  }
  if (refusal) {
    ShowMessage(this, QString::fromStdString(*refusal));
    return;
  }
  StartRun(request, std::move(env));
}

void SearchForm::StartRun(const SearchRequest& request, SearchEnvironment env) {
  SetRunning(true);
  // The job works on its own copies of the request and environment and does not touch the window.
  // It is mutable so that it can put the runner's stop flag into its copy of the environment,
  // which is how RunSearch gets it.
  host_.Runner().Start(
      [&version = version_, request, env](ProgressLog& log, const std::atomic<bool>* stop) mutable {
        env.stop = stop;
        RunSearch(version, request, env, log);
      },
      [this, request, env](std::exception_ptr failure) {
        // This must come before close(): closeEvent refuses while running_ is set, so the window
        // would stay open after a finished search.
        SetRunning(false);
        if (failure) {
          RunFailed(failure, request.name);
        } else {
          host_.SearchEnded(version_, request, env);
          close();
        }
      });
}

void SearchForm::SetRunning(bool running) {
  running_ = running;
  if (running) {
    // Keys meant for the window go to the window itself, where they do nothing (Escape stops):
    // a Return typed twice must not press Stop.
    focusBeforeRun_ = focusWidget();
    // Done after focusBeforeRun_ is taken, since it changes what focusWidget() answers, and before
    // the loop disables the control that had the focus.
    setFocus(Qt::OtherFocusReason);
    for (QWidget* control : findChildren<QWidget*>()) {
      if ((qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractButton*>(control)) &&
          control != stopBtn_ && control->isEnabled()) {
        // Only controls enabled at this moment are held for later. Elevation bounds greyed because
        // their box is unchecked are passed over, and so are still greyed after the run.
        control->setEnabled(false);
        heldForRun_.emplace_back(control);
      }
    }
    cancelBtn_->hide();
    // A stop in an earlier run left the button disabled.
    stopBtn_->setEnabled(true);
    stopBtn_->show();
    return;
  }
  // The controls come back before the focus is set, because a disabled widget cannot take it. A
  // QPointer is null for a control deleted in the meantime.
  for (const QPointer<QWidget>& control : heldForRun_)
    if (control) control->setEnabled(true);
  heldForRun_.clear();
  stopBtn_->hide();
  cancelBtn_->show();
  // The first control takes the focus when none in the window had it, or when the one that had it
  // is still disabled.
  if (focusBeforeRun_ && focusBeforeRun_ != this && focusBeforeRun_->isEnabled()) {
    focusBeforeRun_->setFocus(Qt::OtherFocusReason);
  } else {
    firstControl_->setFocus(Qt::OtherFocusReason);
  }
}

// Rethrows the failure to sort it by type. The first matching clause is taken, so the particular
// types have to stand before std::exception. Refusals and a busy name are only shown, a stop is
// only logged, and the other failures are both logged and shown.
void SearchForm::RunFailed(std::exception_ptr failure, const std::string& name) {
  // Said after the failure's own line: a run that ends before its end puts nothing in place.
  const auto nothingWritten = [this, &name] {
    if (!name.empty()) {
      host_.Log().AddLine("Nothing written: the files of " + Quoted(name) + " are as they were");
    }
  };
  auto logged = [this, &nothingWritten](std::string_view message) {
    host_.Log().AddLine("Search failed: " + std::string(message));
    nothingWritten();
  };
  try {
    std::rethrow_exception(failure);
  } catch (const SearchStopped& e) {
    // A stop is what the user asked for: it is logged without "Search failed" and no message is
    // shown.
    host_.Log().AddLine(e.what());
    nothingWritten();
  } catch (const SetPartlyReplaced& e) {
    // It says itself what is not as it was.
    host_.Log().AddLine("Search failed: " + std::string(e.what()));
    ReportError(this, e.what());
  } catch (const SearchBusy& e) {
    // Nothing was done, and nothing is wrong: another run holds the name.
    ShowMessage(this, QString::fromUtf8(e.what()));
  } catch (const RequestRefused& e) {
    // Found only once the run read what the request names, but refused as the request is.
    ShowMessage(this, QString::fromUtf8(e.what()));
  } catch (const IoFailure& e) {
    // The log names the file too: the report keeps it behind its details.
    const std::string detail = e.Detail();
    // With the message "Cannot read" and the detail "a.dat", the log gets "Search failed: Cannot
    // read (a.dat)", while the report receives the two separately.
    logged(detail.empty() ? std::string(e.what()) : std::string(e.what()) + " (" + detail + ")");
    ReportError(this, e.what(), detail);
  } catch (const ConversionFailure& e) {
    // Where in a file it was met, on a line of its own after the message.
    const std::string where = e.where().empty() ? std::string() : "\n" + e.where();
    logged(e.where().empty() ? std::string(e.what())
                             : std::string(e.what()) + " (" + e.where() + ")");
    ReportError(this, e.what() + where);
  } catch (const std::exception& e) {
    logged(e.what());
    ReportError(this, e.what());
  } catch (...) {
    logged("Unknown failure");
    ReportError(this, "Unknown failure");
  }
}

// ---- CountryForm ----

CountryForm::CountryForm(const Version& version, SearchHost& host)
    : SearchForm(version, SearchMode::Country, host, QStringLiteral("by Country"), {452, 254}) {
  const QString p = prefix() + QStringLiteral("Country");
  setObjectName(p + "Form");
  AddSettings(p);
  AddLabel(p + "NameLabel", "What is the country name? (40 chars max)", {16, 80, 281, 20});
  nameEdit_ = AddEdit(p + "NameEdit", {17, 104, 280, 23});
  AddLabel(p + "CodeLabel", CodeQuestion("country code", version.key.countryColumns, version.key),
           {16, 144, 220, 20});
  codeEdit_ = AddEdit(p + "CodeEdit", {16, 168, 64, 23});
  FitCodeFont(codeEdit_, static_cast<int>(version.key.countryColumns));
  AddRecordLength(p, 211);
  SetButtons(AddButton(p + "SearchBtn", "Search", {323, 96, 112, 33}),
             AddButton(p + "CancelBtn", "Cancel", {323, 160, 112, 34}));
  SetTabOrder({nameEdit_, codeEdit_});
}

void CountryForm::ResetControls() {
  nameEdit_->setText(kBlank);
  codeEdit_->setText(kBlank);
}

RequestTexts CountryForm::ReadTexts() const {
  RequestTexts texts;
  texts.name = Text(nameEdit_);
  texts.countryCode = Text(codeEdit_);
  return texts;
}

// ---- StationForm ----

StationForm::StationForm(const Version& version, SearchHost& host)
    : SearchForm(version, SearchMode::Station, host, QStringLiteral("by Station ID"), {449, 316}) {
  const QString p = prefix() + QStringLiteral("Station");
  setObjectName(p + "Form");
  AddSettings(p);
  AddRecordLength(p, 273);
  AddLabel(p + "NameLabel", "What is the station name? (40 chars max)", {16, 80, 276, 20});
  nameEdit_ = AddEdit(p + "NameEdit", {17, 104, 280, 23});
  // In this layout countryCodeEdit_ is not created, so FillStation, ResetControls and ReadTexts
  // test it before use. The single code edit is sized for all the columns of the key.
  if (!version.station.asksCountry) {
    // The identifier names the station and its country: one code, where the country's was.
    const std::size_t columns = version.key.columns();
    AddLabel(p + "CodeLabel", CodeQuestion("station ID", columns, version.key), {16, 144, 260, 20});
    stationCodeEdit_ = AddEdit(p + "CodeEdit", {16, 168, 120, 23});
    FitCodeFont(stationCodeEdit_, static_cast<int>(columns));
    SetButtons(AddButton(p + "SearchBtn", "Search", {323, 160, 112, 33}),
               AddButton(p + "CancelBtn", "Cancel", {320, 221, 112, 34}));
    SetTabOrder({nameEdit_, stationCodeEdit_});
    return;
  }
  AddLabel(prefix() + "CountryCodeLabel",
           CodeQuestion("country code", version.key.countryColumns, version.key),
           {16, 144, 220, 20});
  countryCodeEdit_ = AddEdit(prefix() + "CountryCodeEdit", {16, 168, 64, 23});
  AddLabel(p + "CodeLabel", CodeQuestion("station code", version.key.stationColumns, version.key),
           {17, 208, 215, 20});
  stationCodeEdit_ = AddEdit(p + "CodeEdit", {17, 232, 64, 23});
  // Both code edits share the font in which the longest code fits.
  FitCodeFont(stationCodeEdit_, static_cast<int>(version.key.stationColumns));
  countryCodeEdit_->setFont(stationCodeEdit_->font());
  SetButtons(AddButton(p + "SearchBtn", "Search", {323, 160, 112, 33}),
             AddButton(p + "CancelBtn", "Cancel", {320, 221, 112, 34}));
  SetTabOrder({nameEdit_, countryCodeEdit_, stationCodeEdit_});
}

void StationForm::FillStation(const std::string& countryCode, const std::string& stationCode) {
  // Without a country edit the country code is dropped: the station code is then the whole
  // identifier.
  if (countryCodeEdit_) countryCodeEdit_->setText(QString::fromStdString(countryCode));
  stationCodeEdit_->setText(QString::fromStdString(stationCode));
}

void StationForm::ResetControls() {
  nameEdit_->setText(kBlank);
  if (countryCodeEdit_) countryCodeEdit_->setText(kBlank);
  stationCodeEdit_->setText(kBlank);
}

RequestTexts StationForm::ReadTexts() const {
  RequestTexts texts;
  texts.name = Text(nameEdit_);
  if (countryCodeEdit_) texts.countryCode = Text(countryCodeEdit_);
  texts.stationCode = Text(stationCodeEdit_);
  return texts;
}

// ---- LatLonForm ----

LatLonForm::LatLonForm(const Version& version, SearchHost& host)
    : SearchForm(version, SearchMode::Box, host, QStringLiteral("by geographic coordinates"),
                 {449, 563}) {
  const QString v = prefix();
  const QString p = v + QStringLiteral("LatLon");
  setObjectName(p + "Form");
  AddSettings(p);
  AddLabel(p + "NameLabel", "What is the name of this search? (40 chars max)", {16, 80, 320, 20});
  nameEdit_ = AddEdit(p + "NameEdit", {17, 104, 280, 23});
  AddLabel(p + "DescLabel1",
           "The basic method to search is within a range of latitude and\n"
           "longitude values.  You may  choose to narrow the data set\n"
           "further by searching within a range of elevation values as well.",
           {16, 144, 414, 58});
  // This box has no text of its own; its wording is the separate label beside it. It therefore
  // keeps its fixed size and does not go through Labelled.
  elevation_.check = new QCheckBox(this);
  elevation_.check->setObjectName(p + "ElevCheckBox");
  elevation_.check->setGeometry(Place({17, 208, 20, 19}));
  AddLabel(p + "DescLabel4", "Include elevation in this search (check for yes)?",
           {40, 208, 318, 20});
  AddLabel(p + "DescLabel2",
           "Enter latitude and longitude in decimal degrees.  Latitudes\n"
           "north of the equator and longitudes east of the prime meridian\n"
           "are positive; those south and west are negative.",
           {16, 232, 418, 58});
  AddLabel(p + "DescLabel3",
           "Fill in the elevation range, in meters, only when the\n"
           "include-elevation box above is checked.",
           {17, 296, 398, 39});
  AddLabel(v + "LatitudeLabel", "Latitude", {105, 344, 57, 20});
  AddLabel(p + "LongitudeLabel", "Longitude", {216, 344, 68, 20});
  AddLabel(p + "ElevationLabel", "Elevation", {328, 344, 64, 20});
  AddLabel(v + "LatitudeLabel1", "Maximum", {17, 371, 69, 20});
  AddLabel(v + "LatitudeLabel2", "Minimum", {17, 400, 65, 20});
  latMaxEdit_ = AddEdit(p + "LatMaxEdit", {105, 368, 95, 23});
  latMinEdit_ = AddEdit(p + "LatMinEdit", {105, 400, 95, 23});
  lonMaxEdit_ = AddEdit(p + "LonMaxEdit", {216, 368, 95, 23});
  lonMinEdit_ = AddEdit(p + "LonMinEdit", {216, 400, 95, 23});
  elevation_.max = AddEdit(p + "ElevMaxEdit", {328, 368, 95, 23});
  elevation_.min = AddEdit(p + "ElevMinEdit", {329, 400, 95, 23});
  // Beside the name: the map that draws a box to fill the bounds with.
  AddMapButton(p + "MapBtn", {323, 101, 112, 28});
  SetButtons(AddButton(p + "SearchBtn", "Search", {80, 440, 112, 33}),
             AddButton(p + "CancelBtn", "Cancel", {264, 440, 112, 34}));
  // Below the controls the window always had, which keep their places.
  acrossCheckBox_ =
      AddCheckBox(p + "AcrossCheckBox", "Across the 180th meridian", {17, 489, 0, 20});
  AddRecordLength(p, 520);
  // Reading order: the name, the box, then the bounds row by row.
  SetTabOrder({nameEdit_, elevation_.check, latMaxEdit_, lonMaxEdit_, elevation_.max, latMinEdit_,
               lonMinEdit_, elevation_.min, acrossCheckBox_});
  connect(elevation_.check, &QCheckBox::toggled, this, [this] { elevation_.Follow(); });
}

// Fills the bounds from texts and leaves the name and the elevation range as they are. The
// 180th-meridian box is set either way, so a mark left by an earlier box is cleared.
void LatLonForm::FillBox(const MapBox& box) {
  latMaxEdit_->setText(QString::fromStdString(box.maxLat));
  latMinEdit_->setText(QString::fromStdString(box.minLat));
  lonMaxEdit_->setText(QString::fromStdString(box.maxLon));
  lonMinEdit_->setText(QString::fromStdString(box.minLon));
  acrossCheckBox_->setChecked(box.across180);
}

// Greying a bound does not clear it: checking the box again brings back the range typed before.
void ElevationControls::Follow() const {
  const bool on = check->isChecked();
  for (QLineEdit* edit : {max, min})
    edit->setEnabled(on);
}

void ElevationControls::Reset() const {
  check->setChecked(false);
  max->setText(kBlank);
  min->setText(kBlank);
  // Called directly because setChecked(false) sends no toggled signal when the box is already
  // unchecked; at the first showing the bounds would otherwise be left enabled.
  Follow();
}

void ElevationControls::Read(RequestTexts& texts) const {
  // The bounds are handed over even when the box is unchecked; includeElevation tells ReadRequest
  // whether they are wanted.
  texts.includeElevation = check->isChecked();
  texts.maxElev = Text(max);
  texts.minElev = Text(min);
}

void LatLonForm::ResetControls() {
  nameEdit_->setText(kBlank);
  elevation_.Reset();
  acrossCheckBox_->setChecked(false);
  for (QLineEdit* edit : {latMaxEdit_, latMinEdit_, lonMaxEdit_, lonMinEdit_})
    edit->setText(kBlank);
}

RequestTexts LatLonForm::ReadTexts() const {
  RequestTexts texts;
  texts.name = Text(nameEdit_);
  texts.maxLat = Text(latMaxEdit_);
  texts.minLat = Text(latMinEdit_);
  texts.maxLon = Text(lonMaxEdit_);
  texts.minLon = Text(lonMinEdit_);
  texts.across180 = acrossCheckBox_->isChecked();
  elevation_.Read(texts);
  return texts;
}

MapRequest LatLonForm::TypedOnMap() const {
  RequestTexts texts = ReadTexts();
  // Parsed to learn which bounds were given; Validate is not called here. What ReadRequest throws
  // is left to MapBtnClick, which shows it and opens the map.
  const SearchRequest request =
      ReadRequest(version(), SearchMode::Box, texts, ToNumberLocale(QLocale()));
  MapRequest typed;
  // Taken apart from the box, so an elevation range reaches the map even when no box is complete.
  // With three of the four bounds typed, the map gets the range and no box.
  typed.elevations = TypedElevations(request);
  // A box is drawn once its four bounds are typed.
  if (request.maxLat != kNotSet && request.minLat != kNotSet && request.maxLon != kNotSet &&
      request.minLon != kNotSet) {
    // The box carries the bounds as typed, which is the form FillBox puts back into the edits,
    // together with the parsed request.
    typed.box =
        MapBox{texts.maxLat, texts.minLat, texts.maxLon, texts.minLon, request.across180, request};
  }
  return typed;
}

// ---- ListForm ----

ListForm::ListForm(const Version& version, SearchHost& host)
    : SearchForm(version, SearchMode::List, host, QStringLiteral("by Station List"), {449, 370}) {
  const QString p = prefix() + QStringLiteral("List");
  setObjectName(p + "Form");
  AddSettings(p);
  AddLabel(p + "NameLabel", "What is the name of this search? (40 chars max)", {16, 80, 320, 20});
  nameEdit_ = AddEdit(p + "NameEdit", {17, 104, 280, 23});
  AddLabel(p + "FileLabel", "Which file lists the stations?", {16, 144, 280, 20});
  fileEdit_ = AddEdit(p + "FileEdit", {17, 168, 303, 23});
  browseBtn_ = AddButton(p + "BrowseBtn", "Browse...", {328, 167, 104, 25});
  browseBtn_->setAutoDefault(true);  // Return on it browses, as Space does
  AddLabel(p + "DescLabel",
           QStringLiteral("One station a line: first its %1-%2 ID, as the CSV\n"
                          "tables write it, then anything. Blank lines, lines\n"
                          "beginning with # and a table's header are skipped.")
               .arg(version.key.columns())
               .arg(version.key.text ? QStringLiteral("character") : QStringLiteral("digit")),
           {16, 208, 418, 58});
  AddRecordLength(p, 280);
  SetButtons(AddButton(p + "SearchBtn", "Search", {80, 320, 112, 33}),
             AddButton(p + "CancelBtn", "Cancel", {264, 320, 112, 34}));
  SetTabOrder({nameEdit_, fileEdit_, browseBtn_});
  connect(browseBtn_, &QPushButton::clicked, this,
          [this] { BrowseInto(this, fileEdit_, QStringLiteral("Station List")); });
}

void ListForm::ResetControls() {
  nameEdit_->setText(kBlank);
  fileEdit_->setText(kBlank);
}

RequestTexts ListForm::ReadTexts() const {
  RequestTexts texts;
  texts.name = Text(nameEdit_);
  // The file is only named here, not opened, so a name that leads nowhere is not noticed by this
  // call.
  texts.listFile = Text(fileEdit_);
  return texts;
}

// ---- NearForm ----

NearForm::NearForm(const Version& version, SearchHost& host)
    : SearchForm(version, SearchMode::Near, host, QStringLiteral("near a Point"), {449, 426}) {
  const QString p = prefix() + QStringLiteral("Near");
  setObjectName(p + "Form");
  AddSettings(p);
  AddLabel(p + "NameLabel", "What is the name of this search? (40 chars max)", {16, 80, 320, 20});
  nameEdit_ = AddEdit(p + "NameEdit", {17, 104, 280, 23});
  AddLabel(p + "DescLabel",
           "Enter the point's latitude and longitude in decimal degrees:\n"
           "north and east are positive, south and west negative.",
           {16, 144, 418, 39});
  AddLabel(p + "LatLabel", "Latitude", {17, 195, 57, 20});
  latEdit_ = AddEdit(p + "LatEdit", {184, 192, 95, 23});
  AddLabel(p + "LonLabel", "Longitude", {17, 227, 68, 20});
  lonEdit_ = AddEdit(p + "LonEdit", {184, 224, 95, 23});
  radiusRadioButton_ =
      AddRadioButton(p + "RadiusRadioButton", "Within a radius of", {17, 267, 150, 20});
  radiusEdit_ = AddEdit(p + "RadiusEdit", {184, 264, 95, 23});
  AddLabel(p + "RadiusUnitLabel", "km", {287, 267, 20, 20});
  nearestRadioButton_ = AddRadioButton(p + "NearestRadioButton", "The nearest", {17, 299, 150, 20});
  nearestEdit_ = AddEdit(p + "NearestEdit", {184, 296, 95, 23});
  AddLabel(p + "NearestUnitLabel", "stations", {287, 299, 56, 20});
  AddRecordLength(p, 336);
  // Beside the name: the map whose double-click gives the point.
  AddMapButton(p + "MapBtn", {323, 101, 112, 28});
  SetButtons(AddButton(p + "SearchBtn", "Search", {80, 376, 112, 33}),
             AddButton(p + "CancelBtn", "Cancel", {264, 376, 112, 34}));
  SetTabOrder({nameEdit_, latEdit_, lonEdit_, radiusRadioButton_, radiusEdit_, nearestRadioButton_,
               nearestEdit_});
  // One connection serves both buttons: they share a parent, so choosing one unchecks the other.
  // toggled also comes when ResetControls or RestoreTexts changes the button, and the greying
  // follows; clicked, used below, does not, so filling the window moves no focus.
  connect(radiusRadioButton_, &QRadioButton::toggled, this, &NearForm::ChoiceChange);
  // A choice made with the mouse goes on to its number.
  connect(radiusRadioButton_, &QRadioButton::clicked, radiusEdit_,
          [this] { radiusEdit_->setFocus(Qt::MouseFocusReason); });
  connect(nearestRadioButton_, &QRadioButton::clicked, nearestEdit_,
          [this] { nearestEdit_->setFocus(Qt::MouseFocusReason); });
}

// Only the point is filled in; the choice between radius and nearest stations, with its number,
// stays as it was.
void NearForm::FillPoint(const std::string& latitude, const std::string& longitude) {
  latEdit_->setText(QString::fromStdString(latitude));
  lonEdit_->setText(QString::fromStdString(longitude));
}

void NearForm::ChoiceChange() {
  // Only the chosen number is asked for; the other keeps what was typed, greyed.
  const bool radius = radiusRadioButton_->isChecked();
  radiusEdit_->setEnabled(radius);
  nearestEdit_->setEnabled(!radius);
}

void NearForm::ResetControls() {
  for (QLineEdit* edit : {nameEdit_, latEdit_, lonEdit_, radiusEdit_, nearestEdit_})
    edit->setText(kBlank);
  radiusRadioButton_->setChecked(true);
  // Needed although toggled is connected: when the radius button is already checked,
  // setChecked(true) sends no signal.
  ChoiceChange();
}

RequestTexts NearForm::ReadTexts() const {
  RequestTexts texts;
  texts.name = Text(nameEdit_);
  texts.latitude = Text(latEdit_);
  texts.longitude = Text(lonEdit_);
  // Only the number of the chosen button is handed over. With 100 as radius, 5 as count and the
  // second button chosen, the request gets the 5 and no radius, although RememberTexts stores
  // both.
  if (radiusRadioButton_->isChecked()) {
    texts.radiusKm = Text(radiusEdit_);
  } else {
    texts.nearest = Text(nearestEdit_);
  }
  return texts;
}

// ---- RegionForm ----

RegionForm::RegionForm(const Version& version, SearchHost& host)
    : SearchForm(version, SearchMode::Region, host, QStringLiteral("by Region"), {449, 492}) {
  const QString p = prefix() + QStringLiteral("Region");
  setObjectName(p + "Form");
  AddSettings(p);
  AddLabel(p + "NameLabel", "What is the name of this search? (40 chars max)", {16, 80, 320, 20});
  nameEdit_ = AddEdit(p + "NameEdit", {17, 104, 280, 23});
  // Beside the name: the map that draws the region chosen, and a polygon to choose.
  AddMapButton(p + "MapBtn", {323, 101, 112, 28});
  ar6RadioButton_ =
      AddRadioButton(p + "Ar6RadioButton", "An AR6 reference region:", {17, 144, 300, 20});
  ar6Combo_ = new QComboBox(this);
  ar6Combo_->setObjectName(p + "Ar6Combo");
  ar6Combo_->setGeometry(Place({17, 168, 415, 24}));
  ar6Combo_->setMaxVisibleItems(20);
  ar6Combo_->addItem(QString(), QString());  // none chosen yet
  // If the list cannot be read, only the text of entry 0 changes. Its data stays empty, so
  // ReadTexts still sees no region chosen.
  try {
    for (const ReferenceRegion& region : ReadReferenceRegions(ReferenceRegionsPath())) {
      // The entry shows the acronym and the name, and its data is the acronym alone: ReadTexts
      // hands over the data, while RememberTexts stores the text shown.
      ar6Combo_->addItem(QString::fromStdString(region.acronym + " " + region.name),
                         QString::fromStdString(region.acronym));
    }
  } catch (const Failure& e) {
    // The file polygons are searched without the list; the list's entry says why it is empty.
    ar6Combo_->setItemText(0, QString::fromUtf8(e.what()));
  }
  fileRadioButton_ =
      AddRadioButton(p + "FileRadioButton", "The polygons of a GeoJSON file:", {17, 208, 300, 20});
  fileEdit_ = AddEdit(p + "FileEdit", {17, 232, 303, 23});
  browseBtn_ = AddButton(p + "BrowseBtn", "Browse...", {328, 231, 104, 25});
  browseBtn_->setAutoDefault(true);  // Return on it browses, as Space does
  AddLabel(p + "FeatureLabel", "Of its features, those named", {40, 267, 0, 20});
  featureEdit_ = AddEdit(p + "FeatureEdit", {248, 264, 184, 23});
  AddLabel(p + "FeatureHintLabel", "(name, Name or Acronym; blank: every polygon)",
           {40, 291, 0, 20});
  elevation_.check = AddCheckBox(
      p + "ElevCheckBox", "Include elevation in this search (check for yes)?", {17, 328, 0, 20});
  AddLabel(p + "ElevMaxLabel", "Maximum elevation", {40, 359, 0, 20});
  elevation_.max = AddEdit(p + "ElevMaxEdit", {216, 356, 95, 23});
  AddLabel(p + "ElevMinLabel", "Minimum elevation", {40, 391, 0, 20});
  elevation_.min = AddEdit(p + "ElevMinEdit", {216, 388, 95, 23});
  AddLabel(p + "ElevUnitLabel", "meters", {319, 375, 0, 20});
  SetButtons(AddButton(p + "SearchBtn", "Search", {80, 428, 112, 33}),
             AddButton(p + "CancelBtn", "Cancel", {264, 428, 112, 34}));
  AddRecordLength(p, 472);
  SetTabOrder({nameEdit_, ar6RadioButton_, ar6Combo_, fileRadioButton_, fileEdit_, browseBtn_,
               featureEdit_, elevation_.check, elevation_.max, elevation_.min});
  connect(ar6RadioButton_, &QRadioButton::toggled, this, &RegionForm::ChoiceChange);
  connect(elevation_.check, &QCheckBox::toggled, this, [this] { elevation_.Follow(); });
  connect(browseBtn_, &QPushButton::clicked, this,
          [this] { BrowseInto(this, fileEdit_, QStringLiteral("Polygon File")); });
  // A choice made with the mouse goes on to what it chooses.
  connect(ar6RadioButton_, &QRadioButton::clicked, ar6Combo_,
          [this] { ar6Combo_->setFocus(Qt::MouseFocusReason); });
  connect(fileRadioButton_, &QRadioButton::clicked, fileEdit_,
          [this] { fileEdit_->setFocus(Qt::MouseFocusReason); });
}

void RegionForm::ChoiceChange() {
  // Only the chosen region is searched; the other keeps what was typed, greyed.
  const bool ar6 = ar6RadioButton_->isChecked();
  ar6Combo_->setEnabled(ar6);
  // The list's type is written out because the three pointers differ in type and it could not be
  // deduced.
  for (QWidget* control : std::initializer_list<QWidget*>{fileEdit_, featureEdit_, browseBtn_})
    control->setEnabled(!ar6);
}

void RegionForm::FillPolygonFile(const std::string& path) {
  // Checking this button unchecks the AR6 one, whose toggled signal runs ChoiceChange and enables
  // the file's edits. The feature is blanked below so that a name typed for another file does not
  // narrow this one; blank means every polygon.
  fileRadioButton_->setChecked(true);
  fileEdit_->setText(QString::fromStdString(path));
  featureEdit_->setText(kBlank);
}

void RegionForm::ResetControls() {
  nameEdit_->setText(kBlank);
  ar6Combo_->setCurrentIndex(0);
  fileEdit_->setText(kBlank);
  featureEdit_->setText(kBlank);
  ar6RadioButton_->setChecked(true);
  // Called directly, as in NearForm, for the case that the button was checked already.
  ChoiceChange();
  elevation_.Reset();
}

RequestTexts RegionForm::ReadTexts() const {
  RequestTexts texts;
  texts.name = Text(nameEdit_);
  if (ar6RadioButton_->isChecked()) {
    // The entry's data and not its text, so that a message shown in entry 0 is not taken for a
    // region.
    const QString acronym = ar6Combo_->currentData().toString();
    if (!acronym.isEmpty()) texts.ar6 = acronym.toStdString();
  } else {
    texts.polygonFile = Text(fileEdit_);
    texts.feature = Text(featureEdit_);
  }
  elevation_.Read(texts);
  return texts;
}

MapRequest RegionForm::TypedOnMap() const {
  const SearchRequest request =
      ReadRequest(version(), SearchMode::Region, ReadTexts(), ToNumberLocale(QLocale()));
  MapRequest typed;
  typed.elevations = TypedElevations(request);
  // With neither a region nor a file given, the map gets the elevation range alone. ReadRegion
  // fetches the polygons now, so a file that cannot be read throws here; MapBtnClick reports it
  // and opens the map without the request.
  if (!request.ar6.empty() || !request.polygonFile.empty())
    typed.region = std::make_shared<const SearchRegion>(ReadRegion(request, Environment()));
  return typed;
}

// ---- MakeSearchForm ----

std::unique_ptr<SearchForm> MakeSearchForm(SearchMode mode, const Version& version,
                                           SearchHost& host) {
  // There is no default label, so a compiler can warn when a new SearchMode has no case. Box
  // leaves the switch for the last return, which gives a window on every path.
  switch (mode) {
    case SearchMode::Country:
      return std::make_unique<CountryForm>(version, host);
    case SearchMode::Station:
      return std::make_unique<StationForm>(version, host);
    case SearchMode::List:
      return std::make_unique<ListForm>(version, host);
    case SearchMode::Near:
      return std::make_unique<NearForm>(version, host);
    case SearchMode::Region:
      return std::make_unique<RegionForm>(version, host);
    case SearchMode::Box:
      break;
  }
  return std::make_unique<LatLonForm>(version, host);
}

}  // namespace varnel::ui
