#pragma once
// Pages laid on top of each other, aligned at the top, that come and go
// with a move and a fade. A page that goes leaves the accessibility tree
// and stops taking clicks at once: a picture of it slides and fades out
// in its place. A hidden page can still be laid, so that it takes its room
// before it turns in.

#include "visual/animation.hpp"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class TurnStack : public QWidget {
  Q_OBJECT
 public:
  // Where a page comes from and goes to.
  enum class Edge {
    leading,   // off the left edge, by the stack's width
    trailing,  // off the right edge, by the stack's width
    nudge,     // 48 to the right
  };
  static constexpr double nudge = 48;

  explicit TurnStack(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());

  // Adds a page, hidden and not laid.
  void add(QWidget* page, Edge edge);
  // Shows or hides `page`; eased out over `ease` seconds when given.
  void setShown(QWidget* page, bool shown, std::optional<double> ease);
  // A hidden page that is laid takes its height all the same.
  void setLaid(QWidget* page, bool laid);
  bool shown(const QWidget* page) const;
  // The page's opacity and horizontal offset at the timeline's now.
  double opacity(const QWidget* page) const;
  double offset(const QWidget* page) const;
  // The picture of a page still leaving, if any.
  QLabel* leaving(const QWidget* page) const;

  // The tallest page that is shown or laid.
  int contentHeight() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Places the pages and pictures as they stand at the timeline's now.
  void arrange();

 signals:
  // The content height changed.
  void heightChanged(int height);
  // A turn has ended: the pages stand where they rest, the leaving one's
  // picture gone.
  void turned();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Page {
    QWidget* widget = nullptr;
    Edge edge = Edge::leading;
    bool shown = false;
    bool laid = false;
    Motion::Tween presence;
    QPointer<QLabel> picture;
    Motion::Tween going;
  };
  Page* find(const QWidget* widget);
  const Page* find(const QWidget* widget) const;
  double travel(Edge edge) const;
  int heightOf(const Page& page, int width) const;
  bool busy() const;
  bool busy(double now) const;
  void tick();
  void remeasure();

  Motion::Timeline& timeline_;
  std::vector<Page> pages_;
  QTimer frames_;
  int told_ = -1;
  bool turning_ = false;
};
