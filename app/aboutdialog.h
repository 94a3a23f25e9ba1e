#pragma once
#include <QDialog>

class QPushButton;

namespace varnel::app {

// Who made Varnel, and its version.
class TAboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutDialog(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OKBtnClick();
};

}  // namespace varnel::app
