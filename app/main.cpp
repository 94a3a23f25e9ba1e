#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/aboutdialog.h"
#include "app/mainwindow.h"
#include "core/cleanup.h"
#include "ui/toolkit.h"

int main(int argc, char** argv) {
  // Before the application object, which needs a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("varnel %s\n", VARNEL_VERSION);
      return 0;
    }
  }
  varnel::InstallSignalCleanup();
  QApplication app(argc, argv);
  // Only the name: a display name would be appended to every window's caption.
  QApplication::setApplicationName(QString::fromLatin1(varnel::ui::kApplicationTitle));

  varnel::app::TVarnelMainForm VarnelMainForm;
  varnel::app::TAboutDialog AboutDialog;
  AboutDialog.setAttribute(Qt::WA_QuitOnClose, false);
  VarnelMainForm.SetAboutDialog(&AboutDialog);
  VarnelMainForm.show();
  return app.exec();
}
