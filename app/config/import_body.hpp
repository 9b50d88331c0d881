#pragma once
// The add-tunnel panel: title and tag line, the scan card, the camera
// reader or the unlocking box with the scanner's rows, the choices (paste
// card and make card), the read card of a link or file in hand, the draft
// card of a new self-managed tunnel, the failure line and the Cancel/Done
// row. It draws the ImportModel it is given and forwards every press.

#include "config/import_model.hpp"
#include "visual/animation.hpp"
#include "visual/fade.hpp"
#include "visual/theme.hpp"

#include <QMargins>
#include <QWidget>

#include <memory>
#include <optional>

class CardView;
class ChoiceCard;
class CodeBox;
class CopyDisc;
class CTA;
class FramedBox;
class Glyph;
class IconButton;
class Lens;
class QLabel;
class QVBoxLayout;
class RefusalCard;
class Rule;
class SegmentedPicker;
class SparkleBox;

class ImportBody : public QWidget {
  Q_OBJECT

 public:
  // The ease-outs of what comes and goes: the scan card dimming while a
  // tunnel is in hand, the chevron turning and the blocks swapping as the
  // scanner opens or closes.
  static constexpr double dimEase = 0.2;
  static constexpr double transitionEase = 0.25;
  // The sheet the tunnels pane shows the panel in: its width, and the room
  // above the panel inside it.
  static constexpr int sheetWidth = 480;
  static constexpr QMargins sheetPadding{0, 22, 0, 0};

  // `waiting` (may be none) is shown while a key is read: in the unlocking
  // box, and in the read card in place of "Opening…". The body takes it.
  // Time is the event loop's and the motion settings the app's unless given;
  // the viewfinder runs on the same.
  ImportBody(std::shared_ptr<ImportModel> model, QWidget* waiting, QWidget* parent = nullptr,
             Motion::Timeline& timeline = Motion::eventLoop(), std::optional<Motion::Access> access = std::nullopt);
  ~ImportBody() override;

  // The panel's paste card's read of the desktop's clipboard, off the
  // window's thread, for ImportModel::Parts::pasteboard.
  static std::function<void(std::function<void(ImportModel::Board)>)> desktopPasteboard();

  void setScheme(ColorScheme scheme);
  const ImportModel& state() const { return *model; }

  // The parts tests press.
  ChoiceCard* scanCard() const { return scan; }
  ChoiceCard* pasteCard() const { return paste; }
  ChoiceCard* makeCard() const { return make; }
  CardView* readCard() const { return read; }
  CardView* draftCard() const { return draft; }
  Lens* lens() const { return camera; }
  CTA* bottomButton() const { return bottom; }
  CTA* readSave() const { return readSaver; }
  CTA* draftSave() const { return draftSaver; }
  IconButton* readClose() const { return readCloser; }
  IconButton* draftClose() const { return draftCloser; }
  CodeBox* codeBox() const { return box; }
  CopyDisc* copyDisc() const { return copier; }
  SegmentedPicker* sidePicker() const { return picker; }
  QLabel* failureLine() const { return failureText; }
  QWidget* rowsBlock() const { return rows; }
  QWidget* unlockingBox() const { return unlockBox; }
  QWidget* choicesBlock() const { return choices; }
  const Fade& scannerFade() const { return *scannerShown; }
  const Fade& choicesFade() const { return *choicesShown; }
  const Fade& readFade() const { return *readShown; }

  // Return: the read card's or the draft card's Save, as its default action.
  void pressDefault();

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The sheet that holds the panel (the nearest dialog above it), else
  // its window: Return pressed there, with no part of the panel focused,
  // is the panel's.
  QWidget* holder() const;
  void build();
  QWidget* buildReadCard();
  QWidget* buildDraftCard();
  void redraw();
  void drawRows();
  void drawRead();
  void drawDraft();
  void placeWaiting(QWidget* where);
  // The ease of a change seen now: none while the panel is not on screen
  // or motion is reduced.
  std::optional<double> eased(double seconds) const;

  std::shared_ptr<ImportModel> model;
  Observers<>::Watch watching;
  Motion::Timeline& timeline;
  Motion::Access access;
  ColorScheme scheme = ColorScheme::light;
  QWidget* waiting;
  Fade* scannerShown = nullptr;
  Fade* rowsShown = nullptr;
  Fade* choicesShown = nullptr;
  Fade* readShown = nullptr;
  Fade* draftShown = nullptr;
  std::unique_ptr<Motion::Ticket> revealing;

  QVBoxLayout* column = nullptr;
  QLabel* title = nullptr;
  QLabel* tag = nullptr;
  ChoiceCard* scan = nullptr;
  QWidget* scanner = nullptr;
  QWidget* unlockBox = nullptr;
  SparkleBox* unlockSparkle = nullptr;
  Lens* camera = nullptr;
  QWidget* rows = nullptr;
  QVBoxLayout* rowsColumn = nullptr;
  QWidget* choices = nullptr;
  Rule* orFirst = nullptr;
  Rule* orSecond = nullptr;
  ChoiceCard* paste = nullptr;
  ChoiceCard* make = nullptr;

  CardView* read = nullptr;
  Glyph* readSymbol = nullptr;
  QLabel* readTitle = nullptr;
  IconButton* readCloser = nullptr;
  QWidget* readDetails = nullptr;
  QLabel* readName = nullptr;
  QLabel* readId = nullptr;
  QWidget* readButtons = nullptr;
  QLabel* openingLine = nullptr;
  CTA* readSaver = nullptr;

  CardView* draft = nullptr;
  Glyph* draftSymbol = nullptr;
  QLabel* draftTitle = nullptr;
  IconButton* draftCloser = nullptr;
  QLabel* guidance = nullptr;
  SegmentedPicker* picker = nullptr;
  FramedBox* boxFrame = nullptr;
  CodeBox* box = nullptr;
  std::optional<ImportModel::Side> boxSide;
  QVBoxLayout* refusalSlot = nullptr;
  RefusalCard* refusal = nullptr;
  CopyDisc* copier = nullptr;
  CTA* draftSaver = nullptr;

  QLabel* failureText = nullptr;
  QWidget* bottomRow = nullptr;
  CTA* bottom = nullptr;
};
