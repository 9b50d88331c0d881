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

#include "passphrase/code_square.hpp"
#include "tunnels/policy_row_model.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"

class ActionPill;
class CopyCard;
class ExceptionRow;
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

  PolicyRow(PolicyEntry entry, bool startsEditing, QWidget* grip = nullptr, QWidget* parent = nullptr,
            Motion::Timeline& timeline = Motion::eventLoop());
  ~PolicyRow() override;

  void setEntry(PolicyEntry entry);
  void setScheme(ColorScheme scheme);
  PolicyRowModel& model() { return *state; }

  // Parts a test presses or reads; null while not shown.
  NameField* nameField() const;
  QLabel* nameLabel() const { return name; }
  QLabel* noteLabel() const { return note; }
  SmallSwitch* autoSwitch() const { return toggle; }
  QLabel* autoCaption() const { return caption; }
  QWidget* endedWords() const { return ended; }
  ActionPill* editPill() const { return edit; }
  ActionPill* codePill() const { return code; }
  QWidget* addingView() const { return adding; }
  const std::vector<ExceptionRow*>& exceptionRows() const { return exceptions; }
  RefusalCard* refusalCard() const { return refusal; }
  QLabel* stoppedNote() const { return stopped; }
  QWidget* editorView() const { return editor; }
  CodeSquare* codeSquare() const { return square; }
  QWidget* codeBlock() const { return codeBox; }
  QLabel* noCodeNote() const { return noCode; }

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
  void refreshExceptions();
  void refreshRefusal();
  void refreshEditor();
  void refreshCode();
  void recolour();

  Motion::Timeline& timeline;
  std::vector<std::unique_ptr<Motion::Ticket>> tickets;
  std::unique_ptr<PolicyRowModel> state;
  ColorScheme scheme = ColorScheme::light;

  QVBoxLayout* column;
  QWidget* grip;
  QLabel* flag;
  QLabel* name;
  class NameBox* nameBox;
  QLabel* note;
  QWidget* ended = nullptr;
  QWidget* switchColumn;
  SmallSwitch* toggle;
  QLabel* caption;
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
  QVBoxLayout* refusalSlot;
  RefusalCard* refusal = nullptr;
  QLabel* stopped;
  QVBoxLayout* editorSlot;
  QWidget* editor = nullptr;
  QWidget* codeBox;
  QVBoxLayout* codeColumn;
  CodeSquare* square = nullptr;
  QLabel* noCode = nullptr;
  std::optional<PolicyRowModel::CodeShows> codeShown;
  double codeSide = 0;
};
