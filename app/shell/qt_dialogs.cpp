#include "shell/qt_dialogs.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>

#include "controls/alert_box.hpp"
#include "shell/app_delegate.hpp"
#include "shell/root_rule.hpp"

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QMessageBox* QtAlerts::make(const Alert& alert) {
  // An alert raised before the main window's own raise would end under it,
  // modal and half hidden: the window on show carries it.
  QWidget* window = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && Root::isMainWindow(widget->objectName().toStdString())) window = widget;
  auto* box = new AlertBox(qt(alert.message), qt(alert.informative), window);
  box->setWindowModality(Qt::ApplicationModal);
  for (const auto& title : alert.buttons) box->add(qt(title), AlertBox::Role::plain);
  return box;
}

int QtAlerts::run(const Alert& alert) {
  // Watched, not owned: the main window, its parent, may go while the box's
  // own loop runs, and take the box with it. That is no answer.
  const QPointer<QMessageBox> box(make(alert));
  box->exec();
  if (!box) return -1;
  const auto buttons = box->buttons();
  QAbstractButton* clicked = box->clickedButton();
  int answer = -1;
  // The box lists its buttons in the order they were added.
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    if (buttons[i] == clicked) answer = int(i);
  }
  delete box.data();
  return answer;
}

std::vector<std::string> QtDialogs::chooseConfigs() {
  QFileDialog dialog(nullptr, QString::fromUtf8(AppDelegate::chooseMessage));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QString plain = QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).filterString();
  dialog.setNameFilters({QStringLiteral("WireGuard config (*.conf)"), plain});
  if (dialog.exec() != QDialog::Accepted) return {};
  std::vector<std::string> out;
  for (const QString& file : dialog.selectedFiles()) out.push_back(file.toStdString());
  return out;
}
