#pragma once
// The thin toolkit layer every window uses: the error report, the one-button message box and the
// question, the focus colours of edit boxes, and the guard that keeps failures out of Qt's event
// loop.
#include <QColor>
#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/search.h"

class QLineEdit;
class QLocale;
class QWidget;

namespace varnel::ui {

// The application title: the caption of every message box.
inline constexpr char kApplicationTitle[] = "Varnel";

inline const QColor kTeal{0x00, 0x80, 0x80};
inline const QColor kYellow{0xFF, 0xFF, 0x00};
inline const QColor kFocusColour{0xA6, 0xCA, 0xF0};  // sky blue
inline const QColor kPlainColour{0xFF, 0xFF, 0xFF};
inline const QColor kGreyColour{0x80, 0x80, 0x80};

// Runs message boxes. Tests queue answers here so that no box is ever shown to them and read
// back what each box would have shown.
class MessageBox {
 public:
  struct Shown {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton escapeButton;
    QString details;
  };

  static QMessageBox::StandardButton Exec(QMessageBox& box);

  // Answers the next box with `answer` instead of showing it; answers queue up in order.
  static void SetNextAnswer(QMessageBox::StandardButton answer);
  // Answers every box for which no answer is queued; NoButton shows boxes again.
  static void SetDefaultAnswer(QMessageBox::StandardButton answer);
  // The boxes answered through the two calls above, oldest first; the list is emptied.
  static std::vector<Shown> TakeShown();
  // Forgets queued answers, the default answer and the boxes answered: boxes show again.
  static void Reset();
};

// Asks for a file to read or to write, or a folder, as the desktop's file dialogs do. Tests queue
// answers here so that no dialog is ever shown to them, and read back where each question
// started.
class FileDialog {
 public:
  // The file chosen, or empty when the user cancels; the dialog starts in `directory`.
  static QString OpenFile(QWidget* parent, const QString& caption, const QString& directory);
  // The file to write, or empty; the dialog starts at `start` (a file's name in its folder),
  // offering the files `filter` names.
  static QString SaveFile(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter);
  // An existing folder chosen, or empty when the user cancels; the dialog starts in `directory`.
  static QString ChooseFolder(QWidget* parent, const QString& caption, const QString& directory);

  // Answers the next question with `path` (empty: as Cancel) instead of showing the dialog.
  static void SetNextAnswer(const QString& path);
  // The directories the questions answered through the seam started in, oldest first; the list
  // is emptied.
  static std::vector<QString> TakeAsked();
  // Forgets queued answers and the questions asked: dialogs show again.
  static void Reset();
};

// The text of the error report for a failure's message; its first line names the operation and
// the file concerned (`detail`, as IoFailure::Detail gives them) after the message, where the
// failure has one: File not found (open "/data/ghcn2/v2.slp").
QString ErrorReportText(std::string_view message, std::string_view detail = {});

// The error report: OK (or Escape) returns to the caller, Cancel ends the program at once.
void ReportError(QWidget* parent, std::string_view message, std::string_view detail = {});

// A modal box with one text and an OK button.
void ShowMessage(QWidget* parent, const QString& text);

// A modal question with Yes and No (the default, and Escape); true for Yes. A question that
// `moot` says has become moot while it is shown (what it asks about has ended) closes itself as
// if answered Yes.
bool Ask(QWidget* parent, const QString& text, const std::function<bool()>& moot = {});

// Runs a handler; a failure it raises ends the handler and goes to the error report, so that
// no exception ever reaches Qt's event loop. Returns whether the handler completed.
template <class Handler>
bool Guard(QWidget* parent, Handler&& handler) {
  try {
    handler();
    return true;
  } catch (const IoFailure& e) {
    ReportError(parent, e.what(), e.Detail());
  } catch (const std::exception& e) {
    ReportError(parent, e.what());
  } catch (...) {
    ReportError(parent, "Unknown failure");
  }
  return false;
}

// Paints an edit's field; the colour holds in every state (enabled, disabled, inactive).
void SetFieldColour(QLineEdit* edit, const QColor& colour);

// Enter paints the field sky blue; leaving it paints it plain and then runs `onExit` (guarded).
// Focus that goes to another window or to a menu is not an exit: the edit stays current until
// the focus moves to another control of its window. While the edit is disabled, by its window
// or a run, whether shown or hidden, its field is grey.
void InstallFocusColours(QLineEdit* edit, std::function<void()> onExit = {});

// Whether an edit with focus colours has been entered and not left since.
bool EditEntered(const QLineEdit* edit);

// While an edit holds the single blank it was given (every search edit starts so), the first
// character typed or pasted replaces it, wherever the cursor stands; the blank is selected when
// the edit receives the focus, to show so. A blank typed on purpose stays.
void ReplaceInitialBlank(QLineEdit* edit);

// Draws the style's focus frame around whichever button of `window` has the focus, so that the
// button Return or Space presses shows clearly.
void ShowButtonFocus(QWidget* window);

// `geometry` grown to the right and down as far as the text of `control` (a label, check box or
// radio button) needs in its font: a specified box too narrow for its text grows, its place stays.
QRect Grown(const QWidget* control, QRect geometry);

// Gives the edit a font in which a code of `digits` digits fits its width.
void FitCodeFont(QLineEdit* edit, int digits);

// The user's decimal and group separators, for typed coordinates.
NumberLocale ToNumberLocale(const QLocale& locale);

// The AR6 reference regions installed beside the program.
std::string ReferenceRegionsPath();

}  // namespace varnel::ui
