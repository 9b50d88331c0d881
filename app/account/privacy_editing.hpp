#pragma once
// The DNS privacy editor of one purchased tunnel, in its "Edit tunnels"
// row: the next-start note, the Private DNS switch, the cost note, the
// filters and the two domain boxes, and the refusal of the last write.
// PrivacyEditor decides; this draws it and forwards input.

#include "account/privacy_editor.hpp"
#include "visual/animation.hpp"
#include "visual/fade.hpp"
#include "visual/theme.hpp"

#include <QLabel>
#include "controls/plain_text_box.hpp"
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class BareButton;
class SwitchToggle;

// A domain box: plain text, one domain a line, its placeholder drawn while
// empty. Tab moves focus on. It tells its editor when it takes or gives up
// the focus, but not when only the window or a popup took it, and when it
// refused a paste or a drop past the editor's bound, or a paste that could
// not be read (then `refused` runs).
class DomainBox : public PlainTextBox {
  Q_OBJECT
 public:
  static constexpr int leastHeight = 64;
  static constexpr int mostHeight = 120;
  static inline const QString placeholder = QStringLiteral("example.test");

  DomainBox(PrivacyEditor::List list, PrivacyEditor& editor, std::function<void()> refused = {},
            QWidget* parent = nullptr);
  // The list's title: the box's accessible name, and in upper case its
  // heading.
  static QString title(PrivacyEditor::List list) {
    return list == PrivacyEditor::List::allow ? QStringLiteral("Always allowed") : QStringLiteral("Never allowed");
  }
  void setScheme(ColorScheme scheme);
  PrivacyEditor::List list() const { return list_; }

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  PrivacyEditor::List list_;
  PrivacyEditor& editor_;
  ColorScheme scheme_ = ColorScheme::light;
};

class PrivacyEditing : public QWidget {
  Q_OBJECT
 public:
  PrivacyEditing(std::vector<PrivacyKind> kinds, PrivacyState held, PrivacyEditor::Write write,
                 std::optional<PrivacyState> runningAs, PrivacyEditor::Hush hush, QWidget* parent = nullptr,
                 Motion::Timeline& timeline = Motion::eventLoop(), std::optional<Motion::Access> access = std::nullopt);
  ~PrivacyEditing() override;

  PrivacyEditor& editor() { return *editor_; }
  // Keeps `following` (the host's subscription to the stored and running
  // states) until the editor goes, dropping it before anything else.
  void hold(std::shared_ptr<void> following) { following_ = std::move(following); }
  void setScheme(ColorScheme scheme);

  // The parts, for the tests and the gallery.
  QWidget* pendingNote() const { return pending_; }
  QWidget* costNote() const { return cost_; }
  const Fade& pendingFade() const { return *pendingFade_; }
  const Fade& costFade() const { return *costFade_; }
  SwitchToggle* privateDnsSwitch() const { return dnsSwitch_; }
  QWidget* filters() const { return filters_; }
  // The filter switches, in the order shown.
  const std::vector<SwitchToggle*>& filterSwitches() const { return kindSwitches_; }
  DomainBox* box(PrivacyEditor::List list) const { return list == PrivacyEditor::List::allow ? allow_ : block_; }
  QLabel* refusal() const { return refusal_; }
  QLabel* unknownKinds() const { return unknown_; }
  // The filters' opacity drawn now: 1 while Private DNS is on, 0.55 off.
  double filtersOpacity() const;

  // The kinds by label, case-insensitive in the user's locale; equal labels
  // keep the given order.
  static std::vector<PrivacyKind> sorted(std::vector<PrivacyKind> kinds);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void follow(std::optional<double> ease);

  std::unique_ptr<PrivacyEditor> editor_;
  PrivacyEditor::Changed::Watch watching_;
  std::shared_ptr<void> following_;
  Motion::Timeline& timeline_;
  Motion::Access access_;
  ColorScheme scheme_ = ColorScheme::light;
  QWidget* pending_ = nullptr;
  QLabel* pendingWords_ = nullptr;
  QWidget* cost_ = nullptr;
  QLabel* costWords_ = nullptr;
  Fade* pendingFade_ = nullptr;
  Fade* costFade_ = nullptr;
  QLabel* dnsTitle_ = nullptr;
  QLabel* dnsNote_ = nullptr;
  SwitchToggle* dnsSwitch_ = nullptr;
  QWidget* filters_ = nullptr;
  Fade* filtersFade_ = nullptr;
  std::vector<QLabel*> headings_;
  std::vector<QLabel*> kindLabels_;
  std::vector<SwitchToggle*> kindSwitches_;
  std::vector<std::string> kindCodes_;
  QLabel* unknown_ = nullptr;
  QLabel* footnote_ = nullptr;
  DomainBox* allow_ = nullptr;
  DomainBox* block_ = nullptr;
  QLabel* refusal_ = nullptr;
  std::vector<BareButton*> dismissers_;
  std::vector<QWidget*> symbols_;
};
