#pragma once
// The "Edit tunnels" panel: a scroll area around a column with the head
// ("Tunnels", "Sort by name", the count, the subtitle) and one card per
// entry holding its PolicyRow, placed by hand so a drag can move rows off
// their resting frames. Fresh entries reach the rows that show them, so
// whatever the user is doing in a row survives; a row redraws only when
// its entry shows otherwise. The panel never writes the order itself: a
// drag that changed it, or "Sort by name", hands it to `reordered`.
//
// A list of a thousand tunnels is not a thousand rows: only the rows in
// and near the view are built, and a row far out of it that holds nothing
// of the user's (PolicyRow::atRest) is let go. Every entry keeps its
// resting frame all the same, from its own row when built, else from a row
// of its shape measured once (PolicyPanelLook::Shape), so the scroll range,
// a drag over the whole list and the scroll to a row need no row built.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointer>
#include <QScrollArea>

#include "tunnels/policy_entry.hpp"
#include "tunnels/policy_panel_look.hpp"
#include "tunnels/reorder.hpp"
#include "visual/animation.hpp"
#include "visual/next_turn.hpp"
#include "visual/scrolling.hpp"
#include "visual/theme.hpp"

class CardView;
class FoldFade;
class PolicyRow;
class QLabel;
class QAbstractButton;
class QGraphicsOpacityEffect;

// A row's drag handle. Its footprint in the row's header is narrower than
// what it draws and takes: the glyph reaches `reach` past the footprint's
// leading edge and presses land on it up to `margin` past the glyph on each
// side, over the card's padding and the row's own controls. So the handle
// sits on a host above the row (the card) and follows the footprint there,
// leaving the row's layout alone. The drag starts on the first movement and
// is measured on the screen, so the row moving under the pointer does not
// feed back into how far it has moved; the grab keeps the pointer from the
// row and the scroll area until release.
class Grip : public QWidget {
  Q_OBJECT
 public:
  static constexpr double width = 20;  // the glyph's frame
  static constexpr double height = 36;
  static constexpr double reach = 8;    // the glyph past the footprint's leading edge
  static constexpr double margin = 12;  // presses taken past the glyph's frame

