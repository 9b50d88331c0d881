// The add-tunnel panel in the gallery: the choices, a refused paste, the
// unlocking box, the camera with its rows (with and without the panel's
// own Cancel/Done), a link opening, read and failed, a file read, a new
// tunnel being made and drafted, and a draft refused. Each stands in the
// sheet the tunnels pane shows it in, in a window just large enough for
// it, so the page is the app's sheet at its own height. The store answers
// from memory, when the page says.

#include "config/gallery_pages.hpp"
#include "config/import_body.hpp"
#include "passphrase/lens.hpp"
#include "seal/seal.hpp"
#include "visual/window_sheet.hpp"


#include <deque>

namespace {

// The single account the store holds; every link below is sealed to it, so unheld() finds it and
// the model asks for its key.
constexpr const char* account = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// 32 bytes each of 7: used to seal the links here and handed back by giveKey, so the model's
// open() gets the text back.
const std::vector<std::uint8_t> heldKey(32, 7);

// A config whose Id and Name comment lines vary by page, so each scanned row or file reads as its
// own tunnel with its own name.
std::string configText(const std::string& id, const std::string& name) {
  return "[Interface]\n# Id = " + id + "\n# Name = " + name +
         "\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\nAddress = 10.0.0.2/32\n\n[Peer]\n"
         "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nAllowedIPs = 10.0.0.0/24\n";
}

// Seals the text to the account with heldKey and writes it as an import link, the form
// ImportLink::read and scanned take.
std::string sealedLink(const std::string& text) {
  return ImportLink{account, *Seal::seal(*Seal::key(heldKey), account, text)}.text();
}

// A store that keeps every request until the page answers it.
class StillKeeper final : public TunnelKeeper {
 public:
  // Holding one account makes openScanner ask for a key, going through unlocking rather than
  // straight to the camera.
  std::vector<std::string> held{account};
  std::optional<ImportLink> link;
  std::optional<TunnelConfig> file;
  // Each queue keeps pending callbacks in arrival order; the page answers the oldest first.
  std::deque<std::function<void(std::optional<SecretText>)>> keys;
  std::deque<std::function<void(std::optional<std::string>)>> keeps;
  std::deque<std::function<void(std::optional<Material>)>> materials;

  const std::vector<std::string>& accounts() const override { return held; }
  // The panel stays unlocking or opening until giveKey answers this request.
  void accountKey(std::string, std::string, std::function<void(std::optional<SecretText>)> done) override {
    keys.push_back(std::move(done));
  }
  const std::optional<ImportLink>& offered() const override { return link; }
  void setOffered(std::optional<ImportLink> value) override { link = std::move(value); }
  const std::optional<TunnelConfig>& offeredConfig() const override { return file; }
  void setOfferedConfig(std::optional<TunnelConfig> value) override { file = std::move(value); }
  // The config and far text are dropped; only the answer is queued, for answerKeep.
  void keep(TunnelConfig, std::optional<std::string>, std::function<void(std::optional<std::string>)> done) override {
    keeps.push_back(std::move(done));
  }
  void material(std::function<void(std::optional<Material>)> done) override { materials.push_back(std::move(done)); }
  // The name Template::both puts into drafted texts, and the name the refusals below speak of.
  std::string offeredName() const override { return "wg3"; }
  // Returns an empty watch, so offers set directly on the store notify no one; pages that set an
  // offer call appear() themselves.
  Observers<>::Watch watch(std::function<void()>) override { return {}; }

