#pragma once
// The "Edit tunnels" panel: a scroll area around a column with the head
// ("Tunnels", "Sort by name", the count, the subtitle) and one card per
// entry holding its PolicyRow, placed by hand so a drag can move rows off
// their resting frames. Fresh entries reach the rows that show them, so
// whatever the user is doing in a row survives; rows are made or dropped
// only as ids come and go. The panel never writes the order itself: a drag
// that changed it, or "Sort by name", hands it to `reordered`.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QScrollArea>

#include "tunnels/policy_entry.hpp"
#include "tunnels/reorder.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"

class CardView;
class PolicyRow;
class QLabel;
class QAbstractButton;

// A row's drag handle. The drag starts on the first movement and is
// measured on the screen, so the row moving under the pointer does not
// feed back into how far it has moved; the grab keeps the pointer from the
// row and the scroll area until release.
class Grip : public QWidget {
  Q_OBJECT
 public:
  static constexpr double width = 20;
  static constexpr double height = 36;

  // `moved` takes the vertical distance since the press on every movement;
  // `settle` runs on release.
  Grip(std::function<void(double)> moved, std::function<void()> settle, QWidget* parent = nullptr);
  void setScheme(ColorScheme scheme);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  std::function<void(double)> moved;
  std::function<void()> settle;
  std::optional<double> pressedAt;
  ColorScheme scheme = ColorScheme::light;
};

class PolicyPanel : public QScrollArea {
  Q_OBJECT
 public:
  using Order = std::optional<std::vector<std::string>>;
  using Reordered = std::function<void(Order)>;

  struct Values {
    std::vector<PolicyEntry> entries;
    std::optional<std::string> editing;
    Order order;
    Reordered reordered;  // none: no grips and no sorting
  };

  explicit PolicyPanel(Values values, QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());
  ~PolicyPanel() override;

  // Fresh entries (after every status and every write) and the pane's order.
  void setValues(Values values);
  void setScheme(ColorScheme scheme);

  const Reorder& reorder() const { return drag; }
  std::vector<std::string> ids() const;
  // Parts a test reads or presses; null when absent.
  PolicyRow* row(const std::string& id) const;
  CardView* card(const std::string& id) const;
  Grip* grip(const std::string& id) const;
  QAbstractButton* sortButton() const;
  QLabel* countLabel() const { return count; }
  QLabel* subtitleLabel() const { return subtitle; }
  QWidget* sheet() const { return widget(); }

  // The end of a drag: hands on the new ids when they differ, then lets go.
  void settleOrder();

 protected:
  void showEvent(QShowEvent*) override;
  bool viewportEvent(QEvent* event) override;

 private:
  struct Shown {
    CardView* card = nullptr;
    PolicyRow* row = nullptr;
    Grip* grip = nullptr;
  };
  void refreshHead();
  void refreshRows();
  void place();
  void moveRows();
  void moved(const std::string& id, double translation);
  void scrollToEditing();
  void scrollTick();

  Motion::Timeline& timeline;
  Values values;
  Reorder drag;
  ColorScheme scheme = ColorScheme::light;
  std::map<std::string, Shown> rows;
  QWidget* head;
  QLabel* title;
  QAbstractButton* sort;
  QLabel* count;
  QLabel* subtitle;
  QWidget* divider;
  bool placing = false;
  bool scrolled = false;
  double scrollFrom = 0, scrollTo = 0, scrollStart = 0;
  std::vector<std::unique_ptr<Motion::Ticket>> tickets;
};
