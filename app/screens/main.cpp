// The real app's windows over the harness daemon, driven through its
// screens in light and dark at the window's real size, one PNG per screen
// and scheme:
//
//   bramblecot-screens [--check] [--scale 1|2] DIR
//
// It runs on the offscreen platform with a 1280x900 screen (with --scale 2,
// one of twice the pixels, the pictures named NAME-SCHEME@2x.png), starts
// the harness daemon on the demo fixture itself, and keeps accounts in the
// keyring of the session bus it is given (harness/keys/private-keyring, as
// scripts/screens runs it). The system bus is a private one of its own,
// where the stand-in polkit grants every presence check, so the account's
// key is read and its codes drawn. With --check each screen is measured as
// well (screen_checks.hpp) and the run fails on any finding.

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "account/ident.hpp"
#include "account/secret_service_store.hpp"
#include "config/editor_text.hpp"
#include "core/account.hpp"
#include "fold_check.hpp"
#include "screen_checks.hpp"
#include "settings-update/first_open.hpp"
#include "shell/bramblecot_app.hpp"
#include "settings-update/settings_pane.hpp"
#include "testing/child_process.hpp"
#include "testing/harness_process.hpp"
#include "testing/private_bus.hpp"
#include "tunnels/add_exception_button.hpp"
#include "tunnels/blurred.hpp"
#include "tunnels/notice.hpp"
#include "controls/buttons.hpp"
#include "tunnels/pills.hpp"
#include "tunnels/policy_panel.hpp"
#include "tunnels/policy_row.hpp"
#include "tunnels/tunnel_card.hpp"
#include "tunnels/tunnels_plate.hpp"
#include "tunnels/tunnels_pane_view.hpp"
#include "visual/backdrops.hpp"
#include "visual/bubble_view.hpp"
#include "visual/pipes.hpp"
#include "visual/plate_view.hpp"
#include "visual/platform.hpp"
#include "visual/scroller_rest.hpp"
#include "visual/testing/event_loop_waits.hpp"

