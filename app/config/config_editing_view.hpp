#pragma once
// The config editing sheet's widget: the side picker, a fresh editor per
// side (or the four hook rows), the loading sparkle, the refusal card, the
// copy disc and the Save button, over a warning wash while unsaved. It
// draws the ConfigEditing model and forwards input; the model decides.
//
// The wash reaches `bleed` past the content on every side without taking
// room: the host lays the sheet out that far beyond its content box.

#include "config/config_editing.hpp"
#include "config/config_text_view.hpp"
#include "config/small_switch.hpp"
#include "controls/copy_confirmation.hpp"
#include "visual/animation.hpp"
#include "visual/backdrops.hpp"
#include "visual/theme.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CopyDisc;
class QLabel;
class QVBoxLayout;
class RefusalCard;

// A segmented picker: one title per segment, the picked one filled. It
// shows what it is told and reports presses; it never picks by itself.
class SegmentedPicker : public QWidget {
  Q_OBJECT

 public:
  SegmentedPicker(QStringList titles, std::function<void(int)> picked, QWidget* parent = nullptr);
  void setPicked(int index);
  int picked() const { return current; }
  void setScheme(ColorScheme scheme);
  // The segment under `x`, in this widget's coordinates.
  int segmentAt(double x) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QStringList titles;
  std::function<void(int)> onPick;
  int current = 0;
  ColorScheme drawnIn = ColorScheme::light;
};

class ConfigEditingView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double bleed = 10;
  static constexpr double spacing = 12;
  static constexpr double fileHeight = 360;
  // The least the file editor yields to a short view.
  static constexpr double leastFileHeight = 160;
  static constexpr double hooksLoadingHeight = 300;
  static constexpr double hookHeight = 64;
  static constexpr double hookLabelWidth = 86;
  static constexpr double pickerWidth = 160;

  ConfigEditingView(ConfigEditing::Store store, const Proto::TunnelState& tunnel, std::vector<Syntax::Clash> clashes,
                    ConfigEditing::Row row, QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop(),
                    CopyOutside copying = {});
  ~ConfigEditingView() override;

  ConfigEditing& model() { return *sheet; }
  void setScheme(ColorScheme scheme);

  // Parts a test presses or reads.
  SegmentedPicker* picker() const { return sidePicker; }
  CopyDisc* copyDisc() const { return disc; }
  QAbstractButton* saveButton() const { return saver; }
  ConfigTextView* fileEditor() const { return fileView; }
  ConfigTextView* hookEditor(int index) const;
  SmallSwitch* hookSwitch(int index) const;
  RefusalCard* refusalCard() const { return refusal; }
  // The wash's opacity now: 1 shown, 0 gone.
  double washLevel() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct HookRow;
  void refresh();
  void refreshFileFace();
  void refreshHooksFace();
  void refreshRefusal();
  // The file editor yields to the view the sheet lies in, so the whole
  // sheet, Save… with it, fits there above its fold.
  void fitEditor();
  // What an editor of the sheet is given: its text, disk, edits and marks,
  // and the sheet's looks, escape and refusals.
  ConfigTextView::Inputs editorInputs(const QString& text, const QString& disk, std::function<void(const QString&)> set,
                                      std::vector<Syntax::Clash> clashes, std::optional<QString> placeholderText);
  ConfigTextView* makeEditor(const QString& text, const QString& disk, bool hook,
                             std::function<void(const QString&)> set, std::vector<Syntax::Clash> clashes,
                             std::optional<QString> placeholder);
  QWidget* framed(QWidget* content, double radius, double height, QWidget* parent);
  QWidget* loading(double height);
  void clearFace();
  // Brings the refusal card and Save… into sight.
  void revealFoot();

  Motion::Timeline& timeline;
  ColorScheme scheme = ColorScheme::light;
  std::unique_ptr<ConfigEditing> sheet;
  QVBoxLayout* column;
  SegmentedPicker* sidePicker = nullptr;
  QWidget* face;
  QVBoxLayout* faceColumn;
  QLabel* farNote = nullptr;
  ConfigTextView* fileView = nullptr;
  std::optional<ConfigEditing::Side> fileSide;
  QWidget* placeholder = nullptr;
  std::vector<std::unique_ptr<HookRow>> hookRows;
  // The refusal card and the row of Save… under it: what a refusal brings
  // into sight together.
  QWidget* foot;
  QVBoxLayout* refusalSlot;
  RefusalCard* refusal = nullptr;
  // Cards on their way out, and whether the one shown waits for them to go
  // before it is brought into sight.
  int leavingCards = 0;
  bool footWaiting = false;
  std::optional<QString> refusalWords;
  CopyDisc* disc = nullptr;
  QAbstractButton* saver;
  // The list the sheet lies in, whose view it fits.
  QPointer<QAbstractScrollArea> host;
  Motion::Tween wash;
  bool wasUnsaved = false;
  class QTimer* frames;
};
