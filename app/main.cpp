#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/aboutdialog.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "core/cleanup.h"
#include "ui/toolkit.h"
#include "versions/registry.h"

int main(int argc, char** argv) {
  // Before the application object, which needs a display.
  bool desktop = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("varnel %s\n", VARNEL_VERSION);
      return 0;
    }
    desktop = desktop || std::strcmp(argv[i], "--desktop") == 0;
  }
  // The desktop menu starts programs in the home folder: the program works in a folder of its
  // own there, unless the folder it was started in holds its settings.
  if (desktop) {
    std::error_code ec;
    const char* home = std::getenv("HOME");
    const std::filesystem::path current = std::filesystem::current_path(ec);
    std::filesystem::current_path(varnel::app::DesktopFolder(current, home ? home : ""), ec);
  }
  varnel::InstallSignalCleanup();
  // A registry row that does not hold together is a fault of this build, found before use.
  if (const auto problem = varnel::RegistryProblem()) {
    std::fprintf(stderr, "varnel: %s\n", problem->c_str());
    return 70;
  }
  QApplication app(argc, argv);
  // Only the name: a display name would be appended to every window's caption.
  QApplication::setApplicationName(QString::fromLatin1(varnel::ui::kApplicationTitle));
  // The store of the program's preferences: ~/.config/Varnel/Varnel.conf.
  QApplication::setOrganizationName(QString::fromLatin1(varnel::ui::kApplicationTitle));

  varnel::app::TVarnelMainForm VarnelMainForm(std::filesystem::current_path());
  varnel::app::TAboutDialog AboutDialog;
  AboutDialog.setAttribute(Qt::WA_QuitOnClose, false);
  VarnelMainForm.SetAboutDialog(&AboutDialog);
  VarnelMainForm.show();
  return app.exec();
}
