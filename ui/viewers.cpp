/*
 * Shows documents in two windows, one a browser for linked help pages and one a plain view for
 * text files, each with the same kind of find bar. The bar knows nothing of the text it searches:
 * it calls back into its window's Find, and both windows end in FindRound, which wraps once. A
 * click on a help link goes to Follow, not to the browser, and reaches Open if it leads to a
 * document. Either Open reports a file it cannot read and returns false before it touches what is
 * on show. Follow and OpenInBrowser work from the browser's current source, so a page has to be
 * opened first.
 */
#include "ui/viewers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <string>
#include <utility>

#include "core/failure.h"
#include "core/textfile.h"
#include "ui/toolkit.h"

namespace varnel::ui {
namespace {

// A path as messages quote it (see Quoted).
QString QuotedPath(const QString& path) {
  return QString::fromStdString(Quoted(path.toStdString()));
}

// Finds on from the cursor, then once more from the other end of the text.
template <class Edit>
bool FindRound(Edit* edit, const QString& text, QTextDocument::FindFlags flags) {
  // A hit moves the cursor onto the match, so the cursor alone remembers where the next search
  // goes on.
  if (edit->find(text, flags)) return true;
  const QTextCursor before = edit->textCursor();
  QTextCursor cursor = before;
  // Backward restarts at the end, forward at the start: in "cat dog" with the cursor after "cat",
  // a forward search for "cat" fails first and then finds the word at the start.
  cursor.movePosition(flags & QTextDocument::FindBackward ? QTextCursor::End : QTextCursor::Start);
  edit->setTextCursor(cursor);
  if (edit->find(text, flags)) return true;
  edit->setTextCursor(before);  // nothing found: what was found last stays shown
  return false;
}

// The file's text: UTF-8 where it is that, else each byte a character (Latin-1).
QString Decoded(const std::string& bytes) {
  // Stateless makes a sequence cut off at the end of the bytes an error too, instead of something
  // kept for a next call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  // One invalid sequence turns the whole file to Latin-1, not just the bad byte: a lone E9 before
  // a blank is no UTF-8 and shows as é. Every byte has a character there, so this step cannot
  // fail.
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QString MissingDocumentText(const QString& file, const QStringList& tried) {
  QString where;
  if (tried.size() == 1) {
    where = QStringLiteral("there is no %1").arg(QuotedPath(tried.front()));
  } else {
    // All but the last path are joined by commas: A, B and C give "neither A, B nor C", and A and
    // B give "neither A nor B".
    QStringList quoted;
    for (const QString& path : tried)
      quoted << QuotedPath(path);
    where = QStringLiteral("there is neither %1 nor %2")
                .arg(quoted.mid(0, quoted.size() - 1).join(QStringLiteral(", ")), quoted.back());
  }
  // Both values go into one arg call, so that a "%2" within a file name is not taken for a
  // placeholder.
  return QStringLiteral("The document \"%1\" cannot be shown: %2.").arg(file, where);
}

// ---- FindBar ----

FindBar::FindBar(const QString& prefix, Find find, QWidget* parent)
    : QWidget(parent), find_(std::move(find)) {
  // `prefix` keeps the object names of the two windows' bars apart, as in HelpFindEdit and
  // TextFindEdit.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(QStringLiteral("&Find:"), this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(prefix + QStringLiteral("FindEdit"));
  label->setBuddy(edit_);
  auto* previous = new QPushButton(QStringLiteral("&Previous"), this);
  previous->setObjectName(prefix + QStringLiteral("FindPreviousBtn"));
  auto* next = new QPushButton(QStringLiteral("&Next"), this);
  next->setObjectName(prefix + QStringLiteral("FindNextBtn"));
  status_ = new QLabel(this);
  status_->setObjectName(prefix + QStringLiteral("FindStatusLabel"));
  layout->addWidget(label);
  layout->addWidget(edit_, 1);
  layout->addWidget(previous);
  layout->addWidget(next);
  layout->addWidget(status_);
  // Return searches forward, Shift+Return backward.
  connect(edit_, &QLineEdit::returnPressed,
          [this] { Next(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
  // An old "Not found" goes as soon as the user changes the text it was about.
  connect(edit_, &QLineEdit::textEdited, status_, &QLabel::clear);
  connect(next, &QPushButton::clicked, [this] { Next(false); });
  connect(previous, &QPushButton::clicked, [this] { Next(true); });
  // The shortcuts belong to `parent`, so they work wherever the focus is in its window. They call
  // into this bar, which therefore has to live as long as `parent` does.
  new QShortcut(QKeySequence::Find, parent, [this] { Focus(); });
  new QShortcut(QKeySequence::FindNext, parent, [this] { Next(false); });
  new QShortcut(QKeySequence::FindPrevious, parent, [this] { Next(true); });
}

void FindBar::Focus() {
  edit_->setFocus(Qt::ShortcutFocusReason);
  edit_->selectAll();
}

void FindBar::Next(bool backward) {
  // With nothing to look for, Next and Previous lead the user to the edit instead.
  if (edit_->text().isEmpty()) return Focus();
  const bool found =
      find_(edit_->text(), backward ? QTextDocument::FindBackward : QTextDocument::FindFlags());
  status_->setText(found ? QString() : QStringLiteral("Not found"));
}

// ---- HelpWindow ----

HelpWindow::HelpWindow(std::function<DocumentPlace(const QString& file)> lookup)
    : QWidget(nullptr, Qt::Window), lookup_(std::move(lookup)) {
  setObjectName(QStringLiteral("HelpWindow"));
  setAttribute(Qt::WA_QuitOnClose, false);  // the main window alone ends the program
  setWindowTitle(QStringLiteral("Varnel Help"));
  resize(800, 640);
  auto* back = new QPushButton(QStringLiteral("&Back"), this);
  back->setObjectName(QStringLiteral("HelpBackBtn"));
  back->setEnabled(false);
  // The mnemonic is the "o" because Alt+F already leads to the find bar in this window.
  auto* forward = new QPushButton(QStringLiteral("F&orward"), this);
  forward->setObjectName(QStringLiteral("HelpForwardBtn"));
  forward->setEnabled(false);
  auto* inBrowser = new QPushButton(QStringLiteral("Open in Browser"), this);
  inBrowser->setObjectName(QStringLiteral("HelpOpenInBrowserBtn"));
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenLinks(false);  // Follow() finds documents elsewhere and hands out the web
  auto* find = new FindBar(
      QStringLiteral("Help"),
      [this](const QString& text, QTextDocument::FindFlags flags) { return Find(text, flags); },
      this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(back);
  buttons->addWidget(forward);
  buttons->addStretch(1);
  buttons->addWidget(inBrowser);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_, 1);
  layout->addWidget(find);

  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::Follow);
  connect(inBrowser, &QPushButton::clicked, this, &HelpWindow::OpenInBrowser);
  // Back and Forward change the source as well, so the title follows them without passing through
  // Open.
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Varnel Help") : title);
  });
}

bool HelpWindow::Open(const QString& path, const QString& fragment) {
  if (!QFileInfo(path).isReadable()) {
    ShowMessage(this, QStringLiteral("The document \"%1\" cannot be shown: %2 cannot be read.")
                          .arg(QFileInfo(path).fileName(), QuotedPath(path)));
    return false;
  }
  // fromLocalFile takes the path literally: a '#' in a file name stays part of the name, which is
  // why the fragment comes separately.
  QUrl url = QUrl::fromLocalFile(path);
  if (!fragment.isEmpty()) url.setFragment(fragment);
  browser_->setSource(url);
  return true;
}

void HelpWindow::Follow(const QUrl& link) {
  // A relative link has no scheme and goes on below with the file links; everything else, such as
  // http or mailto, is handed to the desktop.
  if (!link.scheme().isEmpty() && !link.isLocalFile()) {
    if (!QDesktopServices::openUrl(link)) {
      ShowMessage(
          this,
          QStringLiteral("No program on this desktop opens %1.").arg(QuotedPath(link.toString())));
    }
    return;
  }
  // From /docs/a.html, "b.html#x" becomes /docs/b.html with the fragment x, and a bare "#x" stays
  // on the same page.
  const QUrl target = browser_->source().resolved(link);
  const QString path = target.toLocalFile();
  if (QFileInfo::exists(path)) {
    Open(path, target.fragment());
    return;
  }
  // The documents link each other by name: one not beside this one is looked for where the
  // Help menu looks.
  const QString file = QFileInfo(path).fileName();
  DocumentPlace place = lookup_(file);
  if (place.path.isEmpty()) {
    // The place beside the current page was tried first, so it leads the list, but only once. This
    // also keeps the list from being empty for MissingDocumentText.
    if (!place.tried.contains(path)) place.tried.prepend(path);
    ShowMessage(this, MissingDocumentText(file, place.tried));
    return;
  }
  Open(place.path, target.fragment());
}

void HelpWindow::OpenInBrowser() {
  if (!QDesktopServices::openUrl(browser_->source())) {
    ShowMessage(this, QStringLiteral("No program on this desktop opens %1.")
                          .arg(QuotedPath(browser_->source().toLocalFile())));
  }
}

// FindRound is a template because the two text widgets share no base class with these find calls.
bool HelpWindow::Find(const QString& text, QTextDocument::FindFlags flags) {
  return FindRound(browser_, text, flags);
}

// ---- TextWindow ----

TextWindow::TextWindow() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("TextWindow"));
  setAttribute(Qt::WA_QuitOnClose, false);  // the main window alone ends the program
  resize(760, 560);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("TextView"));
  text_->setReadOnly(true);
  text_->setUndoRedoEnabled(false);
  // Inventories are columns: they line up only in a fixed-width font, unwrapped.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* find = new FindBar(
      QStringLiteral("Text"),
      [this](const QString& text, QTextDocument::FindFlags flags) { return Find(text, flags); },
      this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_, 1);
  layout->addWidget(find);
}

// The file is gathered completely before the view changes, so a Failure halfway through leaves the
// former text and title standing.
bool TextWindow::Open(const QString& path) {
  std::string bytes;
  try {
    TextReader reader(path.toStdString());
    while (!reader.Eof()) {
      bytes += reader.ReadLine();
      bytes += '\n';
    }
    reader.Close();
  } catch (const Failure& e) {
    ShowMessage(
        this, QStringLiteral("The document \"%1\" cannot be shown: %2 (%3).")
                  .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what()), QuotedPath(path)));
    return false;
  }
  // Takes back the '\n' added after the last line: "a" and "b" were gathered as "a\nb\n" and show
  // as two lines, not three. If no line was read there is nothing to take, and pop_back must not
  // be called on an empty string.
  if (!bytes.empty()) bytes.pop_back();
  text_->setPlainText(Decoded(bytes));
  setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - Varnel"));
  return true;
}

bool TextWindow::Find(const QString& text, QTextDocument::FindFlags flags) {
  return FindRound(text_, text, flags);
}

}  // namespace varnel::ui