  // Answers the oldest key request; give false answers none, which the model reports as the device
  // refusing the key. A request must be waiting.
  void giveKey(bool give = true) {
    auto done = std::move(keys.front());
    keys.pop_front();
    std::optional<SecretText> key;
    if (give) {
      key.emplace(heldKey.size());
      key->text().assign(heldKey.begin(), heldKey.end());
    }
    done(std::move(key));
  }
  // Answers the oldest keep with the refusal, or with none to accept it.
  void answerKeep(std::optional<std::string> refusal = std::nullopt) {
    auto done = std::move(keeps.front());
    keeps.pop_front();
    done(std::move(refusal));
  }
  // The queued callbacks hold the model through shared_from_this, so clearing them releases those
  // owners.
  void drop() {
    keys.clear();
    keeps.clear();
    materials.clear();
  }
};

// The panel in its sheet over its still store; the sheet and the panel go
// first, then the tasks it left waiting.
class Page : public QWidget {
 public:
  Page(ColorScheme scheme, bool cancels, std::optional<std::string> board,
       const std::function<void(StillKeeper&, ImportModel&, ImportBody&)>& act) {
    // The pasteboard answers at once with the page's board (none: an empty pasteboard), and the
    // sparkle seed and minted id are fixed, so every build draws the same.
    model = ImportModel::make({store,
                               "this Mac",
                               {},
                               {},
                               cancels,
                               timeline,
                               [board](auto take) { take(board); },
                               [] { return 0x5eed1e55u; },
                               [] { return std::optional<std::string>("Q8WZ3KCF0D5M2TRV7XNB6HJ4PA"); }});
    body = new ImportBody(model, nullptr, nullptr, timeline);
    body->setScheme(scheme);
    sheet = new WindowSheet(this, body, ImportBody::sheetWidth, ImportBody::sheetPadding);
    // Runs the page's steps after the scheme is set and before showing, so the sheet opens already
    // in the state they reach.
    if (act) act(store, *model, *body);
    sheet->show();
  }
  ~Page() override {
    // Members would otherwise be destroyed as sheet, body, model, timeline, store; dropping the
    // queued tasks here lets the model die while the timeline and store it refers to still exist.
    delete sheet;
    model.reset();
    store.drop();
  }
  // Room for the sheet and for its shadow to fade below it.
  QSize sizeHint() const override {
    return sheet->wanted() + QSize(0, int(SheetPlace::shadowRadius + SheetPlace::shadowY));
  }

 private:
  StillKeeper store;
  Motion::SteppedTimeline timeline;
  std::shared_ptr<ImportModel> model;
  ImportBody* body;
  WindowSheet* sheet;
};

using Act = std::function<void(StillKeeper&, ImportModel&, ImportBody&)>;

GalleryPage page(const char* name, Act act, bool cancels = true, std::optional<std::string> board = std::nullopt) {
  // Each build makes a fresh Page in the asked scheme, replaying act on its own store and model.
  return {name, QSize(), {}, [act, cancels, board](ColorScheme s) -> std::unique_ptr<QWidget> {
            return std::make_unique<Page>(s, cancels, board, act);
          }};
}

// Key material that makeTunnel's request is answered with, passed through Template::both into the
// draft's two halves.
Material material() {
  return Material("yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=", "HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw=",
                  "cFZbTwFjHJFDo/qZzKZLX3ZVhSO0hs1c5eHhbIy0XHg=", "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=",
                  "10.9.0.1/32", "10.9.0.2/32", 51820, "FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE=");
}

// Five plain configs are kept, Cabin refused, then a sealed link whose key is refused. Walking
// back, shownRows keeps the "A code" failure, Harbour and Office (budget 2), and Cabin's refusal,
// skipping Studio and Home, so the list reads Cabin, Office, Harbour, "A code" with "2 more
// tunnels kept".
void scannedRows(StillKeeper& store, ImportModel& model) {
  model.openScanner();
  // The first key answer ends the unlocking so the camera shows.
  store.giveKey();
  const struct {
    const char* id;
    const char* name;
    std::optional<std::string> refusal;
  } codes[] = {{"ID1", "Home", {}},
               {"ID2", "Studio", {}},
               {"ID3", "Cabin", "wg3 is already in use"},
               {"ID4", "Office", {}},
               {"ID5", "Harbour", {}}};
  for (const auto& code : codes) {
    // Plain texts go through scannedConfig; each keep is answered before the next read, so rows
    // arrive in order.
    model.read(configText(code.id, code.name));
    store.answerKeep(code.refusal);
  }
  // Opening this link queues a second key request, which the refusal below ends as a failure row.
  model.scanned(*ImportLink::read(sealedLink(configText("ID6", "Lab")), ImportLink::scheme));
  store.giveKey(false);
}

}  // namespace

