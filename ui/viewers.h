#pragma once
// The program's own windows for its documents, so that no program outside is needed: the help
// in a browser with links, history and find; the inventory copies as fixed-width text with find.
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

namespace varnel::ui {

// Where a document is (`path`), or, when it is nowhere, every place it was looked for.
struct DocumentPlace {
  QString path;
  QStringList tried;
};

// The message box text for a document that is nowhere it was looked for.
QString MissingDocumentText(const QString& file, const QStringList& tried);

// A row that finds text: an edit, Previous and Next. Return finds the next, Shift+Return the
// previous; the search goes round the end. `prefix` begins its controls' names.
class FindBar : public QWidget {
 public:
  using Find = std::function<bool(const QString& text, QTextDocument::FindFlags flags)>;
  FindBar(const QString& prefix, Find find, QWidget* parent);
  void Focus();  // Ctrl+F
  void Next(bool backward);

 private:
  Find find_;
  QLineEdit* edit_;
  QLabel* status_;
};

// The help documents: one window, which follows the links between them and keeps their history.
class HelpWindow : public QWidget {
 public:
  // `lookup` finds a help document by its file name, for links to documents elsewhere.
  explicit HelpWindow(std::function<DocumentPlace(const QString& file)> lookup);
  // Shows the document at `path`, at the anchor `fragment` if given; false, after saying why,
  // when it cannot be read.
  bool Open(const QString& path, const QString& fragment = {});

 private:
  void Follow(const QUrl& link);
  void OpenInBrowser();
  bool Find(const QString& text, QTextDocument::FindFlags flags);

  std::function<DocumentPlace(const QString&)> lookup_;
  QTextBrowser* browser_;
};

// An inventory copy, or any text file, read-only in a fixed-width font.
class TextWindow : public QWidget {
 public:
  TextWindow();
  // Reads the file anew; false, after saying why, when it cannot be read.
  bool Open(const QString& path);

 private:
  bool Find(const QString& text, QTextDocument::FindFlags flags);

  QPlainTextEdit* text_;
};

}  // namespace varnel::ui
