/*
 * Builds the operator's window around a Bot it owns, handing the Bot itself as both view and
 * source of answers. Handlers call the Bot, then rebuild the script list from it. Applying a skin
 * sets the application's style sheet, then measures the skin caption, chooser and status text
 * again. Ask runs a modal box that CancelQuestion can reject, and closing waits until no script
 * runs.
 */
#include "host/app/main_window.h"

#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include "host/app/app_info.h"
#include "host/app/app_texts.h"
#include "host/cp1251.h"

namespace qova {
namespace {

// Every text from the Bot arrives in CP1251 and passes through here: first to UTF-8, then to a
// QString.
QString FromCp1251(std::string_view cp1251) {
  return QString::fromStdString(Cp1251ToUtf8(cp1251));
}

// Sets WindowText and Text so labels and editors both take the colour; the default background is
// invalid, so labels keep theirs.
void Colour(QWidget* widget, QColor text, QColor background = QColor()) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Text, text);
  if (background.isValid()) palette.setColor(QPalette::Base, background);
  widget->setPalette(palette);
}

// The tray needs a picture; the bot ships no image files, so it draws one.
QIcon BotIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0, 160, 0));
  painter.setPen(Qt::black);
  painter.drawEllipse(2, 2, 28, 28);
  painter.setPen(QColor(255, 255, 0));
  painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("Q"));
  return QIcon(pixmap);
}

const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);

}  // namespace

MainWindow::MainWindow(const std::string& folder) {
  setWindowTitle(QString::fromUtf8(app::kTitle));
  setWindowIcon(BotIcon());
  bot_ = std::make_unique<Bot>(folder, *this, this, Utf8ToCp1251(app::kTitle));
  BuildComponents();
  BuildMenus();
  BuildTray();
  // The size comes before the move: the move centres rect() on the screen's free area, so with the
  // old size the window would sit off centre.
  resize(741, 369);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildComponents() {
  auto* client = new QWidget(this);
  setCentralWidget(client);
  const auto named = [](QWidget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
  };

  statusLine_ = new QLabel(client);
  named(statusLine_, "label1");
  // Its room ends where the skin caption begins: a long text is elided, the whole of it in the tooltip.
  statusLine_->setGeometry(0, 0, 550, statusLine_->sizeHint().height());
  Colour(statusLine_, kYellow);

  logPane_ = new QPlainTextEdit(client);
  named(logPane_, "Memo2");
  logPane_->setGeometry(0, 24, 553, 289);
  logPane_->setReadOnly(true);
  Colour(logPane_, kLime, Qt::black);

  skinCaption_ = new QLabel(QStringLiteral("Скин"), client);
  named(skinCaption_, "sLabelFX1");
  skinCaption_->move(552, 0);
  Colour(skinCaption_, kYellow);

  skinChooser_ = new QComboBox(client);
  named(skinChooser_, "sComboBox1");
  // A first placement from 584 to 729; PlaceSkinChooser moves its left edge once a skin's font
  // gives the caption its width.
  skinChooser_->setGeometry(584, 0, 145, skinChooser_->sizeHint().height());
  Colour(skinChooser_, kLime, Qt::black);
  // textActivated fires only on the operator's choice, not when ApplySkin sets the text, so
  // applying a skin does not choose it again.
  connect(skinChooser_, &QComboBox::textActivated, this,
          [this](const QString& text) { ChooseSkin(text); });

  scriptButtons_ = new QGroupBox(client);
  named(scriptButtons_, "sGroupBox1");
  scriptButtons_->setGeometry(552, 16, 177, 81);
  addButton_ = new QPushButton(QStringLiteral("Добавить"), scriptButtons_);
  named(addButton_, "sBitBtn1");
  addButton_->setGeometry(8, 16, 161, 25);
  connect(addButton_, &QPushButton::clicked, this, [this] { AddScript(); });
  removeButton_ = new QPushButton(QStringLiteral("Удалить"), scriptButtons_);
  named(removeButton_, "sBitBtn2");
  removeButton_->setGeometry(8, 48, 161, 25);
  connect(removeButton_, &QPushButton::clicked, this, [this] { RemoveScript(); });

  scriptListCaption_ = new QLabel(QStringLiteral("Список скриптов"), client);
  named(scriptListCaption_, "sLabelFX2");
  scriptListCaption_->move(584, 96);
  Colour(scriptListCaption_, kYellow);

  scriptList_ = new QListWidget(client);
  named(scriptList_, "ScriptsList");
  scriptList_->setGeometry(553, 120, 175, 193);
  Colour(scriptList_, kLime, Qt::black);
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
  file->setObjectName(QStringLiteral("File1"));
  file->addAction(QStringLiteral("&Загрузить список скриптов"), this, [this] { OpenList(); })
      ->setObjectName(QStringLiteral("Open1"));
  file->addAction(QStringLiteral("Сохранить список"), this, [this] { SaveList(); })
      ->setObjectName(QStringLiteral("Save1"));
  file->addAction(QStringLiteral("Сохранить список Как"), this, [this] { SaveListAs(); })
      ->setObjectName(QStringLiteral("SaveAs1"));
  file->addSeparator();
  file->addAction(QStringLiteral("Выход"), this, [this] { Exit(); })
      ->setObjectName(QStringLiteral("Exit1"));
  QMenu* scripts = menuBar()->addMenu(QStringLiteral("Скрипты"));
  scripts->setObjectName(QStringLiteral("N2"));
  scripts->addAction(QStringLiteral("Добавить"), this, [this] { AddScript(); })
      ->setObjectName(QStringLiteral("N3"));
}

void MainWindow::BuildTray() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;  // said in the log at start-up
  trayIcon_ = new QSystemTrayIcon(BotIcon(), this);
  trayIcon_->setObjectName(QStringLiteral("TrayIcon1"));
  trayIcon_->setToolTip(QString::fromUtf8(app::kTitle));
  connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) RestoreFromTray();
  });
  trayIcon_->show();
}

