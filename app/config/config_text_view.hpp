#pragma once
// The config text editor: one WireGuard config file (config mode) or the
// commands of one hook (hook mode). Monospaced text that never wraps,
// coloured from Syntax, notes in a gap above marked lines, a change rail in
// the left gutter against the text on disk, edge fades while text is
// scrolled out of view, whole-line copy, cut and paste with nothing
// selected, a placeholder, and Escape to leave.
//
// The editor keeps the text byte for byte (line terminators, no-break
// spaces, separators) and keeps its own undo; colouring is never an edit.

#include "config/block_inks.hpp"
#include "config/editor_marks.hpp"
#include "config/editor_paint.hpp"
#include "config/editor_text.hpp"
#include "config/syntax.hpp"
#include "config/text_undo.hpp"
#include "config/whole_line.hpp"
#include "visual/paste_reader.hpp"
#include "visual/scrolling.hpp"
#include "visual/theme.hpp"

#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextCursor>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QMimeData;
class QTextEdit;

class ConfigTextView : public QWidget {
 public:
  // The inputs, given whole on every update.
  struct Inputs {
    // The text, and the write side of its binding: called with the whole
    // text after every edit.
    QString text;
    std::function<void(const QString&)> setText;
    // The text as last read from or written to disk; the rail compares
    // against it.
    QString disk;
    // The tunnel's colour: the caret and the interface header.
    QColor tint;
    // The colour behind the editor, which the edge fades fade from.
    QColor ground;
    // Every opaque colour the host paints behind the words (at rest,
    // unsaved…): the inks read on each. None: `ground` over the scheme's
    // window ground.
    std::vector<QColor> grounds;
    std::vector<Syntax::Clash> clashes;
    std::optional<QString> placeholder;
    std::function<void()> escape;
    // Shows why a paste or a drop was not taken, where the editor's host
    // shows its refusals.
    std::function<void(const QString& words)> refuse;
    // Kept, never called: the sheet saves through its own button.
    std::function<void()> save;
    ColorScheme scheme = ColorScheme::light;
  };

  static constexpr double insetX = 16;
  static constexpr double insetY = 8;
  static constexpr double fadeWidth = 18;
  static constexpr double railWidth = 3;
  // Marks a whole line copied by this editor.
  static inline const QString lineType = QStringLiteral("io.quillfern.bramblecot.line");

  // Monospaced, 12 points; 11 points for notes.
  static const QFont& font();
  static const QFont& noteFont();

  // Hook mode is fixed here for the editor's life.
  explicit ConfigTextView(Inputs inputs, bool hook = false, QWidget* parent = nullptr);
  ~ConfigTextView() override;

  // Takes new inputs. A different `text` replaces the editor's text only
  // while the editor does not have its window's focus.
  void setInputs(Inputs inputs);

  // The editor's whole text, exactly.
  const QString& text() const;
  QTextEdit* editor() const;

  // The editor's own clipboard actions, which the keys and the context
  // menu use: with nothing selected they work on the caret's whole line.
  void copy();
  void cut();
  void paste();
  void undo();
  void redo();

  // The context menu the editor shows at `position` (editor viewport
  // coordinates).
  std::unique_ptr<QMenu> contextMenu(QPoint position);

  // What is drawn, in this view's coordinates.
  struct DrawnNote {
    QPointF at;
    QString text;
  };
  std::vector<DrawnNote> drawnNotes() const;
  std::vector<QRectF> railBars() const;
  bool leadShown() const;
  bool trailShown() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Editor;
  class Rail;
  class Fade;
  friend class Editor;

  bool keyPress(QKeyEvent* event);
  // The text's inks for the scheme, tint and ground the editor has now.
  EditorPalette inks() const;
  // The notes of blocks [first, end).
  std::vector<DrawnNote> notesOf(int first, int end) const;
  void paintOver(QPainter& painter);
  void insertFrom(const QMimeData* source);
  // A paste from the clipboard, or the selection, through the paste road;
  // with `at`, the text goes at that document position once it has come.
  void pasteFrom(QClipboard::Mode mode, std::optional<int> at = std::nullopt);
  // The text a paste asked for at text revision `revision` brought.
  void pasteRead(int revision, std::optional<int> at, const PasteReader::Pasted& pasted);
  void takePasted(const QString& text, bool line);
  QMimeData* selectionData() const;
  void contentsChanged(int position, int added);
  void editDone();
  void cursorMoved();
  bool editorFocused() const;
  void replaceWholeText(const QString& text);
  void restore(const TextUndo::Snapshot& snapshot);
  TextUndo::Snapshot snapshot() const;
  void applyEdit(const WholeLine::Edit& edit);
  void insertExact(const QString& text);
  // Colours blocks [first, end) from their inks and the clashes, and opens
  // or closes their gaps. Inside the document's change signal the layout
  // takes them with the change; after it, each block is laid out alone.
  void paint(int first, int end);
  // The clash spans, and the blocks now painted with one or to be.
  const std::vector<Syntax::Span>& clashSpans();
  std::vector<int> clashBlocks();
  BlockInks::Body bodies() const;
  void placeFades();
  Syntax::Range selection() const;
  // The top and bottom of the text between two document positions, in
  // document coordinates.
  std::pair<double, double> verticalSpan(int from, int to) const;

  Inputs inputs_;
  EditorMarks marks_;
  BlockInks inks_;
  EditorText text_;
  TextUndo undo_;
  Editor* editor_;
  Scrolling::Indicators* indicators_;
  Rail* rail_;
  Fade* lead_;
  Fade* trail_;
  QColor attention_;
  QColor tint_;
  ColorScheme scheme_ = ColorScheme::light;
  QString disk_;
  int diskRevision_ = 0;
  bool loading_ = false;
  bool painting_ = false;
  bool typing_ = false;
  std::vector<QString> incoming_;
  // Reads every paste, up to what the editor may hold.
  PasteReader paster_{this, {EditorText::largest, false, lineType}};
  // Cursors at the blocks painted with a clash; they move with the text.
  std::vector<QTextCursor> clashPainted_;
  // Blocks past an edit whose colours it changed, painted once the
  // document has taken the edit.
  std::vector<int> later_;
  int lastAnchor_ = 0;
  int lastPosition_ = 0;
};
