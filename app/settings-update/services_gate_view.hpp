#pragma once
// The services gate page: why the background services are needed, two
// switches that take effect once they are, and the one button that
// installs them. The state lives in ServicesGate; this draws and forwards.

#include <QMargins>
#include <QWidget>

#include <functional>
#include <memory>

#include "settings-update/services_gate.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"

namespace Scrolling {
class Indicators;
}
class CardView;
class CTA;
class Ground;
class Mark;
class QScrollArea;
class PlateView;
class QLabel;
class SwitchToggle;

class ServicesGateView : public QWidget {
  Q_OBJECT
 public:
  // The room the page keeps about the plate's own edge.
  static constexpr QMargins padding{24, 52, 24, 28};

  // `wants` hears the content's height each time it is measured.
  ServicesGateView(std::shared_ptr<ServicesGate> gate, std::function<void(double)> wants, QWidget* parent = nullptr,
                   Motion::Timeline& timeline = Motion::eventLoop());
  ~ServicesGateView() override;

  ServicesGate& gate() { return *gate_; }
  void setScheme(ColorScheme scheme);
  ColorScheme scheme() const { return scheme_; }

  CTA* button() const { return button_; }
  QLabel* explanation() const { return words_; }
  QLabel* title() const { return title_; }
  Mark* mark() const { return mark_; }
  CardView* remindersCard() const { return remindersCard_; }
  CardView* cliCard() const { return cliCard_; }
  SwitchToggle* remindersSwitch() const { return remindersSwitch_; }
  SwitchToggle* cliSwitch() const { return cliSwitch_; }
  PlateView* plate() const { return plate_; }
  Ground* ground() const { return ground_; }

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  CardView* switchCard(const char* title, const char* note, bool on, std::function<void(bool)> flipped,
                       SwitchToggle*& toggle, QLabel*& titleLabel, QLabel*& noteLabel);

  std::shared_ptr<ServicesGate> gate_;
  Observers<>::Watch watching_;
  std::function<void(double)> wants_;
  Motion::Timeline& timeline_;
  ColorScheme scheme_ = ColorScheme::light;
  Ground* ground_ = nullptr;
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  Scrolling::Indicators* indicators_ = nullptr;
  PlateView* plate_ = nullptr;
  Mark* mark_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* words_ = nullptr;
  QLabel* headings_[2] = {};
  QLabel* rowTitles_[2] = {};
  QLabel* rowNotes_[2] = {};
  CardView* remindersCard_ = nullptr;
  CardView* cliCard_ = nullptr;
  SwitchToggle* remindersSwitch_ = nullptr;
  SwitchToggle* cliSwitch_ = nullptr;
  CTA* button_ = nullptr;
};
