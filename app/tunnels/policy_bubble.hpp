#pragma once
// The bubble the "Edit tunnels" panel grows in: from the top trailing
// corner, its resting disc centred on the pencil and never shown (the
// pencil is the way in, and clicks pass through to it), the theme cycle
// pinned beside the open panel. The panel is made when the bubble opens and
// dropped once it has closed, so each opening starts afresh.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "tunnels/policy_panel.hpp"
#include "tunnels/tunnels_pane.hpp"
#include "visual/bubble_view.hpp"

class Defaults;
class PolicyEntries;
class ThemeCycleButton;
class TunnelsPane;

class PolicyBubble : public QWidget {
  Q_OBJECT
 public:
  // `defaults` holds the theme the pinned cycle steps; it must outlive the bubble.
  explicit PolicyBubble(Defaults& defaults, QWidget* parent = nullptr,
                        Motion::Timeline& timeline = Motion::eventLoop());

  // Opens and closes with the pane's flag and clears it when the user
  // closes the bubble; refresh() hands on the pane's values (after every
  // status and every write). Both must outlive the bubble.
  void follow(TunnelsPane& pane, PolicyEntries& entries);
  void refresh();

  // The pane's entries, order and edited tunnel; handed to the open panel.
  void setValues(PolicyPanel::Values values);
  void setOpen(bool open);
  // The pencil's centre in this widget's space.
  void setPencil(QPointF centre, double reach = Bubbling::reach);
  void setScheme(ColorScheme scheme);

  bool isOpen() const { return open; }
  PolicyPanel* panel() const { return surface; }
  BubbleView* bubble() const { return view; }

 signals:
  // The user closed the bubble.
  void openChanged(bool open);

 protected:
  void resizeEvent(QResizeEvent*) override;
  // While the panel is open the keys stay in the bubble, as in a sheet: Tab
  // goes from its own controls (the theme cycle, the close button) into
  // the list and from the list's end back to them, never to the pane under
  // it.
  bool focusNextPrevChild(bool next) override;

 private:
  void place();
  Motion::Timeline& timeline;
  BubbleView* view;
  ThemeCycleButton* cycle;
  QPointer<PolicyPanel> surface;
  // Kept only while no panel holds them.
  PolicyPanel::Values kept;
  ColorScheme scheme = ColorScheme::light;
  QPointF pencil;
  double reach = Bubbling::reach;
  bool open = false;
  std::unique_ptr<Motion::Ticket> dropping;
  TunnelsPane* pane = nullptr;
  PolicyEntries* entries = nullptr;
  // What the open panel was last handed: the entries' generation, the
  // tunnel being edited and the manual order.
  struct Handed {
    std::uint64_t generation;
    std::optional<std::string> editing;
    std::optional<std::vector<std::string>> order;
    bool operator==(const Handed&) const = default;
  };
  std::optional<Handed> handed;
  // Brings the entries up to date first.
  Handed handing() const;
  // What the pane hands the panel, once handing() has run: its entries in
  // its order, the tunnel being edited, its manual order and its storing of
  // a new one.
  PolicyPanel::Values values() const;
  TunnelsPane::Changed::Watch paneWatch;
};
