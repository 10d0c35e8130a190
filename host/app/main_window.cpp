#include "host/app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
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

QString FromCp1251(std::string_view cp1251) {
  return QString::fromStdString(Cp1251ToUtf8(cp1251));
}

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

  label1_ = new QLabel(client);
  named(label1_, "label1");
  label1_->move(0, 0);
  label1_->setMinimumWidth(550);
  Colour(label1_, kYellow);

  // Memo1 is the source buffer of old; the run cycle keeps its text itself, and the pane stays hidden.
  Memo1_ = new QPlainTextEdit(client);
  named(Memo1_, "Memo1");
  Memo1_->setGeometry(0, 24, 505, 129);
  Memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1_->hide();

  Memo2_ = new QPlainTextEdit(client);
  named(Memo2_, "Memo2");
  Memo2_->setGeometry(0, 24, 553, 289);
  Memo2_->setReadOnly(true);
  Colour(Memo2_, kLime, Qt::black);

  sLabelFX1_ = new QLabel(QStringLiteral("Скин"), client);
  named(sLabelFX1_, "sLabelFX1");
  sLabelFX1_->move(552, 0);
  Colour(sLabelFX1_, kYellow);

  sComboBox1_ = new QComboBox(client);
  named(sComboBox1_, "sComboBox1");
  sComboBox1_->setGeometry(584, 0, 145, sComboBox1_->sizeHint().height());
  Colour(sComboBox1_, kLime, Qt::black);
  connect(sComboBox1_, &QComboBox::textActivated, this,
          [this](const QString& text) { sComboBox1Change(text); });

  sGroupBox1_ = new QGroupBox(client);
  named(sGroupBox1_, "sGroupBox1");
  sGroupBox1_->setGeometry(552, 16, 177, 81);
  sBitBtn1_ = new QPushButton(QStringLiteral("Добавить"), sGroupBox1_);
  named(sBitBtn1_, "sBitBtn1");
  sBitBtn1_->setGeometry(8, 16, 161, 25);
  connect(sBitBtn1_, &QPushButton::clicked, this, [this] { AddScriptClick(); });
  sBitBtn2_ = new QPushButton(QStringLiteral("Удалить"), sGroupBox1_);
  named(sBitBtn2_, "sBitBtn2");
  sBitBtn2_->setGeometry(8, 48, 161, 25);
  connect(sBitBtn2_, &QPushButton::clicked, this, [this] { sBitBtn2Click(); });

  sLabelFX2_ = new QLabel(QStringLiteral("Список скриптов"), client);
  named(sLabelFX2_, "sLabelFX2");
  sLabelFX2_->move(584, 96);
  Colour(sLabelFX2_, kYellow);

  ScriptsList_ = new QListWidget(client);
  named(ScriptsList_, "ScriptsList");
  ScriptsList_->setGeometry(553, 120, 175, 193);
  Colour(ScriptsList_, kLime, Qt::black);
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
  file->setObjectName(QStringLiteral("File1"));
  file->addAction(QStringLiteral("&Загрузить список скриптов"), this, [this] { Open1Click(); })
      ->setObjectName(QStringLiteral("Open1"));
  file->addAction(QStringLiteral("Сохранить список"), this, [this] { Save1Click(); })
      ->setObjectName(QStringLiteral("Save1"));
  file->addAction(QStringLiteral("Сохранить список Как"), this, [this] { SaveAs1Click(); })
      ->setObjectName(QStringLiteral("SaveAs1"));
  file->addSeparator();
  file->addAction(QStringLiteral("Выход"), this, [this] { Exit1Click(); })
      ->setObjectName(QStringLiteral("Exit1"));
  QMenu* scripts = menuBar()->addMenu(QStringLiteral("Скрипты"));
  scripts->setObjectName(QStringLiteral("N2"));
  scripts->addAction(QStringLiteral("Добавить"), this, [this] { AddScriptClick(); })
      ->setObjectName(QStringLiteral("N3"));
}

void MainWindow::BuildTray() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;  // said in the log at start-up
  TrayIcon1_ = new QSystemTrayIcon(BotIcon(), this);
  TrayIcon1_->setObjectName(QStringLiteral("TrayIcon1"));
  TrayIcon1_->setToolTip(QString::fromUtf8(app::kTitle));
  connect(TrayIcon1_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) TrayIcon1DblClick();
  });
  TrayIcon1_->show();
}