void registerImportGallery(std::vector<GalleryPage>& pages) {
  pages.push_back(page("import-choices", {}));
  // A board that is text but not a tunnel link makes pasted() show "That is not a tunnel link" for
  // refusalStays seconds.
  pages.push_back(page(
      "import-paste-refused", [](StillKeeper&, ImportModel& m, ImportBody&) { m.takePasted(); }, true,
      "https://example.com/not-a-link"));
  // The key request is never answered, so the panel stays on Showing::unlocking.
  pages.push_back(page("import-unlocking", [](StillKeeper&, ImportModel& m, ImportBody&) { m.openScanner(); }));
  pages.push_back(page("import-camera", [](StillKeeper& s, ImportModel& m, ImportBody&) {
    m.openScanner();
    s.giveKey();
  }));
  pages.push_back(page("import-camera-rows", [](StillKeeper& s, ImportModel& m, ImportBody& b) {
    scannedRows(s, m);
    b.lens()->saw({QStringLiteral("https://example.com")});
  }));
  pages.push_back(page(
      "import-camera-rows-done", [](StillKeeper& s, ImportModel& m, ImportBody&) { scannedRows(s, m); }, false));
  // A refused key closes the scanner and leaves the choices with the failure.
  pages.push_back(page("import-key-refused", [](StillKeeper& s, ImportModel& m, ImportBody&) {
    m.openScanner();
    s.giveKey(false);
  }));
  pages.push_back(page(
      "import-link-opening", [](StillKeeper&, ImportModel& m, ImportBody&) { m.takePasted(); }, true,
      sealedLink(configText("Q8WZ3KCF0D5M2TRV7XNB6HJ4PA", "Office"))));
  pages.push_back(page(
      "import-link-read",
      [](StillKeeper& s, ImportModel& m, ImportBody&) {
        m.takePasted();
        s.giveKey();
      },
      true, sealedLink(configText("Q8WZ3KCF0D5M2TRV7XNB6HJ4PA", "Office"))));
  pages.push_back(page(
      "import-link-older",
      [](StillKeeper& s, ImportModel& m, ImportBody&) {
        m.takePasted();
        s.giveKey();
      },
      true,
      sealedLink("[Interface]\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n[Peer]\n"
                 "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n")));
  pages.push_back(page("import-file-read", [](StillKeeper& s, ImportModel& m, ImportBody&) {
    // Set straight on the store, since its watch never tells; appear() then takes the file, giving
    // Showing::fileInHand.
    s.file = *TunnelConfig::read(configText("F2K9M3N4P5Q6R7S8T9V0W1X2Y3", "Home router"));
    m.appear();
  }));
  pages.push_back(page("import-file-refused", [](StillKeeper& s, ImportModel& m, ImportBody&) {
    s.file = *TunnelConfig::read(configText("F2K9M3N4P5Q6R7S8T9V0W1X2Y3", "Home router"));
    m.appear();
    m.save();
    // save() waits on the keep; the refusal shows as "Not added: wg3 is already in use".
    s.answerKeep("wg3 is already in use");
  }));
  // The material request is left waiting, so isMaking holds.
  pages.push_back(page("import-making", [](StillKeeper&, ImportModel& m, ImportBody&) { m.makeTunnel(); }));
  pages.push_back(page("import-make-failed", [](StillKeeper& s, ImportModel& m, ImportBody&) {
    m.makeTunnel();
    auto done = std::move(s.materials.front());
    s.materials.pop_front();
    // No material: making stops with the "could not make a keypair" failure.
    done(std::nullopt);
  }));
  // Answers material with a keypair, so the draft is made with the fixed minted id and shows its
  // local side.
  const auto drafted = [](StillKeeper& s, ImportModel& m) {
    m.makeTunnel();
    auto done = std::move(s.materials.front());
    s.materials.pop_front();
    done(material());
  };
  pages.push_back(
      page("import-draft-local", [drafted](StillKeeper& s, ImportModel& m, ImportBody&) { drafted(s, m); }));
  pages.push_back(page("import-draft-remote-refused", [drafted](StillKeeper& s, ImportModel& m, ImportBody&) {
    drafted(s, m);
    m.pickSide(ImportModel::Side::remote);
    m.saveDraft();
    // The keep refusal shows verbatim on the draft card while the remote side is on show.
    s.answerKeep("The daemon is not answering.");
  }));
}