namespace {

// Runs the event loop for `ms` milliseconds.
void run(int ms) {
  QElapsedTimer timer;
  timer.start();
  QTimer beat;
  beat.start(10);
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

using looptest::spinUntil;

// The windows that stand over `window`: its sheets, alerts and menus.
std::vector<QWidget*> over(QWidget* window) {
  std::vector<QWidget*> found;
  for (QWidget* each : QApplication::topLevelWidgets()) {
    if (each == window || !each->isVisible() || !each->parentWidget()) continue;
    if (each->parentWidget()->window() == window) found.push_back(each);
  }
  return found;
}

// What a user sees of `window`: its own picture with its sheets, alerts and
// menus where they stand.
QImage picture(QWidget* window) {
  QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QPainter painter(&image);
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  for (QWidget* each : over(window)) painter.drawImage(each->mapToGlobal(QPoint(0, 0)) - origin, each->grab().toImage());
  return image;
}

// The window's grounds alone, where `like` (its picture) has them: their
// gradient and pipes without anything that lies on them.
QImage groundsAlone(QWidget* window, const QImage& like) {
  QImage bare(like.size(), QImage::Format_RGB32);
  bare.setDevicePixelRatio(like.devicePixelRatio());
  bare.fill(Qt::black);
  QPainter painter(&bare);
  for (Ground* ground : window->findChildren<Ground*>())
    if (ground->isVisible()) ground->render(&painter, ground->mapTo(window, QPoint(0, 0)), QRegion(), {});
  return bare;
}

// `inside` (the picture of `window`) widened to hold whatever stands over
// the window whole, a menu that runs past its edge too, on the screen's
// grey: the picture saved for people to look at.
QImage pictureOverall(QWidget* window, const QImage& inside) {
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  QRect all(origin, window->size());
  for (QWidget* each : over(window)) all |= QRect(each->mapToGlobal(QPoint(0, 0)), each->size());
  if (all.size() == window->size()) return inside;
  QImage image(all.size() * inside.devicePixelRatio(), QImage::Format_RGB32);
  image.setDevicePixelRatio(inside.devicePixelRatio());
  image.fill(QColor(128, 128, 128));
  QPainter painter(&image);
  painter.drawImage(origin - all.topLeft(), inside);
  for (QWidget* each : over(window))
    painter.drawImage(each->mapToGlobal(QPoint(0, 0)) - all.topLeft(), each->grab().toImage());
  return image;
}

// Where every widget of `window` and of what stands over it lies, and
// whether it shows: a motion that moves or grows a widget by a few pixels
// changes too little of a picture to tell, and not this.
std::vector<std::pair<QRect, bool>> places(QWidget* window) {
  std::vector<std::pair<QRect, bool>> all;
  std::vector<QWidget*> roots = over(window);
  roots.insert(roots.begin(), window);
  for (QWidget* root : roots) {
    all.emplace_back(root->geometry(), root->isVisible());
    for (QWidget* each : root->findChildren<QWidget*>())
      all.emplace_back(QRect(each->mapTo(root, QPoint(0, 0)), each->size()), each->isVisible());
  }
  return all;
}

// Runs the event loop until every motion has ended and the window holds
// still (answers arrive), and gives its picture then. Stillness is two
// rounds alike, each after the event loop has run, in both the picture
// and the widgets' places: a motion that starts late or runs slow on a
// loaded machine can look still for a moment, and its view be shot
// half-way. One picture can take seconds under the sanitizers at twice the
// pixels, so the limit counts rounds as well as time, and a screen that
// never holds still (live figures) is shot after the event loop has run
// once more, when every short motion has reached its end.
QImage settle(QWidget* window) {
  spinUntil([] { return FrameClock::ticking() == 0; }, 1500);
  QImage last;
  std::vector<std::pair<QRect, bool>> lastPlaces;
  QElapsedTimer timer;
  timer.start();
  for (int round = 0;; ++round) {
    run(150);
    QImage now = picture(window);
    std::vector<std::pair<QRect, bool>> nowPlaces = places(window);
    if (Screens::alike(now, last) && nowPlaces == lastPlaces) return now;
    if (round >= 1 && timer.elapsed() > 4000) break;
    last = std::move(now);
    lastPlaces = std::move(nowPlaces);
  }
  run(150);
  return picture(window);
}

// Scrolled by the tour, an area's indicator shows a moment and then goes,
// as it would for a user who has stopped scrolling: waited out, once the
// area has moved.
void restIndicators(QWidget* window) {
  settle(window);
  spinUntil([&] {
    const auto bars = window->findChildren<QScrollBar*>();
    return std::none_of(bars.begin(), bars.end(), [](QScrollBar* bar) {
      return bar->objectName().startsWith(QLatin1String("scrollIndicator")) && bar->isVisible();
    });
  }, int(ScrollerRest::linger * 1000) + 2000);
  settle(window);
}

// A part that opens in a list or a sheet glides into sight a moment after
// it opens (once the row holding it stands), and the indicator that moved
// with it then lingers: both waited out, as by a user who watched it come.
void restAfterReveal(QWidget* window) {
  run(800);
  restIndicators(window);
}

// Whether `widget` lies whole inside the view of the scroll area holding it.
bool inSight(QWidget* widget) {
  for (QWidget* each = widget->parentWidget(); each; each = each->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(each->parentWidget());
    if (area && area->viewport() == each)
      return each->rect().contains(QRect(widget->mapTo(each, QPoint(0, 0)), widget->size()));
  }
  return true;
}

class Tour {
 public:
  // `suffix` ends every picture's name: "@2x" for a run at twice the pixels.
  Tour(QString dir, bool checking, QString suffix) : dir_(std::move(dir)), checking_(checking), suffix_(std::move(suffix)) {}

  // Wears a scheme for the screens shot from now on.
  void wear(const char* name, ThemeChoice choice) {
    scheme_ = name;
    BramblecotApp::wear(choice);
  }

  // Runs `screens` once in light and once in dark, each time from the start,
  // so every screen is built in the scheme it is shot in.
  void inBoth(const std::function<void()>& screens) {
    wear("light", ThemeChoice::light);
    screens();
    wear("dark", ThemeChoice::dark);
    screens();
  }

  // Saves the screen in the scheme worn and, checking, measures it.
  void shoot(const QString& name, QWidget* window, bool backdrop = false) {
    const QImage image = settle(window);
    const QString screen = name + "-" + scheme_ + suffix_;
    pictureOverall(window, image).save(dir_ + "/" + screen + ".png");
    std::printf("%s (%.1f s of CPU so far)\n", qPrintable(screen), double(std::clock()) / CLOCKS_PER_SEC);
    if (!checking_) return;
    Screens::Look look;
    look.backdrop = backdrop;
    const QRect room = window->screen()->availableGeometry();
    look.availableHeight = room.height();
    note(Screens::check(window, image, look));
    note(Screens::checkPlace(window, room));
    note(Screens::checkScrollers(window));
    note(Screens::checkFolds(window, lists));
    std::vector<QRect> surfaces = Screens::surfaces(window);
    for (QWidget* each : over(window)) {
      const QPoint offset = each->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
      for (const QRect& frame : Screens::surfaces(each, offset)) surfaces.push_back(frame);
    }
    const QImage grounds = groundsAlone(window, image);
    // What a blur shows of the page under a bubble or a notice.
    std::vector<QRect> blurred;
    for (Blurred* blur : window->findChildren<Blurred*>()) {
      auto* target = qobject_cast<QWidget*>(blur->parent());
      if (blur->on() && target && target->isVisible())
        blurred.push_back(QRect(target->mapTo(window, QPoint(0, 0)), target->size()));
    }
    note(Screens::checkShadows(image, screen, surfaces, grounds, blurred));
    // Each plate that lies on a page's ground casts its shadow there.
    for (PlateView* plate : window->findChildren<PlateView*>()) {
      if (!plate->isVisible()) continue;
      QWidget* up = plate->parentWidget();
      while (up && !qobject_cast<Ground*>(up) && !qobject_cast<BubbleView*>(up)) up = up->parentWidget();
      if (!qobject_cast<Ground*>(up)) continue;
      const QRect drawn = plate->plateRect().toAlignedRect().translated(plate->mapTo(window, QPoint(0, 0)));
      note(Screens::checkCast(image, screen, drawn, grounds));
    }
    // An open bubble's glass is its ground at full strength below its band
    // too: a strip just inside its edge, beside the content, is one colour,
    // where a glass cut back shows the cards and pipes under it.
    for (BubbleView* bubble : window->findChildren<BubbleView*>()) {
      if (!bubble->isVisible() || !bubble->isOpen()) continue;
      const QRectF panel = bubble->shape().panel;
      const QRect strip(bubble->mapTo(window, QPointF(panel.left() + 2, panel.top() + 64).toPoint()),
                        QSize(6, int(panel.height()) - 64 - 32));
      if (strip.height() > 0 && Screens::spread(image, strip) > 12)
        note({QStringLiteral("%1's open glass lets what lies under it show beside %2,%3")
                          .arg(Screens::describe(bubble))
                          .arg(strip.x())
                          .arg(strip.y())});
    }
    for (QWidget* each : over(window)) {
      Screens::Look own;
      own.availableHeight = look.availableHeight;
      const QImage alone = each->grab().toImage().convertToFormat(QImage::Format_RGB32);
      note(Screens::check(each, alone, own));
      note(Screens::checkPlace(each, room));
      note(Screens::checkScrollers(each));
      note(Screens::checkFolds(each, lists));
      // A sheet belongs inside the window it stands on.
      if (qobject_cast<QDialog*>(each)) {
        const QRect sheet(each->mapToGlobal(QPoint(0, 0)), each->size());
        const QRect room(window->mapToGlobal(QPoint(0, 0)), window->size());
        if (!room.contains(sheet))
          note({QStringLiteral("%1 stands outside its window").arg(Screens::describe(each))});
      }
    }
  }

  // Something the tour could not reach: always a failure.
  void missed(const QString& what) {
    std::printf("  MISSED: %s\n", qPrintable(what));
    ++failed_;
  }

  int finish() const {
    if (checking_) std::printf("%d finding(s)\n", failed_);
    return failed_ ? 1 : 0;
  }

 private:
  void note(const QStringList& findings) {
    for (const QString& finding : findings) {
      std::printf("  FAILED: %s\n", qPrintable(finding));
      ++failed_;
    }
  }

  // The tunnel list runs on past the window as long as the tunnels are
  // many, cut where the window ends as any list is; the fold's rule holds
  // for the sheets, panels and pages of set content.
  const QStringList lists{QStringLiteral("paneScroll")};
  QString dir_;
  bool checking_;
  QString suffix_;
  QString scheme_ = "light";
  int failed_ = 0;
};

template <class T>
T* shown(QWidget* root, const std::function<bool(T*)>& which = {}) {
  for (T* each : root->findChildren<T*>())
    if (each->isVisible() && (!which || which(each))) return each;
  return nullptr;
}

// An account of a fixed key kept in the app's store, and its id.
std::string keep(AppDelegate& delegate, std::uint8_t seed) {
  std::uint8_t key[32] = {};
  for (std::uint8_t& each : key) each = seed++;
  const auto id = account::id_from(key);
  if (!id) return {};
  bool done = false;
  delegate.keys().keepAccount(*id, key, [&](KeychainStatus) { done = true; });
  spinUntil([&] { return done; });
  return *id;
}

// The config the add-tunnel sheet reads, as scripts/demo-app offers it.
constexpr const char* demoImport =
    "[Interface]\n# Name = Demo import\nPrivateKey = 6Hx9UJy0lm0800H+TJC8Ne5h126AYdk2eSJ1WCAiVmU=\n"
    "Address = 10.77.0.2/32\n\n[Peer]\nPublicKey = F9lIZ+rFBcA59Ix9EqUZtlcvKi/7X5ZUQ+8qUlWdBgY=\n"
    "AllowedIPs = 10.77.0.0/24\nEndpoint = 192.0.2.7:51820\n";

// The import link another device of the account would share for `config`:
// sealed now, with the kit, for the first account the app holds. None when
// no key could be read.
std::optional<QString> importLink(Keys& keys, std::string config) {
  if (keys.accounts().empty()) return std::nullopt;
  const std::string id = keys.accounts().front();
  if (!Ident::read(config)) {
    if (const std::optional<std::string> minted = Ident::mint()) config = Ident::written(config, *minted);
  }
  // The answer may come after the wait has given up: it finds its room still there.
  struct Answer {
    bool given = false;
    std::optional<std::string> link;
  };
  auto answer = std::make_shared<Answer>();
  keys.accountKey(id, "share a tunnel", [answer, id, config](std::optional<SecretText> key) {
    answer->given = true;
    if (!key) return;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key->view().data()), key->view().size());
    answer->link = Ident::link(bytes, id, config, "", TunnelConfig::Policy{});
  });
  spinUntil([&] { return answer->given; }, 10'000);
  if (!answer->link) return std::nullopt;
  return QString::fromStdString(*answer->link);
}

// Shoots the menu `menu` gives once it is up, over `window`, and closes it.
void shootMenu(Tour& tour, const QString& name, QWidget* window, const std::function<QMenu*()>& menu,
               const QString& what, bool backdrop) {
  if (spinUntil([&] { QMenu* up = menu(); return up && up->isVisible(); }, 5000)) {
    tour.shoot(name, window, backdrop);
    menu()->close();
  } else {
    tour.missed(what);
  }
  settle(window);
}

void screensOfThePane(Tour& tour, BramblecotApp& app) {
  MainWindow* window = app.window();
  auto* pane = window->findChild<TunnelsPaneView*>();
  if (!pane) return tour.missed("the tunnels pane");
  TunnelsPane& model = pane->model();
  tour.shoot("pane", window, true);

  model.toggleOpen("wg0");
  tour.shoot("card-opened", window, true);
  model.toggleOpen("wg0");
  settle(window);

  if (TunnelCard* card = shown<TunnelCard>(window)) {
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(40, 20), card->mapToGlobal(QPoint(40, 20)));
    QCoreApplication::sendEvent(card, &press);
    if (spinUntil([&] { return shown<QMenu>(window) || !over(window).empty(); }, 5000)) {
      tour.shoot("row-menu", window, true);
      for (QWidget* each : over(window)) each->close();
    } else {
      tour.missed("the row menu");
    }
  }

