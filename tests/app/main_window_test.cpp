// The window on Qt's offscreen platform: its components where the operator expects them, the list
// commands, the skin chooser, and the operator's input box.
#include "host/app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeView>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <sstream>

#include "host/cp1251.h"

namespace qova {
namespace {

// Each test gets a fresh folder holding settings with skin Plain, a one-script list and two skins,
// with the window started and shown. The file chooser is replaced by a lambda that records which
// dialog was asked for and returns chosen_, so no real dialog opens; an empty chosen_ stands for a
// cancelled dialog.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("Scripts");
    QDir(dir_.path()).mkpath("Skins");
    Write("vedIriver.ini", "[main]\nport=0\nskin=Plain\n");
    Write("Scripts/Scripts.list", "b.pas\r\n");
    // The script prints "b " followed by the event's text, so the start leaves "b onStart" in the
    // log pane.
    Write("Scripts/b.pas", "program b;\r\nbegin\r\n  Writeln('b ' + DataReceived);\r\nend.\r\n");
    Write("Skins/SkinList.txt", "Plain\r\nRed\r\n");
    Write("Skins/Plain.qss", "QWidget { background: #202020; }");
    Write("Skins/Red.qss", "QWidget { background: #a00000; }");
    form_ = std::make_unique<MainWindow>(dir_.path().toStdString() + "/");
    form_->SetFileChooser([this](MainWindow::Dialog dialog) {
      asked_.push_back(dialog);
      return chosen_;
    });
    form_->Start();
    form_->show();
  }
  void TearDown() override {
    form_->close();
    form_.reset();
    // Skins set the application-wide style sheet, so it is reset here; otherwise the next test
    // would start with this test's skin.
    qApp->setStyleSheet(QString());
  }
  void Write(const QString& name, const std::string& bytes) {
    // Binary mode writes the bytes exactly as given, CR LF included.
    std::ofstream(dir_.filePath(name).toStdString(), std::ios::binary) << bytes;
  }
  std::string Read(const QString& name) {
    std::ifstream in(dir_.filePath(name).toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  template <typename T>
  T* Find(const char* name) {
    // Widgets are found by object name; a missing one fails the test with its name in the message.
    T* widget = form_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QStringList Listed() {
    QStringList names;
    auto* list = Find<QListWidget>("ScriptsList");
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    return names;
  }

  QTemporaryDir dir_;
  std::unique_ptr<MainWindow> form_;
  QString chosen_;
  std::vector<MainWindow::Dialog> asked_;
};

TEST_F(WindowTest, ComponentsWithTheirTextsAndPlaces) {
  // The window and its components keep fixed pixel sizes and places, checked exactly.
  EXPECT_EQ(form_->size(), QSize(741, 369));
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->geometry(), QRect(0, 24, 553, 289));
  EXPECT_EQ(Find<QLabel>("sLabelFX1")->text(), "Скин");
  EXPECT_EQ(Find<QLabel>("sLabelFX1")->pos(), QPoint(552, 0));
  // The chooser starts at 584, or further right when the caption needs the room, and ends at 728.
  EXPECT_GE(Find<QComboBox>("sComboBox1")->geometry().left(), 584);
  // The chooser must begin to the right of the caption's last pixel, whatever width the caption
  // needs.
  EXPECT_GT(Find<QComboBox>("sComboBox1")->geometry().left(), Find<QLabel>("sLabelFX1")->geometry().right());
  EXPECT_EQ(Find<QComboBox>("sComboBox1")->geometry().right(), 728);
  EXPECT_EQ(Find<QGroupBox>("sGroupBox1")->geometry(), QRect(552, 16, 177, 81));
  EXPECT_EQ(Find<QPushButton>("sBitBtn1")->text(), "Добавить");
  EXPECT_EQ(Find<QPushButton>("sBitBtn1")->pos(), QPoint(8, 16));
  EXPECT_EQ(Find<QPushButton>("sBitBtn2")->text(), "Удалить");
  EXPECT_EQ(Find<QPushButton>("sBitBtn2")->pos(), QPoint(8, 48));
  EXPECT_EQ(Find<QLabel>("sLabelFX2")->text(), "Список скриптов");
  EXPECT_EQ(Find<QListWidget>("ScriptsList")->geometry(), QRect(553, 120, 175, 193));
  EXPECT_EQ(Find<QLabel>("label1")->text(), "");

  QStringList menus;
  // Flattens the menu bar into each menu title followed by its items, with separators written as
  // "-", so the whole menu is compared in one list.
  for (QAction* menu : form_->menuBar()->actions()) {
    menus << menu->text();
    for (QAction* item : menu->menu()->actions()) menus << (item->isSeparator() ? "-" : item->text());
  }
  EXPECT_EQ(menus, QStringList({"Файл", "&Загрузить список скриптов", "Сохранить список",
                                "Сохранить список Как", "-", "Выход", "Скрипты", "Добавить"}));

  // The onStart output of the listed script is in the log pane.
  EXPECT_TRUE(Find<QPlainTextEdit>("Memo2")->toPlainText().split('\n').contains("b onStart"));
  // The picture is only for a person to look at; nothing here checks it.
  form_->grab().save(QStringLiteral(SCREENSHOT_DIR "/main_window.png"));
}

TEST_F(WindowTest, ListCommandsThroughTheirHandlers) {
  chosen_ = "/somewhere/else/A.pas";
  // Only the file name of the chosen path is kept, and the list is sorted without regard to case,
  // so A.pas comes before b.pas.
  form_->AddScript();
  EXPECT_EQ(Listed(), QStringList({"A.pas", "b.pas"}));
  chosen_.clear();  // cancelled: nothing changes
  form_->AddScript();
  form_->OpenList();
  form_->SaveListAs();
  EXPECT_EQ(Listed(), QStringList({"A.pas", "b.pas"}));

  form_->RemoveScript();  // nothing selected
  EXPECT_EQ(Listed().size(), 2);
  // Selects A.pas, so that RemoveScript now removes it.
  Find<QListWidget>("ScriptsList")->setCurrentRow(0);
  form_->RemoveScript();
  EXPECT_EQ(Listed(), QStringList({"b.pas"}));

  chosen_ = dir_.filePath("other.list");
  form_->SaveListAs();
  // The list file is written with CR LF line ends.
  EXPECT_EQ(Read("other.list"), "b.pas\r\n");
  // The file is written with LF line ends and out of order; loading it gives Y.pas before z.pas
  // because case is ignored when sorting.
  Write("new.list", "z.pas\nY.pas\n");
  chosen_ = dir_.filePath("new.list");
  form_->OpenList();
  EXPECT_EQ(Listed(), QStringList({"Y.pas", "z.pas"}));
  EXPECT_EQ(asked_.back(), MainWindow::Dialog::OpenList);

  // SaveList writes beside the current directory, as it always has.
  const QString before = QDir::currentPath();
  // SaveList writes Scripts/Scripts.list relative to the current directory, so the test moves into
  // the temporary folder and moves back straight afterwards, keeping later tests unaffected.
  QDir::setCurrent(dir_.path());
  form_->SaveList();
  QDir::setCurrent(before);
  EXPECT_EQ(Read("Scripts/Scripts.list"), "Y.pas\r\nz.pas\r\n");
}

TEST_F(WindowTest, SkinChangesTheLookAtOnceAndIsSavedAtClosing) {
  auto* chooser = Find<QComboBox>("sComboBox1");
  EXPECT_EQ(chooser->currentText(), "Plain");
  // Start applied the skin named in the settings: Plain.qss's text becomes the application style
  // sheet exactly.
  EXPECT_EQ(qApp->styleSheet(), "QWidget { background: #202020; }");
  form_->ChooseSkin("Red");
  EXPECT_EQ(qApp->styleSheet(), "QWidget { background: #a00000; }");
  form_->grab().save(QStringLiteral(SCREENSHOT_DIR "/main_window_red.png"));
  form_->close();
  // Closing the window writes the chosen skin into the settings file.
  EXPECT_NE(Read("vedIriver.ini").find("skin=Red"), std::string::npos);
}

TEST_F(WindowTest, ReadlnAsksInAModalBoxTitledWithTheCaption) {
  QString title;
  // Ask blocks inside the dialog's own event loop, so this zero-delay timer fires while the box is
  // open. It records the title, types an answer and accepts.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    box->setTextValue("да");
    box->accept();
  });
  // Ask takes and returns CP1251 bytes, so the caption and question are converted from UTF-8, and
  // the answer is compared in CP1251.
  const auto answer = form_->Ask(Utf8ToCp1251(form_->windowTitle().toStdString()), Utf8ToCp1251("Вопрос?"));
  EXPECT_EQ(title, form_->windowTitle());
  EXPECT_EQ(answer, Utf8ToCp1251("да"));
  // Closing the box without accepting it makes Ask return no value.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(form_->Ask("t", "q").has_value());
}

