#include "tunnels/sheet_bodies.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/buttons.hpp"

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(Theme::title());
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* line(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(Theme::tag());
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

ImportBody::ImportBody(std::function<void()> close, QWidget* waiting, QWidget* parent) : QWidget(parent) {
  setObjectName("importBody");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 0, 24, 24);
  column->setSpacing(16);
  column->addWidget(heading("Add a tunnel", this));
  column->addWidget(line("Importing a tunnel is the next piece of work in this window.", this));
  if (waiting) column->addWidget(waiting);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(new CTA("Cancel", false, std::move(close), this));
  column->addLayout(row);
}

void ImportBody::setScheme(ColorScheme scheme) {
  for (CTA* cta : findChildren<CTA*>()) cta->setScheme(scheme);
}

AccountCodeBody::AccountCodeBody(QWidget* waiting, QWidget* parent) : QWidget(parent) {
  setObjectName("accountCodeBody");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(heading(label, this));
  column->addWidget(line("Showing the account as a code is the next piece of work in this window.", this));
  if (waiting) column->addWidget(waiting);
}

void AccountCodeBody::setScheme(ColorScheme) {}