void MainWindow::Start() {
  if (!trayIcon_) LogLine(texts::NoTray());
  bot_->Start();
  // The list is shown after the Bot's start, so it shows the list that start loaded.
  ShowScriptList();
}

void MainWindow::ShowScriptList() {
  scriptList_->clear();
  // The whole list is rebuilt from the Bot's names in their order, so a row is the Bot's index:
  // RemoveScript depends on this.
  scriptList_->addItems(bot_->Scripts.names());
}

QString MainWindow::ChooseFile(Dialog dialog) {
  return chooser_ ? chooser_(dialog) : DefaultChooser(dialog);
}

QString MainWindow::DefaultChooser(Dialog dialog) {
  // Opening and adding need an existing file; saving as allows a new name and adds .list when none
  // is typed.
  QFileDialog box(this);
  switch (dialog) {
    case Dialog::OpenList:
      box.setNameFilter(QStringLiteral("Список скриптов (*.list)"));
      box.setDefaultSuffix(QStringLiteral("list"));
      box.setFileMode(QFileDialog::ExistingFile);
      break;
    case Dialog::SaveListAs:
      box.setNameFilter(QStringLiteral("Список скриптов(*.list)"));
      box.setDefaultSuffix(QStringLiteral("list"));
      box.setAcceptMode(QFileDialog::AcceptSave);
      break;
    case Dialog::AddScript:
      box.setNameFilter(QStringLiteral("Скрипт для бота (*.pas)"));
      box.setDefaultSuffix(QStringLiteral("pas"));
      box.setFileMode(QFileDialog::ExistingFile);
      break;
  }
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
  return box.selectedFiles().first();
}

void MainWindow::OpenList() {
  const QString file = ChooseFile(Dialog::OpenList);
  if (file.isEmpty()) return;
  bot_->LoadScriptList(file.toStdString());
  ShowScriptList();
}

void MainWindow::SaveList() {
  bot_->SaveScriptList("Scripts/Scripts.list");
}

void MainWindow::SaveListAs() {
  const QString file = ChooseFile(Dialog::SaveListAs);
  if (!file.isEmpty()) bot_->SaveScriptList(file.toStdString());
}

void MainWindow::AddScript() {
  const QString file = ChooseFile(Dialog::AddScript);
  if (file.isEmpty()) return;
  bot_->AddScript(file);
  ShowScriptList();
}

void MainWindow::RemoveScript() {
  const int row = scriptList_->currentRow();
  // A current row can stay after its selection is cleared; only a row both current and selected is
  // removed.
  if (row < 0 || !scriptList_->currentItem() || !scriptList_->currentItem()->isSelected()) return;
  bot_->RemoveScript(row);
  ShowScriptList();
}

void MainWindow::ChooseSkin(const QString& text) {
  bot_->ChooseSkin(text);
}