// WCAG's contrast ratio of two colours: 1 (the same) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
  // Relative luminance: each channel is linearised, then weighted by how bright it looks. White
  // gives 1 and black 0, so black on white is (1 + 0.05) / (0 + 0.05) = 21.
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour always goes on top, so the ratio is never below 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every field and list of `dialog` shows its text readably on its own background.
void ExpectReadable(QWidget* dialog, const QString& skin, const char* what) {
  int checked = 0;
  // Only visible line edits and item views are checked, since they draw text on the Base colour;
  // at least one must be found, so an empty dialog cannot pass.
  for (QWidget* widget : dialog->findChildren<QWidget*>()) {
    if (!widget->isVisible() || !(qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractItemView*>(widget)))
      continue;
    const QPalette palette = widget->palette();
    // 3.0 is WCAG's minimum ratio for large text.
    EXPECT_GE(Contrast(palette.color(QPalette::Text), palette.color(QPalette::Base)), 3.0)
        << skin.toStdString() << ' ' << what << ' ' << widget->metaObject()->className() << ' '
        << palette.color(QPalette::Text).name().toStdString() << " on "
        << palette.color(QPalette::Base).name().toStdString();
    ++checked;
  }
  EXPECT_GT(checked, 0) << what;
}

// Every shipped skin: the status line with the ready text leaves the caption and the chooser alone and
// keeps its whole text in the tooltip, "Скин" is whole, and every dialog is readable. The window and a
// file dialog are saved as pictures for a person to look at (BlueGlass is the default skin).
TEST_F(WindowTest, EveryShippedSkinKeepsTheTopRowApartAndTheDialogsReadable) {
  const QDir shipped(QStringLiteral(SOURCE_DIR "/Skins"));
  const QStringList skins = shipped.entryList({"*.qss"}, QDir::Files, QDir::Name);
  // The skins compared are the ones in the source tree's Skins folder, copied over the fixture's.
  ASSERT_GE(skins.size(), 4);
  for (const QString& file : skins) {
    // QFile::copy does not overwrite an existing file, so the fixture's copy is removed first.
    QFile::remove(dir_.filePath("Skins/" + file));
    ASSERT_TRUE(QFile::copy(shipped.filePath(file), dir_.filePath("Skins/" + file)));
  }
  // A status text too long for its space, passed through CP1251 because that is the form
  // ShowStatus takes.
  const QString ready = "13.12.2026 07:40:22: " + QString::fromStdString(Cp1251ToUtf8(
                            Utf8ToCp1251("Бот готов к работе на IP192.168.100.200, порт65535 и ещё длинный хвост")));
  for (const QString& file : skins) {
    const QString skin = QFileInfo(file).completeBaseName();
    SCOPED_TRACE(skin.toStdString());
    form_->ChooseSkin(skin);
    form_->ShowStatus(Utf8ToCp1251(ready.toStdString()));
    // Lets the new skin and text be laid out before any geometry is read.
    QApplication::processEvents();
    auto* status = Find<QLabel>("label1");
    auto* caption = Find<QLabel>("sLabelFX1");
    auto* chooser = Find<QComboBox>("sComboBox1");
    // Status line, caption and chooser must not overlap, in that order from left to right.
    EXPECT_LE(status->geometry().right(), caption->geometry().left());
    EXPECT_LE(caption->geometry().right(), chooser->geometry().left());
    EXPECT_EQ(chooser->geometry().right(), 728);
    // The caption must be wide enough for its whole text in the skin's own font.
    EXPECT_GE(caption->width(), QFontMetrics(caption->font()).horizontalAdvance(caption->text()));
    // Either the whole text is shown, or a shortened one is shown with the whole text in the
    // tooltip.
    EXPECT_TRUE(status->text() == ready || status->toolTip() == ready) << status->text().toStdString();
    if (skin == "BlueGlass") form_->grab().save(QStringLiteral(SCREENSHOT_DIR "/blueglass_ready.png"));

    QFileDialog files(form_.get(), "Список скриптов", dir_.path());
    // A Qt-drawn dialog, so the skin styles it and its fields can be found as child widgets.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setViewMode(QFileDialog::Detail);
    files.show();
    QApplication::processEvents();
    ExpectReadable(&files, skin, "file dialog");
    files.grab().save(QStringLiteral(SCREENSHOT_DIR "/") + skin.toLower() + "_file_dialog.png");
    files.close();

    QInputDialog question(form_.get());
    question.setLabelText("Вопрос?");
    question.show();
    QApplication::processEvents();
    ExpectReadable(&question, skin, "Readln box");
    question.close();

    QMessageBox message(QMessageBox::Information, "Сообщение", "Текст сообщения", QMessageBox::Ok, form_.get());
    message.show();
    QApplication::processEvents();
    // Labels are transparent: their text stands on the dialog's own background.
    const QColor background = message.palette().color(QPalette::Window);
    for (QLabel* label : message.findChildren<QLabel*>()) {
      // Empty or hidden labels, such as an unused icon label, have no text to read.
      if (label->text().isEmpty() || !label->isVisible()) continue;
      const QColor text = label->palette().color(QPalette::WindowText);
      EXPECT_GE(Contrast(text, background), 3.0)
          << "message box " << text.name().toStdString() << " on " << background.name().toStdString();
    }
    message.close();
  }
}

}  // namespace
}  // namespace qova

int main(int argc, char** argv) {
  // Google Test takes its own flags out of argv before QApplication sees them.
  testing::InitGoogleTest(&argc, argv);
  // The window is tested without a display; listing the tests must not need one either.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A QApplication must exist before any widget is made, and after the platform variable is set.
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
