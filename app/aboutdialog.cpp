/*
 * Builds the modal box that names the program, its version and its credits. The constructor makes
 * every control once, at fixed pixel positions with no layout, so a longer text or larger font
 * needs its rectangle changed by hand. The one button leads to the slot at the end, which closes
 * the box.
 */
#include "app/aboutdialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "ui/toolkit.h"

namespace varnel::app {
namespace {

// The parent owns the label, and the geometry counts from the parent's corner, not the window's.
QLabel* CentredLabel(QWidget* parent, const char* name, const QString& text, int pixels, bool bold,
                     QRect geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(geometry);
  return label;
}

}  // namespace

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutDialog"));
  setWindowTitle(QStringLiteral("About Varnel"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // Below the box as it always was: the credits the maps and regions ask for.
  setFixedSize(282, 328 + 76);
  // Child labels inherit these two colours, so none sets its own.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ui::kTeal);
  palette.setColor(QPalette::WindowText, ui::kYellow);
  setPalette(palette);
  setAutoFillBackground(true);

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("AboutPanel"));
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(2);
  panel->setGeometry(8, 8, 266, 264);

  CentredLabel(panel, "ProductName", QStringLiteral("Varnel"), 40, true, {8, 16, 250, 56});
  // Joined at compile time, so VARNEL_VERSION must be a string literal.
  CentredLabel(panel, "Version", QStringLiteral("Version " VARNEL_VERSION), 16, true,
               {8, 84, 250, 24});
  CentredLabel(panel, "Copyright", QStringLiteral("Copyright (C) 2026\nThe Varnel developers"), 14,
               false, {8, 132, 250, 44});
  CentredLabel(panel, "Comments",
               QStringLiteral("Station subsets of the GHCN\nmonthly climate datasets"), 14, false,
               {8, 188, 250, 44});

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKBtn"));
  // Centred: 103 + 75 = 178 leaves 104 of the 282 pixels.
  ok->setGeometry(103, 284, 75, 30);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &TAboutDialog::OKBtnClick);
  // On the dialog, not the panel: 326 + 70 = 396, 8 pixels above the bottom edge at 404.
  CentredLabel(this, "Credits",
               QStringLiteral("Maps made with Natural Earth.\n"
                              "AR6 reference regions: Iturbide et al.,\n"
                              "Earth Syst. Sci. Data 12, 2959-2970,\n"
                              "2020; CC BY 4.0."),
               11, false, {8, 326, 266, 70});
}

// Accepting hides the dialog and ends its exec() without deleting it, so the same object can be
// shown again.
void TAboutDialog::OKBtnClick() {
  accept();
}

}  // namespace varnel::app
