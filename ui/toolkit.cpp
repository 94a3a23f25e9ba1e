#include "ui/toolkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QFontInfo>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <functional>
#include <utility>

#include "core/geo/regions.h"
#include "core/textfile.h"

namespace varnel::ui {
namespace {

struct Seam {
  std::deque<QMessageBox::StandardButton> next;
  QMessageBox::StandardButton fallback = QMessageBox::NoButton;
  std::vector<MessageBox::Shown> shown;
};

Seam& TheSeam() {
  static Seam seam;
  return seam;
}

struct FileSeam {
  std::deque<QString> next;
  std::vector<QString> asked;
};

FileSeam& TheFileSeam() {
  static FileSeam seam;
  return seam;
}

QString FromBytes(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void Prepare(QMessageBox& box) {
  box.setWindowTitle(QString::fromLatin1(kApplicationTitle));
  box.setTextFormat(Qt::PlainText);  // messages quote what the user typed
  box.setDefaultButton(QMessageBox::Ok);
}

// Watches one edit's focus for the colours and its exit handler.
class FocusColours : public QObject {
 public:
  static inline const QString kName = QStringLiteral("varnelFocusColours");

  FocusColours(QLineEdit* edit, std::function<void()> onExit)
      : QObject(edit), edit_(edit), onExit_(std::move(onExit)) {
    setObjectName(kName);
    // Focus that went to the menu bar and from there to another control of the window never
    // comes back to the edit, which gets no second focus-out: the move is an exit all the same.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (entered_ && now && now != edit_ && now->window() == edit_->window() &&
          !qobject_cast<QMenuBar*>(now)) {
        Leave();
      }
    });
  }

  bool entered() const { return entered_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != edit_) return false;
    if (event->type() == QEvent::EnabledChange) {
      // A disabled edit gets no focus-out when the focus moves on: it is no longer current. What
      // it holds is the business of whatever disabled it (a run saves the settings first).
      if (!edit_->isEnabled()) entered_ = false;
      Paint();
    } else if (event->type() == QEvent::FocusIn && !entered_) {
      entered_ = true;
      SetFieldColour(edit_, kFocusColour);
    } else if (event->type() == QEvent::FocusOut && entered_) {
      // Focus lent to another window, a menu or the menu bar (Alt, Alt+letter, Escape) comes
      // back here: the edit is not left.
      Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
          reason == Qt::MenuBarFocusReason) {
        return false;
      }
      Leave();
    }
    return false;
  }

 private:
  void Leave() {
    entered_ = false;
    Paint();
    if (onExit_) Guard(edit_->window(), onExit_);
  }

  void Paint() {
    SetFieldColour(edit_, !edit_->isEnabled() ? kGreyColour
                          : entered_          ? kFocusColour
                                              : kPlainColour);
  }

  QLineEdit* edit_;
  std::function<void()> onExit_;
  bool entered_ = false;
};

// The single blank every search edit starts with is replaced by the first character typed or
// pasted, wherever the cursor stands: a click into an edit that already had the focus puts the
// cursor after the blank. It is selected, too, when the edit receives the focus, to show so.
// A blank typed on purpose stays: only the blank the edit was given is replaced.
class BlankSelection : public QObject {
 public:
  explicit BlankSelection(QLineEdit* edit) : QObject(edit), edit_(edit) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != edit_ || !Initial()) return false;
    switch (event->type()) {
      case QEvent::FocusIn:
        // A mouse click places the cursor after the focus event: the selection waits for it.
        QTimer::singleShot(0, edit_, [this] {
          if (edit_->hasFocus() && Initial()) edit_->selectAll();
        });
        break;
      case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if ((!text.isEmpty() && text.front().isPrint()) || key->matches(QKeySequence::Paste))
          edit_->selectAll();
        break;
      }
      case QEvent::InputMethod:
        if (!static_cast<QInputMethodEvent*>(event)->commitString().isEmpty()) edit_->selectAll();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  bool Initial() const { return !edit_->isModified() && edit_->text() == kBlank; }

  static inline const QString kBlank = QStringLiteral(" ");
  QLineEdit* edit_;
};

}  // namespace

QMessageBox::StandardButton MessageBox::Exec(QMessageBox& box) {
  Seam& seam = TheSeam();
  QMessageBox::StandardButton answer = seam.fallback;
  if (!seam.next.empty()) {
    answer = seam.next.front();
    seam.next.pop_front();
  }
  if (answer == QMessageBox::NoButton) {
    // Without a window manager nobody gives the window and the control that had the focus
    // (where Tab was going) their focus back when the box closes: the box does.
    const QPointer<QWidget> window = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const auto result = static_cast<QMessageBox::StandardButton>(box.exec());
    if (window) window->activateWindow();
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    return result;
  }
  QPushButton* def = box.defaultButton();
  QAbstractButton* escape = box.escapeButton();
  seam.shown.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                        def ? box.standardButton(def) : QMessageBox::NoButton,
                        escape ? box.standardButton(escape) : QMessageBox::NoButton,
                        box.detailedText()});
  return answer;
}

void MessageBox::SetNextAnswer(QMessageBox::StandardButton answer) {
  TheSeam().next.push_back(answer);
}

void MessageBox::SetDefaultAnswer(QMessageBox::StandardButton answer) {
  TheSeam().fallback = answer;
}

std::vector<MessageBox::Shown> MessageBox::TakeShown() {
  return std::exchange(TheSeam().shown, {});
}

void MessageBox::Reset() {
  TheSeam() = Seam();
}

namespace {

// The answer queued for the next question, if any, noting where the question started.
std::optional<QString> QueuedAnswer(const QString& directory) {
  FileSeam& seam = TheFileSeam();
  if (seam.next.empty()) return std::nullopt;
  seam.asked.push_back(directory);
  QString answer = seam.next.front();
  seam.next.pop_front();
  return answer;
}

}  // namespace