void MainWindow::RestoreFromTray() {
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::LogLine(std::string_view cp1251) {
  logPane_->appendPlainText(FromCp1251(cp1251));
}

void MainWindow::ClearLog() {
  logPane_->clear();
}

void MainWindow::ShowStatus(std::string_view cp1251) {
  statusText_ = FromCp1251(cp1251);
  ShowStatusText();
}

void MainWindow::ShowStatusText() {
  statusLine_->ensurePolished();  // the skin's font decides the width of the text
  statusLine_->resize(statusLine_->width(), std::max(statusLine_->sizeHint().height(), 16));
  const QFontMetrics metrics(statusLine_->font());
  // Cut at the right with an ellipsis when wider than the label's contents; the tooltip then holds
  // the whole text, and it is cleared when the text fits.
  const QString shown = metrics.elidedText(statusText_, Qt::ElideRight, statusLine_->contentsRect().width());
  statusLine_->setText(shown);
  statusLine_->setToolTip(shown == statusText_ ? QString() : statusText_);
}

void MainWindow::PlaceSkinChooser() {
  // The caption takes what its text needs in the skin's font; the chooser the rest up to its right edge.
  constexpr int kCaptionLeft = 552, kChooserLeft = 584, kChooserRight = 729, kGap = 4;
  skinCaption_->ensurePolished();
  skinCaption_->adjustSize();
  // A caption 28 pixels wide gives 552 + 28 + 4 = 584, the chooser's usual left; at 40 pixels it
  // starts at 596, 133 wide.
  const int left = std::max(kChooserLeft, kCaptionLeft + skinCaption_->width() + kGap);
  skinChooser_->setGeometry(left, 0, kChooserRight - left, skinChooser_->sizeHint().height());
}

void MainWindow::ShowBalloon(std::string_view title, std::string_view text) {
  if (trayIcon_)
    trayIcon_->showMessage(FromCp1251(title), FromCp1251(text), QSystemTrayIcon::Information, 10000);
}

void MainWindow::ApplySkin(const QString& name) {
  {
    // Refilling and setting the text send no signals to the connected slots; the blocker ends at
    // the brace, before the sheet is read.
    const QSignalBlocker quiet(skinChooser_);
    skinChooser_->clear();
    skinChooser_->addItems(bot_->SkinNames);
    skinChooser_->setCurrentText(name);
  }
  QFile sheet(QString::fromStdString(bot_->SkinFile(name)));
  // An unreadable sheet: the log says so and the application falls back to no style sheet, then
  // places and elides as for a found one.
  if (!sheet.open(QIODevice::ReadOnly)) {
    LogLine(texts::SkinNotFound(name.toStdString()));
    qApp->setStyleSheet(QString());
    PlaceSkinChooser();
    ShowStatusText();
    return;
  }
  // The sheet comes first: its font decides the caption's width and how much of the status text
  // fits.
  qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
  PlaceSkinChooser();
  ShowStatusText();
}

std::optional<std::string> MainWindow::Ask(std::string_view title, std::string_view question) {
  QInputDialog box(this);
  box.setObjectName(QStringLiteral("ReadlnBox"));
  box.setWindowTitle(FromCp1251(title));
  box.setLabelText(FromCp1251(question));
  box.setTextValue(QString());
  // Set only while the box runs and cleared before it is destroyed, so CancelQuestion never
  // reaches a box that is gone.
  question_ = &box;
  const int result = box.exec();
  question_ = nullptr;
  if (result != QDialog::Accepted) return std::nullopt;
  // A cancelled box gives no value; an accepted answer, even an empty one, comes back in CP1251.
  return Utf8ToCp1251(box.textValue().toStdString());
}

void MainWindow::CancelQuestion() {
  // With no box open the cast gives null and nothing happens; reject ends exec without Accepted,
  // so Ask returns no value.
  if (auto* box = qobject_cast<QDialog*>(question_)) box->reject();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A close while a script waits for the operator: end the question first, close once the run is over.
  if (bot_->Running()) {
    CancelQuestion();
    event->ignore();
    // Tried again every 50 ms; each try cancels any new question, until the run ends and the close
    // goes through.
    QTimer::singleShot(50, this, [this] { close(); });
    return;
  }
  if (trayIcon_) trayIcon_->hide();
  bot_->Close();
  event->accept();
  QCoreApplication::quit();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Minimised to the tray: the window goes, the icon stays; a double click on the icon brings it back.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && trayIcon_)
    QTimer::singleShot(0, this, [this] { hide(); });
}

}  // namespace qova
