// The shell's alert and open dialog on Qt: what they show and what they
// answer, driven while their own loops run.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_delegate.hpp"
#include "shell/qt_dialogs.hpp"
#include "shell/qt_windows.hpp"
#include "shell/root_rule.hpp"

namespace {

// Runs `act` on the first modal window once it shows (the alert or the
// dialog runs its own loop meanwhile).
void whenModal(std::function<void(QWidget*)> act) {
  // The timer is heap-allocated and deletes itself, since whenModal returns before the modal
  // exists and the caller then blocks in the modal's own loop.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    // Ticks before a visible modal appears are skipped, so act always receives a shown widget.
    if (!modal || !modal->isVisible()) return;
    // Stopping before act makes it run only once, even if act spins the event loop, for example by
    // clicking.
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start();
}

TEST(QtDialogsTest, AlertsShowTheirWordsPlainWithButtonsInOrderAndAnswerThePressedOne) {
  // Markup in both texts must come back unchanged, with the informative label set to plain text,
  // so tags show literally.
  const Alert alert{
      "Install <b>Bramblecot</b> 2.0 now?", "3 tunnels are connected. <i>them</i>", {"Install and Reopen", "Not Now"}};
  QString message, informative;
  QStringList titles;
  bool firstIsDefault = false;
  whenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    message = box->text();
    informative = box->informativeText();
    for (QAbstractButton* button : box->buttons()) titles << button->text();
    firstIsDefault = static_cast<QAbstractButton*>(box->defaultButton()) == box->buttons().value(0);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    EXPECT_TRUE(label && label->textFormat() == Qt::PlainText);
    // Clicking the second button makes run return its index, 1.
    box->buttons().value(1)->click();
  });
  QtAlerts alerts;
  EXPECT_EQ(alerts.run(alert), 1);
  EXPECT_EQ(message.toStdString(), alert.message);
  EXPECT_EQ(informative.toStdString(), alert.informative);
  EXPECT_EQ(titles, (QStringList{"Install and Reopen", "Not Now"}));
  EXPECT_TRUE(firstIsDefault);
}

// A parentless alert raised before the main window's own raise ends under
// it: the window carries the alert while it shows, and only then.
TEST(QtDialogsTest, TheMainWindowOnShowCarriesTheAlert) {
  QWidget window;
  // The object name is what lets QtAlerts::make find the main window; WA_DontShowOnScreen lets the
  // window be visible without a screen.
  window.setObjectName(QString::fromLatin1(Root::windowId));
  window.setAttribute(Qt::WA_DontShowOnScreen);
  const Alert alert{"You\u2019re up to date.", "", {"OK"}};
  for (const bool shown : {false, true}) {
    window.setVisible(shown);
    std::unique_ptr<QMessageBox> box(QtAlerts::make(alert));
    // A hidden window gives no parent, a shown one becomes the parent, and the alert stays
    // application-modal either way.
    EXPECT_EQ(box->parentWidget(), shown ? &window : nullptr) << shown;
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal) << shown;
  }
}

TEST(QtDialogsTest, EndingTheAppClosesAnOpenAlertOnTheWay) {
  // Two buttons of one role leave the box no escape button, so it refuses a
  // polite close: the way an app-wide quit request is turned down.
  const Alert alert{"Bramblecot 2.0 is available.", "", {"Download and Install", "Not Now"}};
  QtAlerts alerts;
  QtWindows windows;
  // -2 is a sentinel distinct from the -1 expected when the alert is ended.
  int answer = -2;
  bool stuck = false;
  // Running the alert from a queued call puts it inside exec, so terminate must end both the alert
  // and the app.
  QTimer::singleShot(0, [&] { answer = alerts.run(alert); });
  whenModal([&](QWidget*) { windows.terminate(); });
  QTimer rescue;
  rescue.setSingleShot(true);
  // If the alert is still up after 5 seconds, this clicks Not Now and exits, so a stuck alert
  // fails the test instead of hanging it.
  QObject::connect(&rescue, &QTimer::timeout, [&] {
    stuck = true;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->buttons().value(1)->click();
    QCoreApplication::exit(0);
  });
  rescue.start(5000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(stuck) << "the alert kept the app running";
  EXPECT_EQ(answer, -1);
}

TEST(QtDialogsTest, SheetsAreTheWindowModalDialogsOnShowAndEndingThemRejectsEach) {
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
  auto dialog = [&](Qt::WindowModality modality) {
    auto* made = new QDialog(&window);
    made->setAttribute(Qt::WA_DontShowOnScreen);
    made->setWindowModality(modality);
    return made;
  };
  QtWindows windows;
  QDialog* sheet = dialog(Qt::WindowModal);
  QDialog* hidden = dialog(Qt::WindowModal);
  QDialog* alert = dialog(Qt::ApplicationModal);
  alert->show();
  EXPECT_FALSE(windows.sheetUp()) << "an application-modal alert is no sheet";
  sheet->show();
  EXPECT_TRUE(windows.sheetUp());
  int rejected = 0;
  // The hidden dialog was never shown and the alert is application-modal, so only the sheet should
  // be rejected, giving a count of 1.
  for (QDialog* d : {sheet, hidden, alert}) QObject::connect(d, &QDialog::rejected, [&] { ++rejected; });
  windows.endSheets();
  EXPECT_FALSE(windows.sheetUp());
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(rejected, 1);
  // The alert is hidden so no application-modal widget stays active for the next test's whenModal.
  alert->hide();
}

TEST(QtDialogsTest, OpenDialogChoosesSeveralConfigsOrNothing) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Empty files are enough; the dialog only needs them to exist.
  for (const char* name : {"a.conf", "b.conf"}) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  struct Case {
    bool accept;
    std::vector<std::string> chosen;
  };
  const Case cases[] = {
      {true, {folder.filePath("a.conf").toStdString(), folder.filePath("b.conf").toStdString()}},
      {false, {}},
  };
  for (const auto& c : cases) {
    QString title;
    QStringList filters;
    bool several = false;
    whenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      title = dialog->windowTitle();
      filters = dialog->nameFilters();
      several = dialog->fileMode() == QFileDialog::ExistingFiles;
      if (!c.accept) {
        dialog->reject();
        return;
      }
      dialog->setDirectory(folder.path());
      // Quoted, space-separated names select both files at once in the multi-file mode.
      dialog->selectFile("\"a.conf\" \"b.conf\"");
      static_cast<QDialog*>(dialog)->accept();
    });
    auto chosen = QtDialogs::chooseConfigs();
    // The result is sorted, since the test does not rely on the dialog's order.
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(title.toStdString(), AppDelegate::chooseMessage);
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0], "WireGuard config (*.conf)");
    EXPECT_TRUE(filters[1].contains("*.txt")) << filters[1].toStdString();
    EXPECT_TRUE(several);
  }
}

}  // namespace