void MainWindow::Start() {
  if (!TrayIcon1_) LogLine(texts::NoTray());
  bot_->Start();
  ShowScriptList();
}

void MainWindow::ShowScriptList() {
  ScriptsList_->clear();
  ScriptsList_->addItems(bot_->Scripts.names());
}

QString MainWindow::ChooseFile(Dialog dialog) {
  return chooser_ ? chooser_(dialog) : DefaultChooser(dialog);
}

QString MainWindow::DefaultChooser(Dialog dialog) {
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

void MainWindow::Open1Click() {
  const QString file = ChooseFile(Dialog::OpenList);
  if (file.isEmpty()) return;
  bot_->LoadScriptList(file.toStdString());
  ShowScriptList();
}

void MainWindow::Save1Click() {
  bot_->SaveScriptList("Scripts/Scripts.list");
}

void MainWindow::SaveAs1Click() {
  const QString file = ChooseFile(Dialog::SaveListAs);
  if (!file.isEmpty()) bot_->SaveScriptList(file.toStdString());
}

void MainWindow::AddScriptClick() {
  const QString file = ChooseFile(Dialog::AddScript);
  if (file.isEmpty()) return;
  bot_->AddScript(file);
  ShowScriptList();
}

void MainWindow::sBitBtn2Click() {
  const int row = ScriptsList_->currentRow();
  if (row < 0 || !ScriptsList_->currentItem() || !ScriptsList_->currentItem()->isSelected()) return;
  bot_->RemoveScript(row);
  ShowScriptList();
}

void MainWindow::sComboBox1Change(const QString& text) {
  bot_->ChooseSkin(text);
}

void MainWindow::TrayIcon1DblClick() {
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::LogLine(std::string_view cp1251) {
  Memo2_->appendPlainText(FromCp1251(cp1251));
}

void MainWindow::ClearLog() {
  Memo2_->clear();
}

void MainWindow::ShowStatus(std::string_view cp1251) {
  label1_->setText(FromCp1251(cp1251));
  label1_->adjustSize();
}

void MainWindow::ShowBalloon(std::string_view title, std::string_view text) {
  if (TrayIcon1_)
    TrayIcon1_->showMessage(FromCp1251(title), FromCp1251(text), QSystemTrayIcon::Information, 10000);
}

void MainWindow::ApplySkin(const QString& name) {
  {
    const QSignalBlocker quiet(sComboBox1_);
    sComboBox1_->clear();
    sComboBox1_->addItems(bot_->SkinNames);
    sComboBox1_->setCurrentText(name);
  }
  QFile sheet(QString::fromStdString(bot_->SkinFile(name)));
  if (!sheet.open(QIODevice::ReadOnly)) {
    LogLine(texts::SkinNotFound(name.toStdString()));
    qApp->setStyleSheet(QString());
    return;
  }
  qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

std::optional<std::string> MainWindow::Ask(std::string_view title, std::string_view question) {
  QInputDialog box(this);
  box.setObjectName(QStringLiteral("ReadlnBox"));
  box.setWindowTitle(FromCp1251(title));
  box.setLabelText(FromCp1251(question));
  box.setTextValue(QString());
  question_ = &box;
  const int result = box.exec();
  question_ = nullptr;
  if (result != QDialog::Accepted) return std::nullopt;
  return Utf8ToCp1251(box.textValue().toStdString());
}

void MainWindow::CancelQuestion() {
  if (auto* box = qobject_cast<QDialog*>(question_)) box->reject();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A close while a script waits for the operator: end the question first, close once the run is over.
  if (bot_->Running()) {
    CancelQuestion();
    event->ignore();
    QTimer::singleShot(50, this, [this] { close(); });
    return;
  }
  if (TrayIcon1_) TrayIcon1_->hide();
  bot_->Close();
  event->accept();
  QCoreApplication::quit();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Minimised to the tray: the window goes, the icon stays; a double click on the icon brings it back.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayIcon1_)
    QTimer::singleShot(0, this, [this] { hide(); });
}

}  // namespace qova
