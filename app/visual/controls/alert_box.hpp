#pragma once
// The app's one alert, for every alert it raises (the delegate's, the
// tunnels pane's and Settings'): laid out as the platform's own alerts,
// the app's mark beside a bold title line with the informative text under
// it on balanced lines, in a column as wide as a sentence, plain text
// throughout, in a box of its own with round corners like the app's sheets
// and an edge that tells it from the window under it. A destructive
// button's words take the destructive colour, and a destructive alert
// answers Return with its cancel button, so one keystroke never destroys
// anything.

#include <QMargins>
#include <QMessageBox>
#include <QPainterPath>
#include <QString>

#include <vector>

class QPushButton;
class QWidget;
class WrappedLabel;

namespace AlertLayout {

// The text column's width for a font whose average character is
// `averageCharacter` wide, on a screen `screenWidth` wide: room for a
// sentence of about fifty characters, never narrower than a short one
// needs to read as a line, never wider than the screen leaves.
int textWidth(double averageCharacter, int screenWidth);

// The side of the mark beside the words.
inline constexpr double markSide = 52;
// The box's corners, round as a sheet's, and the room kept inside them.
inline constexpr double corner = 20;
inline constexpr QMargins inset{20, 20, 20, 16};

}  // namespace AlertLayout

class AlertBox final : public QMessageBox {
  Q_OBJECT

 public:
  enum class Role {
    // Answers the alert without a further meaning; kept in the order added.
    plain,
    // Dismisses: Escape presses it.
    cancel,
    // Destroys something: never the default.
    destructive,
  };

  AlertBox(const QString& title, const QString& informative, QWidget* parent = nullptr);

  // Adds a button. The default is the first button added, unless the alert
  // has a destructive button: then it is the cancel button.
  QPushButton* add(const QString& title, Role role);
  // Replaces the informative text, laid out again while shown.
  void setInformative(const QString& informative);
  // The informative text as shown: on balanced lines.
  WrappedLabel* informativeShown() const { return informative_; }
  // The box's outline, round-cornered; the window is only inside it.
  QPainterPath outline() const;

  // Raises every alert on show above its window again: called after a
  // window of the app was raised, which would otherwise cover a modal
  // alert.
  static void raiseShown();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void chooseDefault();
  // The mark for the screen's scale, the balanced text in the stock
  // text's place, and the column's width: after each time the box lays
  // out its parts anew.
  void lay();
  void fitWidth();
  // The destructive buttons' words in the scheme the box wears now.
  void tintDestructive();

  QPushButton* first_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::vector<QPushButton*> destructive_;
  WrappedLabel* informative_ = nullptr;
  double markScale_ = 0;
};
