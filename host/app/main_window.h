// MainWindow: the operator's window. A log pane with the latest event's output, the script list with
// its add and remove buttons, the skin chooser, the status line and the tray icon; the File and Scripts
// menus load, save and extend the list.
//
// Components keep their historical names as object names (label1, Memo2, ScriptsList, ...) so that the
// skins' style sheets and the tests find them. The bot's model (lists, settings, dispatch) is the Bot;
// the window shows it and turns the operator's commands into its calls.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "host/app/bot.h"
#include "host/input_source.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;

namespace qova {

class MainWindow : public QMainWindow, public BotView, public InputSource {
 public:
  enum class Dialog { OpenList, SaveListAs, AddScript };
  // Picks a file for a dialog; an empty result is a cancelled dialog. Tests put their own here.
  using FileChooser = std::function<QString(Dialog)>;

  // `folder`: the bot's folder, ending with '/'.
  explicit MainWindow(const std::string& folder);
  ~MainWindow() override;

  // FormCreate: the bot's start-up, run before the window is shown.
  void Start();
  Bot& bot() { return *bot_; }
  void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

  // The menu and button handlers.
  void OpenList();
  void SaveList();
  void SaveListAs();
  void Exit() { close(); }
  void AddScript();  // sBitBtn1Click and N3Click
  void RemoveScript();
  void ChooseSkin(const QString& text);
  void RestoreFromTray();

  // BotView
  void LogLine(std::string_view cp1251) override;
  void ClearLog() override;
  void ShowStatus(std::string_view cp1251) override;
  void ShowBalloon(std::string_view title, std::string_view text) override;
  void ApplySkin(const QString& name) override;
  void CancelQuestion() override;
  void ScriptListChanged() override { ShowScriptList(); }

  // InputSource: the modal input box titled with the window's caption.
  std::optional<std::string> Ask(std::string_view title, std::string_view question) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildComponents();
  void BuildMenus();
  void BuildTray();
  void ShowScriptList();
  // The status text elided to the status line's room; the skin's font changes what fits.
  void ShowStatusText();
  void PlaceSkinChooser();
  // The test's chooser when one is set, else the file dialog.
  QString ChooseFile(Dialog dialog);
  QString DefaultChooser(Dialog dialog);

  std::unique_ptr<Bot> bot_;
  FileChooser chooser_;
  QLabel* statusLine_ = nullptr;
  QString statusText_;
  QPlainTextEdit* logPane_ = nullptr;
  QLabel* skinCaption_ = nullptr;
  QComboBox* skinChooser_ = nullptr;
  QGroupBox* scriptButtons_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  QLabel* scriptListCaption_ = nullptr;
  QListWidget* scriptList_ = nullptr;
  QSystemTrayIcon* trayIcon_ = nullptr;
  QWidget* question_ = nullptr;  // the open input box, if any
};

}  // namespace qova
