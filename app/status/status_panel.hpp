#pragma once
// The open status surface: the quiet view while nothing is wanted or up;
// otherwise the summary card over its spots and one card per shown tunnel.
// One panel belongs to one opening: it fixes its rows when it first
// appears and seeds its own spots. Rows are kept by id and updated in place
// on every reading; no widget is rebuilt per reading.

#include <QScrollArea>
#include <QStackedLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "status/spots_stepper.hpp"
#include "status/status_panel_parts.hpp"
#include "status/status_reading.hpp"
#include "visual/animation.hpp"
#include "visual/scrolling.hpp"
#include "visual/theme.hpp"

class CardView;
class PlateView;
class SpotsField;
class StatusRowView;
class StatusSummaryView;

class StatusPanel : public QWidget {
  Q_OBJECT
 public:
  explicit StatusPanel(std::function<void()> close, QWidget* parent = nullptr,
                       Motion::Timeline& timeline = Motion::eventLoop());
  ~StatusPanel() override;
  // How far the panel reaches up into the bubble's band above it: the
  // figures' scroll view starts this much higher, so the summary card's
  // glow fades out inside it.
  static constexpr int rise = 20;

  void setReading(const StatusReading& reading);
  // A second has passed: each row's time carrying reads the clock again,
  // and only a row whose words moved is drawn anew.
  void clockMoved();
  void setScheme(ColorScheme scheme);
  void setAccess(Motion::Access access);
  Motion::Access accessibility() const { return access; }
  void setAttentive(bool attentive);

  const StatusOpening& opening() const { return state; }
  bool showsQuiet() const;
  // Ids of the row cards, top to bottom.
  std::vector<std::string> rowOrder() const;
  const StatusRowView* row(const std::string& id) const;
  const SpotsField* field() const { return spots; }

  // A tunnel's colour from its slot: the scheme's tunnel colours, or the
  // accent when there are none.
  static QColor colour(std::int64_t slot, ColorScheme scheme);

 protected:
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void placeField();
  void stepSpots();
  Motion::Timeline& timeline;
  std::function<void()> close;
  StatusOpening state;
  SpotsStepper stepper;
  StatusReading reading;
  ColorScheme scheme = ColorScheme::light;
  Motion::Access access;
  bool attentive = true;
  QStackedLayout* pages;
  PlateView* quiet;
  QWidget* quietBars;
  QWidget* content;
  Scrolling::Indicators* indicators;
  QWidget* column;
  CardView* summaryCard;
  StatusSummaryView* summary;
  SpotsField* spots;
  std::map<std::string, CardView*> rowCards;
  std::map<std::string, StatusRowView*> rowViews;
};

// The summary's content: header and the four totals.
class StatusSummaryView : public QWidget {
  Q_OBJECT
 public:
  explicit StatusSummaryView(QWidget* parent = nullptr);
  void set(const StatusReading& reading, ColorScheme scheme);
  QSize sizeHint() const override;
  QString header() const { return count; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString count;
  std::vector<std::pair<QString, QString>> values;  // value, label
  ColorScheme scheme = ColorScheme::light;
};

// One tunnel's card content: head line, sparkline when there is a flow,
// and its four figures, dimmed unless it carries.
class StatusRowView : public QWidget {
  Q_OBJECT
 public:
  explicit StatusRowView(QWidget* parent = nullptr);
  void set(const TunnelReading& reading, const QString& said, ColorScheme scheme);
  // The words of its standing alone, redrawn when they changed.
  void setSaid(const QString& said);
  QSize sizeHint() const override;

  const TunnelReading& reading() const { return shown; }
  QString said() const { return standing; }
  double figuresOpacity() const { return shown.standing().measured() ? 1 : 0.4; }
  double dotOpacity() const { return shown.up ? 1 : 0.3; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TunnelReading shown;
  QString standing;
  ColorScheme scheme = ColorScheme::light;
};

// Draws a row of labelled figures, each taking an equal share of `width`.
void paintFigures(QPainter& painter, QPointF at, double width, const std::vector<std::pair<QString, QString>>& figures,
                  ColorScheme scheme);
