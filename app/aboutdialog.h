#pragma once
#include <QDialog>

class QPushButton;

namespace varnel::app {

// Who made Varnel, and its version. Centred on the main window's screen, as every dialog of its
// own is (ui/windows.h).
class TAboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutDialog(QWidget* parent = nullptr);

 private:
  void OKBtnClick();
};

}  // namespace varnel::app
