#include <gtest/gtest.h>
#include <QApplication>
#include <QStandardPaths>

int main(int argc, char** argv) {
  // Widgets are driven for real, without a display, on a screen of a common desktop's size.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" VARNEL_SOURCE_DIR "/tests/gui/screens/desktop.json");
  }
  QApplication app(argc, argv);
  // Preferences the windows store go to a test location, never to the user's.
  QStandardPaths::setTestModeEnabled(true);
  // Tests close main windows without an event loop to end.
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
