/*
 * Builds QMenus from a list of items, headers and separators, and pops one from an overlay laid
 * over a button. Each item's action carries only its index in the list; the Coordinator holds an
 * act for every index and runs it when the action fires, so take must be called with the same list
 * before build. PoppedMenu keeps its own coordinator and entries, and refresh queues at most one
 * pop per turn of the event loop, which rebuilds the menu from the latest entries.
 */
#include "popped_menu.hpp"

#include "symbols.hpp"
#include "tinted_menu.hpp"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMetaObject>

void PoppedMenu::Coordinator::take(const std::vector<Entry>& entries) {
  // Every entry gets a slot, headers and separators an empty act, so a slot's index is always its
  // entry's index.
  acts.clear();
  acts.reserve(entries.size());
  for (const auto& entry : entries) {
    if (const auto* item = std::get_if<Item>(&entry)) acts.push_back(item->act);
    else acts.push_back([] {});
  }
}

void PoppedMenu::Coordinator::fire(qsizetype tag) const {
  // A tag out of range, as after a shorter list was taken, does nothing.
  if (tag < 0 || tag >= count()) return;
  const auto& act = acts[static_cast<std::size_t>(tag)];
  if (act) act();
}

QString PoppedMenu::plain(const QString& text) {
  QString shown = text;
  // A lone & in a title would become a mnemonic, and text after a tab is shown as a shortcut, so
  // both are neutralised.
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return shown;
}

QMenu* PoppedMenu::build(const std::vector<Entry>& entries, const Coordinator& coordinator, QWidget* parent) {
  auto* menu = new QMenu(parent);
  // Its section headers as rows of their own.
  menu->setStyle(&TintedMenu::style());
  const QColor glyph = menu->palette().color(QPalette::Active, QPalette::Text);
  for (qsizetype i = 0; i < static_cast<qsizetype>(entries.size()); ++i) {
    const auto& entry = entries[static_cast<std::size_t>(i)];
    if (const auto* item = std::get_if<Item>(&entry)) {
      auto* action = menu->addAction(plain(item->title));
      action->setData(QVariant::fromValue<qlonglong>(i));
      if (item->symbol) action->setIcon(Symbols::icon(*item->symbol, 16, glyph));
      // The coordinator is looked up when the item fires, so an item of a
      // menu that outlived its entries runs whatever its tag finds then.
      QObject::connect(action, &QAction::triggered, menu, [&coordinator, action] {
        bool ok = false;
        const auto tag = action->data().toLongLong(&ok);
        if (ok) coordinator.fire(tag);
      });
    } else if (const auto* header = std::get_if<Header>(&entry)) {
      menu->addSection(plain(header->text));
    } else {
      menu->addSeparator();
    }
  }
  return menu;
}

PoppedMenu::PoppedMenu(QWidget* button, QMargins beyond) : QWidget(button), beyond(beyond) {
  // Clicks fall through to the button underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  if (button) {
    cover();
    button->installEventFilter(this);
  }
}

void PoppedMenu::cover() { setGeometry(parentWidget()->rect().marginsRemoved(beyond)); }

bool PoppedMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) cover();
  return QWidget::eventFilter(watched, event);
}

QPoint PoppedMenu::shownAt() const { return mapToGlobal(anchor()); }

PoppedMenu::~PoppedMenu() { delete current.data(); }

void PoppedMenu::refresh(Binding popping, std::vector<Entry> given) {
  binding = std::move(popping);
  entries = std::move(given);
  coordinating.take(entries);
  // No pop without a binding that reads true, and none while one is already queued; the queued pop
  // reads the entries when it runs, so later refreshes still land.
  if (!binding.get || !binding.get() || queued) return;
  queued = true;
  QMetaObject::invokeMethod(
      this, [this] { pop(); }, Qt::QueuedConnection);
}

void PoppedMenu::pop() {
  queued = false;
  if (binding.set) binding.set(false);
  // The old menu is deleted before a new one is built on this widget.
  delete current.data();
  current = build(entries, coordinating, this);
  current->popup(shownAt());
}
