#pragma once
// A native context menu popped right under a button. The owner lays a
// PoppedMenu over its button's face (it takes no clicks: they fall
// through) and binds it to a flag; when the button raises the flag, the
// menu pops 4 points below the overlay's bottom-left corner on the next
// event-loop turn, and the flag is lowered again before the menu shows.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <QMenu>

class PoppedMenu : public QWidget {
  Q_OBJECT

 public:
  // A menu item with an optional symbol (a name from the symbol seam).
  struct Item {
    QString title;
    std::optional<QString> symbol;
    std::function<void()> act;
  };
  // A section header.
  struct Header {
    QString text;
  };
  struct Separator {};
  using Entry = std::variant<Item, Header, Separator>;

  // A flag owned by the caller, read and written through these two.
  struct Binding {
    std::function<bool()> get;
    std::function<void(bool)> set;
  };

  // Holds one action per entry, in entry order, so that an item's tag
  // (its entry index) finds its action; headers and separators hold
  // actions that do nothing.
  class Coordinator {
   public:
    void take(const std::vector<Entry>& entries);
    // Runs the action at `tag`; a tag outside the actions does nothing.
    void fire(qsizetype tag) const;
    qsizetype count() const { return static_cast<qsizetype>(acts.size()); }

   private:
    std::vector<std::function<void()>> acts;
  };

  // How the menu shows a text from outside (a tunnel name): plain, so "&"
  // stays an ampersand instead of marking a mnemonic, and a tab does not
  // split the text into a shortcut column.
  static QString plain(const QString& text);

  // A fresh menu for `entries`, each item tagged with its entry index and
  // wired to `coordinator`. The caller owns the menu.
  static QMenu* build(const std::vector<Entry>& entries, const Coordinator& coordinator, QWidget* parent = nullptr);

  // Laid over `button` (its parent), covering its face as it resizes: its
  // rect less `beyond`, the room the button keeps around what it draws (a
  // disc's room to dip into), which the menu does not count.
  explicit PoppedMenu(QWidget* button = nullptr, QMargins beyond = {});
  ~PoppedMenu() override;

  // Takes the latest binding and entries. When the flag is up, queues the
  // pop for the next event-loop turn: there the flag is lowered, a fresh
  // menu is built and popped under this overlay.
  void refresh(Binding popping, std::vector<Entry> entries);

  // The menu popped last, while it exists.
  QMenu* shown() const { return current; }

  // Where the menu's top-left corner goes, in this overlay's coordinates.
  QPoint anchor() const { return QPoint(0, height() + 4); }
  // Where the menu's top-left corner lies on the screen once popped.
  QPoint shownAt() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pop();
  void cover();

  Binding binding;
  QMargins beyond;
  std::vector<Entry> entries;
  Coordinator coordinating;
  QPointer<QMenu> current;
  bool queued = false;
};
