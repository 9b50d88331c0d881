/*
 * Registers gallery pages that draw the tunnel policy panel, the policy bubble, single rows, pills
 * and exception rows from hand-built PolicyEntry values, with no daemon behind them. office()
 * builds one fully stocked own-tunnel entry, three() derives a three-tunnel list from it, and
 * rows(), row(), coded() and panel() put entries into widgets. Each page's maker takes a
 * ColorScheme and returns the widget to draw. Most widgets share stillTime(); the dragging and
 * bubble pages own their timelines and step them so that a frame in mid-motion is drawn.
 */
#include "tunnels/policy_gallery_pages.hpp"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "tunnels/add_exception_button.hpp"
#include "tunnels/pills.hpp"
#include "tunnels/policy_bubble.hpp"
#include "tunnels/policy_entries.hpp"
#include "tunnels/policy_panel.hpp"
#include "tunnels/policy_row.hpp"
#include "defaults/defaults.hpp"
#include "visual/card_view.hpp"
#include "visual/symbol_names.hpp"

// A function-local static, built on first use and shared by every page's widgets; no page here
// steps it, unlike the private timelines of the dragging and bubble pages.
Motion::SteppedTimeline& stillTime() {
  static Motion::SteppedTimeline timeline;
  return timeline;
}

namespace {

// The label differs from the interface, so the row counts this tunnel as named; its auto-on is
// set, so the auto switch and the edit control both show.
PolicyEntry office() {
  PolicyEntry entry{
      .id = "wg0", .label = "Office", .note = "10.10.0.0/16, 10.20.0.0/16", .interface = "wg0", .autoOn = true};
  entry.except = {{"Lumen Cafe", "Lumen Cafe", Symbols::wifi},
                  {"a4:2b:b0:11:22:33", "a4:2b:b0:11:22:33", Symbols::cableConnector}};
  // Matches the Wi-Fi exception's words, so that exception shows as in force.
  entry.here = "Lumen Cafe";
  // Calls done at once with a fixed link, so a row that asks for the code has it before the
  // request returns.
  entry.code = [](std::function<void(std::optional<std::string>)> done) {
    done(std::string(
        "bramblecot://import/7Q3ZKX0V9M2R8T4W6Y1A5C0E/2F8H4J6K0M2N4P6Q8R0S2T4V6W8X0Y2Z4A6B8C0D2E4F6G8H0J2K4M"));
  };
  entry.codeSays = PolicyEntries::codeSays;
  entry.noCode = PolicyEntries::noCode;
  entry.editSays = "Edit config";
  // A bare maker converts to a KeptView without update, so the row builds the button afresh from
  // each entry.
  entry.adding = [] {
    return new AddExceptionButton(
        AddException{Proto::TunnelPolicy(true, {}), Proto::Place(std::string("Home"), std::nullopt), {}, {}}, nullptr,
        stillTime());
  };
  // Ignores close and the row's name and shows a fixed note in a centred label at least 120 px
  // tall, so the open editor takes real height.
  entry.editor = [](std::function<void()>, RowName) -> QWidget* {
    auto* card = new QLabel(QStringLiteral("The tunnel's config editor opens here."));
    card->setFont(Theme::cardNote());
    card->setMinimumHeight(120);
    card->setAlignment(Qt::AlignCenter);
    return card;
  };
  return entry;
}

// Rows, each on a card, down a page.
std::unique_ptr<QWidget> rows(ColorScheme scheme, const std::vector<std::function<PolicyRow*(QWidget*)>>& makers) {
  // The unique_ptr owns the page; the layout and the cards are the page's Qt children, and each
  // row is its card's child.
  auto page = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(page.get());
  layout->setContentsMargins(20, 16, 20, 16);
  layout->setSpacing(14);
  for (const auto& make : makers) {
    auto* card = new CardView(page.get(), stillTime());
    card->setScheme(scheme);
    // Readies the card before the maker builds the row into it.
    PolicyRow::readyCard(*card);
    PolicyRow* row = make(card);
    row->setScheme(scheme);
    card->contentLayout()->addWidget(row);
    layout->addWidget(card);
  }
  // Pushes the cards to the top instead of spreading them over the page's height.
  layout->addStretch(1);
  return page;
}

PolicyRow* row(QWidget* parent, PolicyEntry entry, bool startsEditing = false) {
  // startsEditing true makes the row open with its editor showing.
  return new PolicyRow(std::move(entry), startsEditing, nullptr, parent, stillTime());
}

PolicyRow* coded(QWidget* parent, PolicyEntry entry) {
  PolicyRow* made = row(parent, std::move(entry));
  // Asks for the code right after construction, so the page draws whatever the entry's code action
  // answers: with office() the link comes back synchronously.
  made->model().codeAct();
  return made;
}

// Returned in the order wg9, wg0, wg4, the same order panelValues() gives. The manual tunnel and
// Amsterdam both drop office()'s exceptions, and only the manual one has auto-on turned off.
std::vector<PolicyEntry> three() {
  PolicyEntry manual = office();
  manual.id = manual.label = "wg4";
  manual.note = "10.200.1.1/32";
  manual.autoOn = false;
  manual.except.clear();
  PolicyEntry amsterdam = office();
  amsterdam.id = "wg9";
  amsterdam.label = "Amsterdam";
  amsterdam.flag = "\U0001F1F3\U0001F1F1";
  amsterdam.note = "21 days left";
  amsterdam.except.clear();
  return {amsterdam, office(), manual};
}

PolicyPanel::Values panelValues(std::vector<PolicyEntry> entries, std::optional<std::string> editing = {}) {
  // The order always names the three ids, whatever entries are passed; dropping a row calls
  // reordered, which does nothing, so the drawn order never changes.
  return {.entries = std::move(entries),
          .editing = std::move(editing),
          .order = std::vector<std::string>{"wg9", "wg0", "wg4"},
          .reordered = [](PolicyPanel::Order) {}};
}

std::unique_ptr<QWidget> panel(ColorScheme scheme, PolicyPanel::Values values) {
  auto made = std::make_unique<PolicyPanel>(std::move(values), nullptr, stillTime());
  made->setScheme(scheme);
  return made;
}

// A panel already showing, with the grip of `held` dragged `dy` down and
// the rows it passed stepped aside, the held card fully lifted.
std::unique_ptr<QWidget> dragged(ColorScheme scheme, QSize size, const std::string& held, double dy) {
  static Motion::SteppedTimeline dragging;
  auto made = std::make_unique<PolicyPanel>(panelValues(three()), nullptr, dragging);
  made->setScheme(scheme);
  made->setAttribute(Qt::WA_DontShowOnScreen);
  made->resize(size);
  made->show();
  QApplication::processEvents();
  Grip* grip = made->grip(held);
  const QPointF local = QRectF(grip->rect()).center();
  const QPointF global = grip->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grip, &press);
  // The local point stays put while the global point moves dy down; no release follows, so the
  // drag is still held when the page is drawn.
  QMouseEvent move(QEvent::MouseMove, local, global + QPointF(0, dy), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grip, &move);
  // One step of the panel's own timeline lifts the held card fully and steps aside the rows it
  // passed.
  dragging.advance(1);
  return made;
}

}  // namespace