  // `moved` takes the vertical distance since the press on every movement;
  // `settle` runs on release. `host` must be an ancestor of wherever the
  // footprint is put.
  Grip(QWidget* host, std::function<void(double)> moved, std::function<void()> settle);
  // What a row puts in its layout: (width − reach) × height.
  QWidget* footprint() const { return slot; }
  void setScheme(ColorScheme scheme);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  QPointer<QWidget> slot;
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
    Reordered reordered = {};  // none: no grips and no sorting
  };

  explicit PolicyPanel(Values values, QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());
  ~PolicyPanel() override;

  // Fresh entries (after every status and every write) and the pane's order.
  void setValues(Values values);
  // The entries it holds put in the order of `ids`, and the pane's manual
  // order, as setValues() with the same entries in that order would; false,
  // changing nothing, when `ids` does not name each entry once.
  bool setOrder(const std::vector<std::string>& ids, Order order);
  const Values& given() const { return values; }
  void setScheme(ColorScheme scheme);

  const Reorder& reorder() const { return drag; }
  std::vector<std::string> ids() const;
  // Parts a test reads or presses; null when absent or not built.
  PolicyRow* row(const std::string& id) const;
  CardView* card(const std::string& id) const;
  Grip* grip(const std::string& id) const;
  QAbstractButton* sortButton() const;
  QLabel* countLabel() const { return count; }
  QLabel* subtitleLabel() const { return subtitle; }
  QWidget* sheet() const { return widget(); }
  // How far a row's card stands in its fade-in, 0 to 1.
  double opacity(const std::string& id) const;

  // A row that starts or stops stepping aside for the held one glides there.
  static constexpr double shiftEase = 0.15;
  // The end of a drag, and a new order of the entries, move every row at once.
  static constexpr double settleEase = 0.2;
  // Around each card beyond its glow, for its shadow while it is lifted.
  static constexpr QMarginsF liftRoom{10, 8, 10, 16};
  // A row that comes while the panel shows fades in.
  static constexpr double fadeIn = 0.2;

  // The end of a drag: hands on the new ids when they differ, then lets go.
  void settleOrder();

  // Gives the keys to the list's first control (the head's, else the first
  // row's) or its last (the last row's), building its row and bringing it
  // into sight; false when the list has none.
  bool enter(bool first);

 protected:
  // The keys come to the panel as it opens, as they come to a sheet, and go
  // back where they were when it closes.
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  bool viewportEvent(QEvent* event) override;
  // Tab and Backtab go through the list in its order, the head's controls
  // and then each row's, whichever rows are built: the next row is built
  // when the focus leaves the last control of the one before, and the view
  // follows the focus. At the list's ends the focus leaves it.
  bool focusNextPrevChild(bool next) override;

 private:
  // Over the list's right edge, clear of the bubble's round corners.
  Scrolling::Indicators* indicators;
  FoldFade* fade;
  struct Shown {
    CardView* card = nullptr;
    PolicyRow* row = nullptr;
    Grip* grip = nullptr;
    Motion::Tween top;  // the card's outline's top on screen
    bool shifted = false;
    bool placed = false;
    Motion::Tween opacity{1};
    QGraphicsOpacityEffect* fade = nullptr;  // only while fading in
    // The frame the row had by its shape before it was built, until it is
    // measured.
    std::optional<QRectF> estimate;
    // Its controls in the focus chain's order as it was built: the list
    // puts them in its own order (chain()).
    std::vector<QPointer<QWidget>> controls;
  };
  void refreshHead();
  // `reordered`: the entries came in a new order, and the rows glide to it.
  // Rows of entries that were not there before fade in.
  void refreshRows(bool reordered = false);
  // Every entry's resting frame, the rows built and let go for the view,
  // and the rows moved there.
  void place(std::optional<Motion::Curve> glide = std::nullopt);
  // Builds the rows in the view and those that must be there (the held, the
  // edited, the focused and its neighbours), leaves the ones near the view
  // to `buildNear`, and lets go of the far ones at rest.
  struct Filled {
    bool changed = false;  // a row was built or let go
    bool resized = false;  // one stands otherwise than its frame said: the list must be placed again
  };
  Filled fill();
  // Builds a few of the rows near the view not built yet, a slice a turn of
  // the event loop, so that no turn builds many.
  void buildNear();
  // Rows come and go as the list scrolls.
  void viewMoved();
  // The row of the entry at `index`, made and shown; not yet placed. True
  // when it stands otherwise than the frame its shape gave it.
  bool build(std::size_t index);
  // Whether a built row must stay although far from the view.
  bool pinned(const std::string& id, std::size_t index, const std::vector<std::size_t>& focused) const;
  // The rows Tab and Backtab may go to from the focus: the focused row and
  // those beside it, the first row from the head; none without the focus.
  std::vector<std::size_t> besideFocus() const;
  // Where Tab (`next`) or Backtab goes from `from`, a widget in the head
  // (`row` none) or in the row at `row`, or from the start (`next`) or the
  // end of that part when `from` is none: the next control of the list in
  // its order, its row built; none past the list's ends.
  QWidget* tabStop(std::optional<std::size_t> row, QWidget* from, bool next);
  // Gives `control`, in the row at `row` (none: the head), the keys and
  // brings it into sight, its whole row where the view holds it.
  void tabTo(std::optional<std::size_t> row, QWidget* control, bool next);
  // Puts the built rows' controls in the Tab order of the list, after the
  // head's, however the rows came to be built.
  void chain();
  // The height of a built row's outline at the column's width now.
  double measure(const CardView& card) const;
  // Aims every row at its resting frame plus its offset: the held row at
  // once, a row that starts or stops stepping aside over `shiftEase`, and
  // every row along `glide` when one is given; then draws them.
  void moveRows(std::optional<Motion::Curve> glide = std::nullopt);
  // Puts the cards where their animations stand now and keeps them going.
  void showRows();
  void moved(const std::string& id, double translation);
  void scrollToEditing();
  // Glides to bring `part` of a row into sight where the row comes to
  // rest, moving as little as shows it (or its beginning, when it is taller
  // than the list), the list's edges between items.
  void reveal(const std::string& id, QWidget* part);
  // The items of the list where they come to rest, those of the rows that
  // reach into `near`; a row no taller than `whole` is held whole.
  std::vector<Fold::Span> restingItems(Fold::Span near, double whole);
  // The height of the list that shows its rows whole: above its fold.
  double clearHeight() const;
  // Where to scroll to bring `want` into sight above the fold, the list's
  // edges between items (Fold::scrollTo).
  double scrollFor(Fold::Span want);
  // The fold line of the list as it stands: its rows fade out under it.
  void fold();
  // Reveals the part waiting for it once its row has settled (no part of
  // it on its way out, the list placed around the row as it is laid out);
  // until then, each placing of the list asks again.
  void keepRevealed();
  // Scrolls, if need be, so the row shows once it has come to rest.
  void keepInView(const std::string& id);
  void glideTo(double scroll);
  bool animating() const;

  Motion::Timeline& timeline;
  // One glide of the list at a time: a new one takes over.
  Scrolling::Glide glide;
  Values values;
  Reorder drag;
  ColorScheme scheme = ColorScheme::light;
  // The built rows.
  std::map<std::string, Shown> rows;
  // Each entry's shape and resting frame, in the entries' order.
  std::vector<PolicyPanelLook::Shape> shapes;
  std::vector<QRectF> resting;
  // Where each entry stands among them, by id: looked up, never walked.
  std::unordered_map<std::string, std::size_t> index;
  // A row of each shape as measured at rest at the card width `measuredAt`:
  // its height and, once read, the items a fold must not cut, from its
  // card's top.
  struct Measured {
    double height = 0;
    std::optional<std::vector<Fold::Span>> items;
  };
  std::map<PolicyPanelLook::Shape, Measured> measured;
  double measuredAt = -1;
  bool gripped = false;
  // Entries that came while the panel showed: their rows fade in when built.
  std::set<std::string> arriving;
  NextTurn placeLater{this, [this] { place(); }};
  bool nearQueued = false;
  QWidget* head;
  QLabel* title;
  QAbstractButton* sort;
  QLabel* count;
  QLabel* subtitle;
  QWidget* divider;
  bool placing = false;
  bool scrolled = false;
  // The row the user last worked in (a control in it took the focus): a new
  // order, such as its rename's, keeps it in view.
  std::optional<std::string> worked;
  QMetaObject::Connection focusWatch;
  // What held the keys before the panel took them.
  QPointer<QWidget> keysFrom;
  // A row built for Tab to go to, kept until the focus is in it.
  std::optional<std::string> tabbing;
  bool shownOnce = false;
  std::unique_ptr<Motion::Ticket> frame;
  std::unique_ptr<Motion::Ticket> revealing;
  std::unique_ptr<Motion::Ticket> heightRest;
  // The part opened in a row whose wait is over, to reveal once the row has
  // settled, however long the machine takes to lay it out.
  struct Revealed {
    std::string id;
    QPointer<QWidget> part;
  };
  std::optional<Revealed> revealed;
  // The part last opened in a row, kept in sight when the list's height
  // changes.
  struct Opened {
    std::string id;
    QPointer<QWidget> part;
  };
  std::optional<Opened> opened;
  std::vector<std::unique_ptr<Motion::Ticket>> tickets;
};