QString FileDialog::OpenFile(QWidget* parent, const QString& caption, const QString& directory) {
  if (auto answer = QueuedAnswer(directory)) return *answer;
  return QFileDialog::getOpenFileName(parent, caption, directory);
}

QString FileDialog::ChooseFolder(QWidget* parent, const QString& caption,
                                 const QString& directory) {
  if (auto answer = QueuedAnswer(directory)) return *answer;
  return QFileDialog::getExistingDirectory(parent, caption, directory);
}

QStringList FileDialog::OpenFiles(QWidget* parent, const QString& caption,
                                  const QString& directory) {
  if (auto answer = QueuedAnswer(directory))
    return answer->isEmpty() ? QStringList() : answer->split(QLatin1Char('\n'));
  return QFileDialog::getOpenFileNames(parent, caption, directory);
}

QString FileDialog::SaveFile(QWidget* parent, const QString& caption, const QString& start,
                             const QString& filter) {
  if (auto answer = QueuedAnswer(start)) return *answer;
  return QFileDialog::getSaveFileName(parent, caption, start, filter);
}

void FileDialog::SetNextAnswer(const QString& path) {
  TheFileSeam().next.push_back(path);
}

std::vector<QString> FileDialog::TakeAsked() {
  return std::exchange(TheFileSeam().asked, {});
}

void FileDialog::Reset() {
  TheFileSeam() = FileSeam();
}

QString ErrorReportText(std::string_view message, std::string_view detail) {
  QString text = FromBytes(message);
  if (!detail.empty()) text += QStringLiteral(" (%1)").arg(FromBytes(detail));
  if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
  text += QStringLiteral(
      "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
  return text;
}

void ReportError(QWidget* parent, std::string_view message, std::string_view detail) {
  QMessageBox box(QMessageBox::Critical, QString(), ErrorReportText(message, detail),
                  QMessageBox::Ok | QMessageBox::Cancel, parent);
  Prepare(box);
  // Only the Cancel button ends the program: a key pressed to dismiss the box must not.
  box.setEscapeButton(QMessageBox::Ok);
  if (MessageBox::Exec(box) == QMessageBox::Cancel) std::_Exit(EXIT_FAILURE);
}

void ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
  Prepare(box);
  MessageBox::Exec(box);
}

bool Ask(QWidget* parent, const QString& text, const std::function<bool()>& moot) {
  QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No,
                  parent);
  Prepare(box);
  box.setDefaultButton(QMessageBox::No);  // Return by habit keeps what is going on
  box.setEscapeButton(QMessageBox::No);
  // Looked at while the box waits: nothing tells the box when the thing asked about ends.
  QTimer watch;
  if (moot) {
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &box, [&box, &moot] {
      if (moot()) box.done(QMessageBox::Yes);
    });
    watch.start();
  }
  return MessageBox::Exec(box) == QMessageBox::Yes;
}

void SetFieldColour(QLineEdit* edit, const QColor& colour) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::All, QPalette::Base, colour);
  edit->setPalette(palette);
}

void InstallFocusColours(QLineEdit* edit, std::function<void()> onExit) {
  edit->installEventFilter(new FocusColours(edit, std::move(onExit)));
}

bool EditEntered(const QLineEdit* edit) {
  const auto* colours = edit->findChild<QObject*>(FocusColours::kName, Qt::FindDirectChildrenOnly);
  return colours && static_cast<const FocusColours*>(colours)->entered();
}

void ReplaceInitialBlank(QLineEdit* edit) {
  edit->installEventFilter(new BlankSelection(edit));
}

void PaintTeal(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, kTeal);
  palette.setColor(QPalette::WindowText, kYellow);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void ShowButtonFocus(QWidget* window) {
  // The style's own frame, drawn outside the button: the faint outline the style gives a focused
  // button is lost beside a default button.
  auto* frame = new QFocusFrame(window);
  QObject::connect(qApp, &QApplication::focusChanged, frame,
                   [window, frame](QWidget*, QWidget* now) {
                     auto* button = qobject_cast<QAbstractButton*>(now);
                     frame->setWidget(button && button->window() == window ? button : nullptr);
                   });
}

QRect Grown(const QWidget* control, QRect geometry) {
  geometry.setSize(geometry.size().expandedTo(control->sizeHint()));
  return geometry;
}

void FitCodeFont(QLineEdit* edit, int digits) {
  const QString code(digits, QLatin1Char('0'));
  QFont font = edit->font();
  const QMargins margins = edit->textMargins();
  // The frame and the line edit's own side margins take a few pixels on each side.
  const int room = edit->width() - margins.left() - margins.right() - 8;
  if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
  while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(code) > room)
    font.setPixelSize(font.pixelSize() - 1);
  edit->setFont(font);
}

NumberLocale ToNumberLocale(const QLocale& locale) {
  auto ascii = [](const QString& s) {
    return s.size() == 1 && s.front().unicode() < 0x80 ? std::optional<char>(s.front().toLatin1())
                                                       : std::nullopt;
  };
  NumberLocale result;
  result.decimal = ascii(locale.decimalPoint()).value_or('.');
  // A group separator outside ASCII (a no-break space) is never part of a number; its first
  // UTF-8 byte keeps text holding it refused.
  QByteArray group = locale.groupSeparator().toUtf8();
  result.group = ascii(locale.groupSeparator()).value_or(group.isEmpty() ? ',' : group.front());
  return result;
}

std::string ReferenceRegionsPath() {
  return InstalledReferenceRegions(QCoreApplication::applicationDirPath().toStdString());
}

}  // namespace varnel::ui