void registerPolicyGallery(std::vector<GalleryPage>& pages) {
  pages.push_back({"policy-panel", QSize(480, 720), {}, [](ColorScheme scheme) {
                     // The panel opens with wg4's editor showing.
                     return panel(scheme, panelValues(three(), std::string("wg4")));
                   }});
  pages.push_back({"policy-panel-empty", QSize(480, 200), {}, [](ColorScheme scheme) {
                     PolicyPanel::Values values = panelValues({});
                     // With no entries, the fixed order is cleared as well, so it names no tunnel
                     // that is not in the list.
                     values.order.reset();
                     return panel(scheme, std::move(values));
                   }});
  pages.push_back({"policy-bubble-open", QSize(560, 760), {}, [](ColorScheme scheme) {
                     static Motion::SteppedTimeline opening;
                     static MemoryDefaults defaults;
                     auto made = std::make_unique<PolicyBubble>(defaults, nullptr, opening);
                     made->resize(560, 760);
                     made->setScheme(scheme);
                     // Gives the bubble its pencil point before it opens; opening.advance(2) then
                     // steps its private timeline twice.
                     made->setPencil(QPointF(470, 110));
                     made->setValues(panelValues(three()));
                     made->setOpen(true);
                     opening.advance(2);
                     return made;
                   }});
  pages.push_back({"policy-panel-dragging", QSize(480, 560), {}, [](ColorScheme scheme) {
                     // wg9 is first in the order, so a 270 px drag carries it past the rows below.
                     return dragged(scheme, QSize(480, 560), "wg9", 270);
                   }});
  pages.push_back({"policy-rows", QSize(480, 560), {}, [](ColorScheme scheme) {
                     // Unlike three()'s manual tunnel, this one keeps office()'s exceptions, so a
                     // manual row is drawn with its exception list.
                     PolicyEntry manual = office();
                     manual.id = manual.label = "wg4";
                     manual.note = "10.200.1.1/32";
                     manual.autoOn = false;
                     PolicyEntry unread = office();
                     unread.label = "Home NAS";
                     // With autoOn empty, the row counts the policy as unread: no auto switch and
                     // no edit.
                     unread.autoOn.reset();
                     return rows(scheme, {[](QWidget* p) { return row(p, office()); },
                                          [manual](QWidget* p) { return row(p, manual); },
                                          [unread](QWidget* p) { return row(p, unread); }});
                   }});
  pages.push_back({"policy-row-editing", QSize(480, 320), {}, [](ColorScheme scheme) {
                     return rows(scheme, {[](QWidget* p) { return row(p, office(), true); }});
                   }});
  pages.push_back({"policy-row-code", QSize(480, 760), {}, [](ColorScheme scheme) {
                     return rows(scheme, {[](QWidget* p) { return coded(p, office()); }});
                   }});
  pages.push_back({"policy-row-code-waiting-and-none", QSize(480, 520), {}, [](ColorScheme scheme) {
                     PolicyEntry waiting = office();
                     // Never calls done, so the row stays waiting for its code.
                     waiting.code = [](std::function<void(std::optional<std::string>)>) {};
                     PolicyEntry none = office();
                     // Answers with no link, so the row shows the noCode words.
                     none.code = [](std::function<void(std::optional<std::string>)> done) { done(std::nullopt); };
                     return rows(scheme, {[waiting](QWidget* p) { return coded(p, waiting); },
                                          [none](QWidget* p) { return coded(p, none); }});
                   }});
  pages.push_back({"policy-row-ended", QSize(480, 260), {}, [](ColorScheme scheme) {
                     PolicyEntry renewing = office();
                     renewing.id = "wg9";
                     renewing.label = "Amsterdam";
                     renewing.flag = "\U0001F1F3\U0001F1F1";
                     renewing.note = "Term ended";
                     renewing.ended = true;
                     renewing.endedWords = PolicyEntries::endedWords;
                     // A set renew makes the ended words a button; the copy below clears it, so
                     // the same words show as plain text.
                     renewing.renew = [] {};
                     PolicyEntry plain = renewing;
                     plain.renew = {};
                     plain.endedWords = "Term ended";
                     return rows(scheme, {[renewing](QWidget* p) { return row(p, renewing); },
                                          [plain](QWidget* p) { return row(p, plain); }});
                   }});
  pages.push_back(
      {"policy-pills-and-exceptions", QSize(420, 250), {}, [](ColorScheme scheme) {
         auto page = std::make_unique<QWidget>();
         auto* layout = new QVBoxLayout(page.get());
         layout->setContentsMargins(20, 16, 25, 16);
         layout->setSpacing(12);
         auto* line = new QHBoxLayout;
         line->setSpacing(8);
         // The first line holds two pills and the add-exception button, each with a layout stretch
         // of 1.
         for (const PillLabel& label :
              {PillLabel{Symbols::pencil, "Edit", true, true}, PillLabel{Symbols::qrcode, "Code", false, true}}) {
           auto* pill = new ActionPill(label, {}, page.get(), stillTime());
           pill->setScheme(scheme);
           line->addWidget(pill, 1);
         }
         auto* adding = new AddExceptionButton(
             AddException{Proto::TunnelPolicy(true, {}), Proto::Place(std::string("Home"), std::nullopt), {}, {}},
             page.get(), stillTime());
         adding->setScheme(scheme);
         line->addWidget(adding, 1);
         layout->addLayout(line);
         auto* narrow = new QHBoxLayout;
         // A long title in a pill fixed at 150 px shows how the pill copes with text that does not
         // fit.
         auto* squeezed = new ActionPill({Symbols::pencil, "A title far too long for its pill", false, false}, {},
                                         page.get(), stillTime());
         squeezed->setScheme(scheme);
         squeezed->setFixedWidth(150);
         narrow->addWidget(squeezed);
         // A default AddException, with no policy or place, is the case this button draws as
         // disabled.
         auto* disabled = new AddExceptionButton(AddException{}, page.get(), stillTime());
         disabled->setScheme(scheme);
         narrow->addWidget(disabled, 1);
         layout->addLayout(narrow);
         // Only the first exception is drawn as in force, so both states show side by side.
         for (const auto& [place, enforced] : std::vector<std::pair<PolicyPlace, bool>>{
                  {{"Lumen Cafe", "Lumen Cafe", Symbols::wifi}, true},
                  {{"Home", "Home", Symbols::wifi}, false},
                  {{"a4:2b:b0:11:22:33", "a4:2b:b0:11:22:33", Symbols::cableConnector}, false}}) {
           auto* exception = new ExceptionRow(place, enforced, {}, page.get(), stillTime());
           exception->setScheme(scheme);
           layout->addWidget(exception);
         }
         layout->addStretch(1);
         return page;
       }});
}
