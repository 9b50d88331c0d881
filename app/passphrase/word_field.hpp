#pragma once
// One word box: a one-line field that judges every user edit with its
// owner's filter, spreads pastes that carry white space over its group,
// answers Return, Tab and Shift-Tab for the group, and follows the group's
// shared focus index. The owner's text is written from user edits only;
// the owner's own text comes back through refresh() unfiltered. A paste,
// by any gesture, is read off the window's thread, up to a bound far past
// twelve words; one that could not be read changes nothing and is told to
// the owner.

#include "controls/line_box.hpp"
#include "passphrase/word_field_rules.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WordField : public LineBox {
  Q_OBJECT

 public:
  struct Binding {
    std::function<std::optional<int>()> focused;
    std::function<void(std::optional<int>)> setFocused;
    // The user changed the text to this.
    std::function<void(const QString&)> edited;
    // Return was pressed in this box.
    std::function<void()> submit;
    // Pasted text with white space, split into its parts.
    std::function<void(const std::vector<std::string>&)> spread;
    // Whether the box may hold a text; empty accepts everything.
    std::function<bool(std::string_view)> accepts;
    // A paste could not be read: the words to show. The box is unchanged.
    std::function<void(const QString& words)> refused = {};
  };

  WordField(int index, const QString& placeholder, bool last, Binding binding, QWidget* parent = nullptr);

  int index() const { return place; }
  bool last() const { return isLast; }

  // Brings the box up to date: the owner's text (set only when it differs,
  // so folding shows at once), the text colour, and the focus index, acted
  // on only when it changed since the box last acted.
  void refresh(const QString& text, const QColor& ink);
  void setPlaceholderColour(const QColor& colour);

  // Every paste ends here: white space spreads, anything else is an
  // ordinary insert through the filter. `cut`: the text is only the start
  // of what was pasted.
  void pasteText(const std::optional<QString>& text, bool cut = false);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void takePasted(const PasteReader::Pasted& pasted) override;

 private:
  void later(std::function<void()> step);

  int place;
  bool isLast;
  Binding binding;
  FocusFollower follower;
};
