/*
 * Registers four gallery pages, each building the privacy editor on a plate inside a themed
 * ground, 460 wide with a height per page. Each page's write answers with the state's own refusal,
 * so entries that fail its checks show a refusal, and the hush never reports a dismissal, so the
 * cost note shows whenever Private DNS is on.
 */
#include "account/privacy_gallery_pages.hpp"

#include "account/privacy_editing.hpp"
#include "visual/backdrops.hpp"
#include "visual/plate_view.hpp"

#include <QVBoxLayout>

namespace {

// The editor on a card as its Edit tunnels row shows it. `refused` is
// typed into the always-allowed box and committed.
void editorPage(std::vector<GalleryPage>& pages, const QString& name, PrivacyState held,
                std::optional<PrivacyState> runningAs, std::vector<PrivacyKind> kinds, std::string refused,
                int height) {
  // The builder lambda copies its arguments, so it can run once per color scheme and make a fresh
  // widget tree each time.
  pages.push_back({name,
                   QSize(460, height),
                   {},
                   [=](ColorScheme s) -> std::unique_ptr<QWidget> {
                     auto root = std::make_unique<Ground>(nullptr, Motion::eventLoop());
                     root->setScheme(s);
                     auto* layout = new QVBoxLayout(root.get());
                     layout->setContentsMargins(0, 0, 0, 0);
                     auto* plate = new PlateView(root.get());
                     plate->setScheme(s);
                     plate->setItemAlignment(Qt::AlignLeft);
                     layout->addWidget(plate);
                     auto* editing = new PrivacyEditing(
                         kinds, held, [](const PrivacyState& state) { return state.refusal(); }, runningAs,
                         PrivacyEditor::Hush{[] { return false; }, [] {}}, plate);
                     editing->setScheme(s);
                     // The text is typed, focused and then unfocused, which commits it through
                     // change and so runs the write; an entry that fails the refusal check leaves
                     // that refusal shown.
                     if (!refused.empty()) {
                       editing->editor().setText(PrivacyEditor::List::allow, refused);
                       editing->editor().setTyping(PrivacyEditor::List::allow);
                       editing->editor().setTyping(std::nullopt);
                     }
                     plate->contentLayout()->addWidget(editing);
                     plate->contentLayout()->addStretch(1);
                     return root;
                   },
                   false});
}

}  // namespace

void registerPrivacyGallery(std::vector<GalleryPage>& pages) {
  const auto offered = PrivacyKind::offered();
  editorPage(pages, "privacy-fresh", PrivacyState::fresh(), std::nullopt, offered, {}, 900);
  // Stored with two filters while running with none, so the next-start note shows; the underscore
  // in "ne_ws.example" fails the label check and yields a refusal.
  editorPage(pages, "privacy-next-start-refused", PrivacyState{true, {"ads", "tracking"}, {}, {"ads.example"}},
             PrivacyState{true, {}, {}, {}}, offered, "ne_ws.example", 980);
  // Private DNS is off, so the filters draw dimmed and the cost note stays hidden.
  editorPage(pages, "privacy-off", PrivacyState{false, {"ads"}, {"news.example"}, {}}, std::nullopt, offered, {}, 820);
  // An empty kinds list, for the case where no kinds are known.
  editorPage(pages, "privacy-no-kinds", PrivacyState::fresh(), std::nullopt, {}, {}, 600);
}
