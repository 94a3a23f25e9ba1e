#pragma once
// The main window: the getting-started text, the settings edits, the progress log and the menus
// that open the search windows and the documents.
#include <QMainWindow>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "core/log.h"
#include "ui/searchforms.h"

class QAction;
class QLineEdit;
class QPlainTextEdit;

namespace varnel::app {

class TAboutDialog;

// Appends each progress line as one line of a text box.
class MemoLog : public ProgressLog {
 public:
  explicit MemoLog(QPlainTextEdit* memo) : memo_(memo) {}
  void AddLine(std::string_view line) override;

 private:
  QPlainTextEdit* memo_;
};

class TVarnelMainForm : public QMainWindow, public ui::SearchHost {
  Q_OBJECT

 public:
  // Runs the start-up sequence: reads the settings files and makes the inventory copies.
  explicit TVarnelMainForm(QWidget* parent = nullptr);
  ~TVarnelMainForm() override;

  void SetAboutDialog(TAboutDialog* dialog) { aboutDialog_ = dialog; }
  const Settings& settings() const { return settings_; }

  // The search window opened by a menu item, once it exists.
  ui::SearchForm* searchForm(std::string_view menuItem) const;

  std::string DatasetDirectory(std::string_view version) const override;
  DatasetNames Ghcn3Names() const override;
  ProgressLog& Log() override { return log_; }
  void ShowMainWindow() override;
  void SearchWindowClosed() override;

 private:
  void BuildControls();
  void BuildMenus();
  void FormCreate();
  void SettingsEditExit(std::size_t row);
  void SearchMenuItemClick(std::size_t row);
  void ExitMenuItemClick();
  void AboutMenuItemClick();
  QLineEdit* SettingsEditBox(std::size_t row) const;
  void SetSearchMenusEnabled(bool enabled);

  Settings settings_;
  QPlainTextEdit* progressMemo_ = nullptr;
  MemoLog log_{nullptr};
  std::array<QAction*, 3> searchMenus_{};
  std::array<std::unique_ptr<ui::SearchForm>, 9> searchForms_;
  TAboutDialog* aboutDialog_ = nullptr;
  bool tearingDown_ = false;
};

}  // namespace varnel::app
