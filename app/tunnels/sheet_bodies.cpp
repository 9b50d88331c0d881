/*
 * Builds the import sheet's body: a heading, a line chosen by whether the store holds an offered
 * config, a hidden refusal line, an optional waiting widget, and the Cancel and Add controls. Add
 * asks the store to keep the offered config. On success the offer is cleared, `kept` gets its id
 * and the sheet closes; on refusal the words show in the refusal line.
 */
#include "tunnels/sheet_bodies.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QVBoxLayout>

#include "account/keepers.hpp"
#include "controls/buttons.hpp"

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(Theme::title());
  // Plain text, so that text such as a device name or a refusal is never read as markup.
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

ImportBody::ImportBody(TunnelKeeper& store, QString device, std::function<void(const std::string&)> kept,
                       std::function<void()> close, bool cancels, QWidget* waiting, QWidget* parent)
    : QWidget(parent), store(store), kept(std::move(kept)), close(std::move(close)) {
  setObjectName("importBody");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 0, 24, 24);
  column->setSpacing(16);
  column->addWidget(heading("Add a tunnel", this));
  // Read once: the Add control exists only if an offer was present when the body was built.
  const bool offered = store.offeredConfig().has_value();
  column->addWidget(line(offered ? "Adds the offered config to " + device + " as it is."
                                 : "Importing a tunnel is the next piece of work in this window.",
                         this));
  refusal = line({}, this);
  refusal->setObjectName("refusal");
  refusal->hide();
  column->addWidget(refusal);
  if (waiting) column->addWidget(waiting);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  if (cancels) row->addWidget(new CTA("Cancel", false, this->close, this));
  if (offered) {
    auto* adding = new CTA("Add", true, [this] { add(); }, this);
    adding->setObjectName("add");
    row->addWidget(adding);
  }
  column->addLayout(row);
}

void ImportBody::add() {
  const std::optional<TunnelConfig>& offered = store.offeredConfig();
  if (!offered) return;
  // Hides an earlier refusal, so only the answer to this attempt shows.
  refusal->hide();
  // The QPointer makes an answer that arrives after the body is destroyed do nothing. The id is
  // copied now because the offer is cleared before `kept` runs.
  store.keep(*offered, std::nullopt, [body = QPointer<ImportBody>(this), id = offered->id](
                                        std::optional<std::string> refused) {
    if (!body) return;
    if (refused) {
      body->refusal->setText(QString::fromStdString(*refused));
      body->refusal->show();
      return;
    }
    // Taken once: the offer goes with it.
    body->store.setOfferedConfig(std::nullopt);
    body->kept(id);
    body->close();
  });
}

void ImportBody::setScheme(ColorScheme scheme) {
  // Recolours every CTA child, Cancel and Add alike.
  for (CTA* cta : findChildren<CTA*>()) cta->setScheme(scheme);
}