  if (TunnelsPlate* plate = shown<TunnelsPlate>(window); plate && plate->addButton()) {
    QTest::mouseClick(plate->addButton(), Qt::LeftButton);
    shootMenu(tour, "add-menu", window, [plate] { return plate->addMenu()->shown(); }, "the Add menu", true);
  } else {
    tour.missed("the plate's Add button");
  }

  model.setShowingStatus(true);
  tour.shoot("status-bubble", window);
  model.closeBubbles();
  settle(window);

  model.setShowingPolicy(true);
  tour.shoot("edit-tunnels", window);
  if (auto* except = shown<AddExceptionButton>(
          window, std::function<bool(AddExceptionButton*)>([](AddExceptionButton* b) { return b->isEnabled(); }))) {
    QTest::mouseClick(except, Qt::LeftButton);
    shootMenu(tour, "edit-tunnels-except-on", window, [except] { return except->menu()->shown(); },
              "the \"Except on\" menu", false);
  } else {
    tour.missed("an \"Except on\" pill with places on offer");
  }
  auto rowOf = [&](const QString& name) {
    return shown<PolicyRow>(window, std::function<bool(PolicyRow*)>([&](PolicyRow* row) { return row->nameLabel() && row->nameLabel()->fullText() == name; }));
  };
  if (PolicyRow* row = rowOf("Home NAS"); row && row->editPill()) {
    QTest::mouseClick(row->editPill(), Qt::LeftButton);
    restAfterReveal(window);
    tour.shoot("edit-tunnels-edit", window);
    // Typed into, the sheet has something to save: "Save…", in sight under
    // the editor, where the list brought the sheet as it opened.
    bool typed = true;
    if (auto* editor = shown<QPlainTextEdit>(row)) {
      editor->moveCursor(QTextCursor::End);
      editor->insertPlainText("\n# changed\n");
    } else if (auto* text = shown<QTextEdit>(row)) {
      text->moveCursor(QTextCursor::End);
      text->insertPlainText("\n# changed\n");
    } else {
      typed = false;
      tour.missed("the config editor of Home NAS");
    }
    settle(window);
    auto* save = shown<QAbstractButton>(row, std::function<bool(QAbstractButton*)>([](QAbstractButton* b) {
      return b->text().startsWith(QLatin1String("Save")) && b->isEnabled();
    }));
    if (typed && save) {
      restIndicators(window);
      if (!inSight(save)) tour.missed("the config sheet's \"Save…\" in sight at rest");
      tour.shoot("config-sheet", window);
    } else if (typed) {
      tour.missed("the config sheet's Save button");
    }
    // A paste past what the editor holds, at the top of the config: its
    // refusal card, under the editor, comes into view.
    PolicyPanel* panel = shown<PolicyPanel>(window);
    if (auto* text = typed && panel ? shown<QTextEdit>(row) : nullptr) {
      // The caret at the top of the config, and the panel scrolled to the
      // row's top, as it opens on it: where a user pastes.
      text->setFocus(Qt::MouseFocusReason);
      text->setTextCursor(QTextCursor(text->document()));
      // The name box, left, ends its editing through the daemon: its
      // answer comes with a status report.
      run(2500);
      settle(window);
      panel->verticalScrollBar()->setValue(row->mapTo(panel->widget(), QPoint(0, 0)).y());
      restIndicators(window);
      QApplication::clipboard()->setText(QString(EditorText::largest + 1, u'#'));
      QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
      restIndicators(window);
      tour.shoot("config-sheet-refused", window);
    }
    if (row->editPill()) QTest::mouseClick(row->editPill(), Qt::LeftButton);
    settle(window);
  } else {
    tour.missed("the row of Home NAS and its edit pill");
  }
  if (PolicyRow* row = rowOf("Amsterdam"); row && row->editPill()) {
    QTest::mouseClick(row->editPill(), Qt::LeftButton);
    restAfterReveal(window);
    tour.shoot("edit-tunnels-purchased", window);
    if (row->editPill()) QTest::mouseClick(row->editPill(), Qt::LeftButton);
    settle(window);
  } else {
    tour.missed("the row of Amsterdam and its edit pill");
  }
  if (PolicyRow* row = shown<PolicyRow>(window, std::function<bool(PolicyRow*)>([](PolicyRow* r) { return r->codePill() && r->codePill()->isVisible(); }))) {
    QTest::mouseClick(row->codePill(), Qt::LeftButton);
    // The code comes once the account's key is read.
    if (!spinUntil([&] { return row->codeSquare() && row->codeSquare()->isVisible(); }, 10'000))
      tour.missed("the code of a row");
    restAfterReveal(window);
    tour.shoot("edit-tunnels-code", window);
    QTest::mouseClick(row->codePill(), Qt::LeftButton);
    settle(window);
  } else {
    tour.missed("a row with a code pill");
  }
  model.closeBubbles();
  settle(window);

  app.delegate().doors().setImporting(true);
  if (spinUntil([&] { return pane->importSheet() && pane->importSheet()->isVisible(); }, 5000)) {
    QDialog* sheet = pane->importSheet();
    tour.shoot("add-tunnel", window);
    if (QWidget* make = sheet->findChild<QWidget*>("makeCard")) {
      QTest::mouseClick(make, Qt::LeftButton, {}, QPoint(make->width() / 2, make->height() / 2));
      restAfterReveal(window);
      tour.shoot("add-tunnel-draft", window);
      if (QWidget* close = sheet->findChild<QWidget*>("draftClose"); close && close->isVisible())
        QTest::mouseClick(close, Qt::LeftButton);
      settle(window);
    } else {
      tour.missed("the add-tunnel sheet's new-tunnel card");
    }
    if (QWidget* paste = sheet->findChild<QWidget*>("pasteCard")) {
      if (const std::optional<QString> link = importLink(app.delegate().keys(), demoImport)) {
        PlatformPasteboard::copy(*link);
        QTest::mouseClick(paste, Qt::LeftButton, {}, QPoint(paste->width() / 2, paste->height() / 2));
        tour.shoot("add-tunnel-read", window);
      } else {
        tour.missed("an import link sealed for the app's account (was its key read?)");
      }
      if (QWidget* close = sheet->findChild<QWidget*>("readClose"); close && close->isVisible())
        QTest::mouseClick(close, Qt::LeftButton);
      settle(window);
      PlatformPasteboard::copy(QStringLiteral("no tunnel here"));
      QTest::mouseClick(paste, Qt::LeftButton, {}, QPoint(paste->width() / 2, paste->height() / 2));
      tour.shoot("add-tunnel-failure", window);
    } else {
      tour.missed("the add-tunnel sheet's paste card");
    }
    app.delegate().doors().setImporting(false);
    spinUntil([&] { return !pane->importSheet(); }, 5000);
  } else {
    tour.missed("the add-tunnel sheet");
  }

  app.delegate().doors().setShowingCode(true);
  if (spinUntil([&] { return pane->codeSheet() && pane->codeSheet()->isVisible(); }, 5000)) {
    // Opened on more than it shows, the sheet's indicator shows a moment.
    restIndicators(window);
    tour.shoot("code-sheet", window);
    app.delegate().doors().setShowingCode(false);
    spinUntil([&] { return !pane->codeSheet(); }, 5000);
  } else {
    tour.missed("the code sheet");
  }

}

// The event loop's timeline with a wall clock the tour may move ahead, so
// the app's wall-clock spans pass without being waited out in real time.
class AheadTimeline final : public seams::Timeline {
 public:
  double now() const override { return Motion::eventLoop().now(); }
  seams::Instant wall() const override { return Motion::eventLoop().wall() + ahead; }
  std::unique_ptr<seams::Ticket> after(double seconds, seams::Job fire) override {
    return Motion::eventLoop().after(seconds, std::move(fire));
  }
  void later(seams::Seconds delay, seams::Job job) override { Motion::eventLoop().later(delay, std::move(job)); }
  seams::Instant::duration ahead{};
};
AheadTimeline appTime;

// The trouble notice waits for twenty seconds of trouble on the app's own
// clock, so it is shot once up, in both schemes: once the streak has begun,
// the clock moves on past those seconds and the next poll shows it.
void screensOfTrouble(Tour& tour, BramblecotApp& app, harness::HarnessProcess& daemon) {
  MainWindow* window = app.window();
  auto* pane = window->findChild<TunnelsPaneView*>();
  if (!pane) return tour.missed("the tunnels pane");
  tour.wear("light", ThemeChoice::light);
  daemon.control("fault garbage 100000");
  if (spinUntil([&] { return app.delegate().daemon().faltering().has_value(); }, 20'000))
    appTime.ahead += std::chrono::duration_cast<seams::Instant::duration>(seams::Seconds(DaemonFace::troubleSettles));
  if (spinUntil([&] { return pane->notice() && pane->notice()->isVisible(); }, 60'000)) {
    tour.shoot("trouble-notice", window);
    tour.wear("dark", ThemeChoice::dark);
    tour.shoot("trouble-notice", window);
  } else {
    tour.missed("the trouble notice");
  }
  daemon.control("clear_faults");
  spinUntil([&] { return !pane->notice() || !pane->notice()->isVisible(); });
}

// Two tunnels renamed with titles longer than a card's line, one of words
// and one a single word, on the pane and in the "Edit tunnels" panel; their
// names are given back afterwards.
void screensOfLongTitles(Tour& tour, BramblecotApp& app, harness::HarnessProcess& daemon) {
  MainWindow* window = app.window();
  auto* pane = window->findChild<TunnelsPaneView*>();
  if (!pane) return tour.missed("the tunnels pane");
  const std::pair<const char*, const char*> titles[] = {
      {"wg3", "The long way round to the cottage by the sea, past the harbour wall"},
      {"wg5", "Außenstellenverbindungsgeschwindigkeitsmessungsstudio"}};
  const auto label = [&](const char* name, std::optional<std::string> title) {
    const nlohmann::json given = title ? nlohmann::json(*title) : nlohmann::json();
    daemon.request(nlohmann::json{{"command", "set_label"}, {"tunnel", name}, {"label", given}}.dump());
  };
  for (const auto& [name, title] : titles) label(name, title);
  const auto shows = [&] {
    for (TunnelCard* card : window->findChildren<TunnelCard*>())
      if (card->isVisible() && card->values().title == titles[0].second) return true;
    return false;
  };
  if (spinUntil(shows, 10'000)) {
    tour.inBoth([&] {
      tour.shoot("pane-long-titles", window, true);
      pane->model().setShowingPolicy(true);
      tour.shoot("edit-tunnels-long-titles", window);
      pane->model().closeBubbles();
      settle(window);
    });
  } else {
    tour.missed("the long titles on the cards");
  }
  for (const auto& each : titles) label(each.first, std::nullopt);
}

void screensOfSettings(Tour& tour, BramblecotApp& app) {
  const auto settings = [&]() -> QWidget* {
    app.delegate().showSettingsWindow();
    QWidget* found = nullptr;
    spinUntil([&] {
      for (QWidget* each : QApplication::topLevelWidgets())
        if (each->objectName() == "settings" && each->isVisible()) found = each;
      return found != nullptr;
    });
    return found;
  };
  const auto shoot = [&](const char* name) {
    if (QWidget* window = settings()) {
      tour.shoot(name, window);
      window->close();
    } else {
      tour.missed("the Settings window");
    }
  };
  tour.inBoth([&] { shoot("settings-one-account"); });
  keep(app.delegate(), 11);
  keep(app.delegate(), 71);
  if (!spinUntil([&] { return app.delegate().keys().accounts().size() >= 3; })) tour.missed("three accounts kept");
  tour.inBoth([&] { shoot("settings-three-accounts"); });
  tour.inBoth([&] {
    QWidget* window = settings();
    auto* pane = window ? window->findChild<SettingsPane*>() : nullptr;
    if (!pane) return tour.missed("the Settings pane");
    if (pane->codeTile()) {
      QTest::mouseClick(pane->codeTile(), Qt::LeftButton);
      if (spinUntil([&] { return pane->code() && pane->code()->isVisible(); }, 5000))
        tour.shoot("settings-account-code", window);
      else
        tour.missed("Settings' account code");
      if (pane->backButton() && pane->backButton()->isVisible()) QTest::mouseClick(pane->backButton(), Qt::LeftButton);
      settle(window);
    } else {
      tour.missed("Settings' account-code tile");
    }
    if (const std::vector<CTA*> removes = pane->removeButtons(); !removes.empty()) {
      QTest::mouseClick(removes.front(), Qt::LeftButton);
      if (spinUntil([&] { return pane->alert() && pane->alert()->isVisible(); }, 5000)) {
        tour.shoot("settings-removal-alert", window);
        pane->alert()->reject();
      } else {
        tour.missed("the removal alert");
      }
      settle(window);
    } else {
      tour.missed("Settings' Remove buttons");
    }
    window->close();
  });
}

void firstOpenPages(Tour& tour, MainWindow* window, FirstOpen* first);

void screensOfFirstOpen(Tour& tour, BramblecotApp& app) {
  MainWindow* window = app.window();
  Keys& keys = app.delegate().keys();
  for (const std::string& id : std::vector<std::string>(keys.accounts())) {
    bool done = false;
    keys.forgetAccount(id, [&] { done = true; });
    spinUntil([&] { return done; });
  }
  if (!spinUntil([&] { return window->root().page() == Root::Page::firstOpen; }))
    return tour.missed("the first-open page");
  auto* first = window->findChild<FirstOpen*>();
  if (!first) return tour.missed("the first-open page's widget");
  tour.inBoth([&] { firstOpenPages(tour, window, first); });
}

void firstOpenPages(Tour& tour, MainWindow* window, FirstOpen* first) {
  tour.shoot("first-open", window, true);
  // Longer than the window leaves the plate, the passphrase page shows its
  // indicator a moment as it opens: waited out, as a user would.
  QTest::mouseClick(first->needTile(), Qt::LeftButton);
  restIndicators(window);
  tour.shoot("first-open-passphrase", window, true);
  PassphraseBody* body = first->screen();
  if (body && body->create() && body->create()->isVisible()) {
    QTest::mouseClick(body->create(), Qt::LeftButton);
    restIndicators(window);
    tour.shoot("passphrase-new-words", window, true);
  }
  if (first->backButton() && first->backButton()->isVisible()) QTest::mouseClick(first->backButton(), Qt::LeftButton);
  settle(window);
  QTest::mouseClick(first->haveTile(), Qt::LeftButton);
  restIndicators(window);
  tour.shoot("passphrase-entering", window, true);
  if (body && body->add()) {
    // Twelve words of the list whose checksum fails: the failure line under
    // the boxes, on a page longer than the window.
    for (int i = 0; i < 12; ++i) body->flow().grid().type(i, "abandon");
    settle(window);
    QTest::mouseClick(body->add(), Qt::LeftButton, {}, body->add()->rect().center());
    if (body->flow().failure()) {
      restIndicators(window);
      tour.shoot("passphrase-entering-failure", window, true);
    }
    else
      tour.missed("the failure line of twelve words that are no passphrase");
    QTest::mouseClick(body->clear(), Qt::LeftButton, {}, body->clear()->rect().center());
    settle(window);
  }
  if (first->backButton() && first->backButton()->isVisible()) QTest::mouseClick(first->backButton(), Qt::LeftButton);
  settle(window);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  bool checking = false;
  int scale = 1;
  QString dir;
  bool understood = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string next = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--check") checking = true;
    else if (arg == "--scale" && (next == "1" || next == "2")) scale = std::stoi(argv[++i]);
    else if (arg.starts_with("-")) understood = false;
    else dir = QString::fromLocal8Bit(argv[i]);
  }
  if (!understood || dir.isEmpty()) {
    std::fprintf(stderr, "usage: bramblecot-screens [--check] [--scale 1|2] DIR\n");
    return 2;
  }
  QDir().mkpath(dir);
  // A screen as the desktop's: 1280x900, nothing of it taken.
  QTemporaryDir scratch;
  const QString screen = scratch.filePath("screen.json");
  {
    QFile file(screen);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    // The screen's size in points, as the windows measure it; at a scale
    // of 2 each point is two pixels of the pictures. (Given in pixels, the
    // screen would be twice as tall for the windows, and fit what a
    // 900-point screen does not.)
    file.write(QStringLiteral(R"({"screens":[{"name":"screen","x":0,"y":0,"width":1280,"height":900,"logicalDpi":96,)"
                              R"("logicalBaseDpi":96,"dpr":%1}]})")
                   .arg(scale)
                   .toUtf8());
  }
  ::setenv("QT_QPA_PLATFORM", qPrintable("offscreen:configfile=" + screen), 1);
  ::setenv("XDG_CONFIG_HOME", qPrintable(scratch.filePath("config")), 1);

  // The system bus is the tour's own, where the stand-in polkit answers for
  // the app's action as the user who is there would: the account's key is
  // read, the codes drawn. Both are stopped by their pids as the tour ends.
  harness::PrivateBus system;
  const harness::StartedChild polkit = harness::startUntilFirstLine(
      {BRAMBLECOT_POLKIT_PROGRAM, "--mode", "grant", "--action", "io.quillfern.bramblecot.menubar.read-key", "--log",
       (system.folder() / "polkit.log").string()},
      10'000, "bramblecot-polkit", {"DBUS_SESSION_BUS_ADDRESS=" + system.address()});
  struct Stopping {
    pid_t pid;
    ~Stopping() { harness::stopChild(pid, 5000); }
  } stopping{polkit.pid};
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().c_str(), 1);

  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  ::setenv("BRAMBLECOT_SOCKET", daemon.socketPath().c_str(), 1);
  QApplication application(argc, argv);
  BramblecotApp::identify();
  // The same pipes on every run, so a run's pictures and findings are
  // those of the last one, whatever a window's edge happens to meet.
  static QRandomGenerator pipes(75);
  PipeSeed::shared().drawWith([] { return pipes.generate(); });
  Tour tour(dir, checking, scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale));
  {
    BramblecotApp app([] { return std::make_unique<SecretServiceStore>(); }, {}, nullptr, BRAMBLECOT_HARNESS_PROGRAM,
                      &appTime);
    app.launch();
    app.delegate().raise();
    if (!spinUntil([&] { return app.window() && app.window()->root().page() == Root::Page::tunnels; })) {
      tour.missed("the tunnels pane (is an account kept in the keyring of this session bus?)");
      return tour.finish();
    }
    tour.inBoth([&] { screensOfThePane(tour, app); });
    screensOfLongTitles(tour, app, daemon);
    screensOfTrouble(tour, app, daemon);
    screensOfSettings(tour, app);
    screensOfFirstOpen(tour, app);
    daemon.stop();
    if (spinUntil([&] { return app.window()->root().page() == Root::Page::services; })) {
      tour.inBoth([&] { tour.shoot("services-gate", app.window(), true); });
    } else {
      tour.missed("the services gate");
    }
  }
  return tour.finish();
}
