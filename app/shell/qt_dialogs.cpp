#include "shell/qt_dialogs.hpp"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>

#include <memory>

#include "shell/app_delegate.hpp"

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QMessageBox* QtAlerts::make(const Alert& alert) {
  auto* box = new QMessageBox;
  box->setIcon(QMessageBox::NoIcon);
  box->setTextFormat(Qt::PlainText);
  box->setText(qt(alert.message));
  box->setInformativeText(qt(alert.informative));
  // The informative label guesses its format on its own; words that look
  // like markup must still show as they are.
  if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    label->setTextFormat(Qt::PlainText);
  }
  QPushButton* first = nullptr;
  for (const auto& title : alert.buttons) {
    // One role for all keeps them in the order given.
    QPushButton* button = box->addButton(qt(title), QMessageBox::ActionRole);
    if (!first) first = button;
  }
  if (first) box->setDefaultButton(first);
  return box;
}

int QtAlerts::run(const Alert& alert) {
  std::unique_ptr<QMessageBox> box(make(alert));
  box->exec();
  const auto buttons = box->buttons();
  QAbstractButton* clicked = box->clickedButton();
  // The box lists its buttons in the order they were added.
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    if (buttons[i] == clicked) return int(i);
  }
  return -1;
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
