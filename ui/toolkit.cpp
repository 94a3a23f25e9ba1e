#include "ui/toolkit.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QUrl>

#include <cstdlib>
#include <deque>
#include <functional>
#include <utility>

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
  FocusColours(QLineEdit* edit, std::function<void()> onExit)
      : QObject(edit), edit_(edit), onExit_(std::move(onExit)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != edit_) return false;
    if (event->type() == QEvent::FocusIn && !entered_) {
      entered_ = true;
      SetFieldColour(edit_, kFocusColour);
    } else if (event->type() == QEvent::FocusOut && entered_) {
      // Focus lent to another window or a menu comes back here: the edit is not left.
      Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
      entered_ = false;
      SetFieldColour(edit_, kPlainColour);
      if (onExit_) Guard(edit_->window(), onExit_);
    }
    return false;
  }

 private:
  QLineEdit* edit_;
  std::function<void()> onExit_;
  bool entered_ = false;
};

}  // namespace

QMessageBox::StandardButton MessageBox::Exec(QMessageBox& box) {
  Seam& seam = TheSeam();
  QMessageBox::StandardButton answer = seam.fallback;
  if (!seam.next.empty()) {
    answer = seam.next.front();
    seam.next.pop_front();
  }
  if (answer == QMessageBox::NoButton) return static_cast<QMessageBox::StandardButton>(box.exec());
  QPushButton* def = box.defaultButton();
  seam.shown.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                        def ? box.standardButton(def) : QMessageBox::NoButton});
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

QString ErrorReportText(std::string_view message) {
  QString text = FromBytes(message);
  if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
  text += QStringLiteral(
      "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
  return text;
}

void ReportError(QWidget* parent, std::string_view message) {
  QMessageBox box(QMessageBox::Critical, QString(), ErrorReportText(message),
                  QMessageBox::Ok | QMessageBox::Cancel, parent);
  Prepare(box);
  if (MessageBox::Exec(box) == QMessageBox::Cancel) std::_Exit(EXIT_FAILURE);
}

void ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
  Prepare(box);
  MessageBox::Exec(box);
}

void OpenDocument(const std::string& directory, const std::string& name) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(FromBytes(JoinPath(directory, name))));
}

void SetFieldColour(QLineEdit* edit, const QColor& colour) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::All, QPalette::Base, colour);
  edit->setPalette(palette);
}

void InstallFocusColours(QLineEdit* edit, std::function<void()> onExit) {
  edit->installEventFilter(new FocusColours(edit, std::move(onExit)));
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

}  // namespace varnel::ui
