#pragma once
// One tunnel's row in the "Edit tunnels" panel: the name (a name box in
// edit mode), the note, the ended words or the auto switch, the pills, the
// exceptions in force, the refusals, the entry's editor and the share
// code. It draws its PolicyRowModel and forwards input; fresh entries come
// in through setEntry and everything the user is doing stays.
//
// The widget reaches `-ExceptionLook::trailing` past its content's trailing
// edge, where the exceptions' forget squares end; the host places it so.

#include <memory>
#include <optional>
#include <vector>

#include <QLabel>
#include <QWidget>

#include "controls/fitted_labels.hpp"
#include "tunnels/name_field.hpp"
#include "passphrase/code_square.hpp"
#include "tunnels/policy_row_model.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"

class ActionPill;
class CardView;
class CopyCard;
class ExceptionRow;
class Fade;
class NameField;
class QHBoxLayout;
class QVBoxLayout;
class RefusalCard;
class Rule;
class SmallSwitch;

class PolicyRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr double spacing = 10;
  static constexpr double clipReach = 8;
  // The parts below the header come and go with an opacity fade; the
  // auto-on refusal's note, like the switch and its caption, over `autoEase`.
  static constexpr double fadeEase = 0.2;
  static constexpr double autoEase = 0.25;
  // The name box's outline turns to the refusal colour and back.
  static constexpr double outlineEase = 0.15;

  // The parts that fade in and out.
  enum class Part { pills, exceptions, refusal, stopped, editor, code };

  // `access`: the reduce-motion flag; none reads the app's settings.
  PolicyRow(PolicyEntry entry, bool startsEditing, QWidget* grip = nullptr, QWidget* parent = nullptr,
            Motion::Timeline& timeline = Motion::eventLoop(), std::optional<Motion::Access> access = std::nullopt);
  // Readies `card` to hold a row: the card keeps its own padding around
  // the row's content and widens its trailing padding by how far the row
  // reaches past that content.
  static void readyCard(CardView& card);
  ~PolicyRow() override;

  // Redraws only when the row shows the entry otherwise than the last.
  void setEntry(PolicyEntry entry);
  void setScheme(ColorScheme scheme);
  PolicyRowModel& model() { return *state; }

  // Parts a test presses or reads; null while not shown.
  NameField* nameField() const;
  OneLineLabel* nameLabel() const { return name; }
  QLabel* noteLabel() const { return note; }
  SmallSwitch* autoSwitch() const { return toggle; }
  QLabel* autoCaption() const;
  QWidget* endedWords() const { return ended; }
  ActionPill* editPill() const { return edit; }
  ActionPill* codePill() const { return code; }
  QWidget* addingView() const { return adding; }
  const std::vector<ExceptionRow*>& exceptionRows() const { return exceptions; }
  // The refusal card while a refusal shows; null once it is going.
  RefusalCard* refusalCard() const;
  QLabel* stoppedNote() const { return stopped; }
  QWidget* editorView() const { return editor; }
  CodeSquare* codeSquare() const { return square; }
  QWidget* codeBlock() const { return codeBox; }
  QLabel* noCodeNote() const { return noCode; }
  // Nothing the user does in the row would be lost if it were made afresh
  // from its entry, and it stands at its height: no part comes or goes, no
  // menu of its is open.
  bool atRest() const;
  // A part is on its way out: it holds its place in the row until its fade
  // ends, and the row stands shorter then.
  bool partGoing() const;
  // How far a part stands in its fade now: 0 gone, 1 shown.
  double opacity(Part part) const;
  // The name box's outline colour now.
  QColor nameOutline() const;
  // How far the caption has turned to its new word: 1 at rest.
  double captionTurn() const;

 signals:
  // A part opened under the row (the editor, the code block) or what it
  // shows changed: the list holding the row may bring it into sight.
  void opened(QWidget* part);

 protected:
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The editor under the row wears the row's scheme.
  void schemeEditor(ColorScheme scheme);
  void refresh();
  void refreshEnded();
  void refreshPills();
  void refreshAdding();
  void refreshExceptions();
  void refreshRefusal();
  void refreshEditor();
  void refreshCode();
  void recolour();
  // The name box's owner: the row's typed name, naming state and refusal.
  NameField::Owner nameOwner();
  // `seconds` when the change is seen and motion is not reduced.
  std::optional<double> eased(double seconds) const;
  const Fade& fadeOf(Part part) const;

  Motion::Timeline& timeline;
  Motion::Access access;
  bool appearing = false;
  std::unique_ptr<PolicyRowModel> state;
  Observers<>::Watch stateWatch;
  ColorScheme scheme = ColorScheme::light;

  QVBoxLayout* column;
  QWidget* grip;
  QLabel* flag;
  OneLineLabel* name;
  class NameBox* nameBox;
  QLabel* note;
  QWidget* ended = nullptr;
  QWidget* switchColumn;
  SmallSwitch* toggle;
  class RollingCaption* caption;
  QWidget* pills;
  QHBoxLayout* pillLine;
  ActionPill* edit;
  ActionPill* code;
  QWidget* adding = nullptr;
  QWidget* exceptionBox;
  QVBoxLayout* exceptionColumn;
  std::vector<ExceptionRow*> exceptions;
  std::vector<PolicyPlace> shownPlaces;
  std::optional<std::string> shownHere;
  QWidget* refusalBox;
  QVBoxLayout* refusalSlot;
  RefusalCard* refusal = nullptr;
  QLabel* stopped;
  QWidget* editorBox;
  QVBoxLayout* editorSlot;
  QWidget* editor = nullptr;
  // The editor fading out after its close, dropped when gone.
  QWidget* going = nullptr;
  Fade* pillsFade;
  Fade* exceptionsFade;
  Fade* refusalFade;
  Fade* stoppedFade;
  Fade* editorFade;
  Fade* codeFade;
  QWidget* codeBox;
  QVBoxLayout* codeColumn;
  CodeSquare* square = nullptr;
  QLabel* noCode = nullptr;
  std::optional<PolicyRowModel::CodeShows> codeShown;
  double codeSide = 0;
};
