#pragma once
// The draft card's plain monospaced text box: no wrapping (it scrolls
// sideways), no substitutions, undo on. Cut with nothing selected cuts the
// caret's whole line with its line end, so a line can be moved with Cut
// and Paste as in the config editor. Pastes come in as plain text, up to
// the config editor's bound. It scrolls both ways under the kit's
// indicators, hidden at rest.

#include "controls/plain_text_box.hpp"
#include "visual/scrolling.hpp"

#include <functional>

class CodeBox : public PlainTextBox {
  Q_OBJECT

 public:
  // `edited` runs with the whole text after each change the user makes;
  // `began` when editing begins (focus comes in); `refused`, with the words
  // to show, when a paste or a drop would take the text past what a config
  // editor holds (EditorText::largest) or a paste could not be read, which
  // the box then does not take.
  explicit CodeBox(std::function<void(const QString&)> edited, std::function<void()> began = {},
                   std::function<void(const QString& words)> refused = {}, QWidget* parent = nullptr);

  // Outside text: replaces the box's text only when it differs, so the
  // caret and the undo history survive a redraw with the same text.
  void setText(const QString& text);
  void setInk(const QColor& ink);
  Scrolling::Indicators& indicators() { return *indicating; }

  // Cut, of the caret's line when nothing is selected.
  void cutLine();
  // Cut is offered whenever the box is editable and not empty.
  bool canCut() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  std::function<void(const QString&)> edited;
  std::function<void()> began;
  bool outside = false;
  Scrolling::Indicators* indicating;
};
