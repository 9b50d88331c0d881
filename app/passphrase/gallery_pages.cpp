/*
 * Registers gallery pages for the passphrase screen: a word-box sample and a series of
 * whole-screen samples. Each screen sample gets a fixed phrase, stubbed library calls, a keeper
 * that does nothing and an in-memory pasteboard. It is then driven to one step by a list of flow
 * calls. All samples share one stepped timeline, which moves only when advanced, so every run
 * draws the same.
 */
#include "passphrase/gallery_pages.hpp"

#include "passphrase/lens.hpp"
#include "passphrase/passphrase_body.hpp"
#include "passphrase/word_grid_view.hpp"
#include "visual/memory_board.hpp"

#include <QVBoxLayout>

#include <cstring>

namespace {

// A single function-local static, shared by every sample built here.
Motion::Timeline& stillTimeline() {
  static Motion::SteppedTimeline timeline;
  return timeline;
}

// A grid over words of its own: a list word, one that begins longer ones
// a dead end, a partial word, and empty boxes, one of them focused.
class GridSample : public QWidget {
 public:
  // words is declared before grid, so it exists before the grid can call back into it. Focus is
  // fixed at box 5, the first empty one, and the setters ignore changes so the look never moves.
  explicit GridSample(ColorScheme scheme)
      : grid(12,
             WordGrid::Owner{
                 .words = [this]() -> std::vector<std::string>& { return words; },
                 .focused = [] { return std::optional<int>(5); },
                 .setFocused = [](std::optional<int>) {},
                 .submit = [] {},
                 .changed = [] {},
             },
             stillTimeline()) {
    // Twelve entries, one for each of the grid's 12 boxes.
    words = {"abandon", "zoo", "xq", "act", "aba", "", "", "", "", "", "", ""};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    view = new WordGridView(grid, "RECOVERY PASSPHRASE", this, stillTimeline());
    view->setScheme(scheme);
    column->addWidget(view);
    column->addStretch();
  }

 private:
  std::vector<std::string> words;
  WordGrid grid;
  WordGridView* view;
};

const char* const samplePhrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";

class QuietKeeper final : public AccountKeeper {
 public:
  void keepAccount(std::string, std::span<const std::uint8_t>, std::function<void(KeychainStatus)>) override {}
};

// The screen on a ground of its own, brought to a state by `reach`, with a
// fixed phrase and a fixed pair of asked words so every run draws the same.
class ScreenSample : public QWidget {
 public:
  ScreenSample(ColorScheme scheme, const std::function<void(PassphraseBody&, PlatformPasteboard::MemoryBoard&)>& reach,
               bool required = false) {
    PassphraseLibrary library;
    // Copies the phrase with no terminating NUL and returns its length, or -2 when the buffer is
    // shorter.
    library.mintPhrase = [](char* buffer, std::size_t capacity) -> intptr_t {
      const std::size_t length = std::strlen(samplePhrase);
      if (capacity < length) return -2;
      std::memcpy(buffer, samplePhrase, length);
      return intptr_t(length);
    };
    // Always asks indices 2 and 7, the phrase's "thank" and "useful", which the confirming pages
    // below type against.
    library.twoToAsk = [](int32_t, int32_t, uint8_t* out) -> int32_t {
      out[0] = 2;
      out[1] = 7;
      return 0;
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    body = new PassphraseBody(
        {.keeper = &keeper,
         .device = QStringLiteral("this Mac"),
         .scanSays = QStringLiteral("Point this Mac's camera at the code on the other device."),
         .required = required,
         .opening = PassphraseStep::choosing,
         .close = {},
         .unkept = {}},
        this, stillTimeline(),
        PassphrasePasteboard{.read = [this](auto take) { take(board.text()); }, .hold = [](const QString&) {}}, library,
        Motion::Access{.reduceMotion = true, .reduceTransparency = false});
    body->setScheme(scheme);
    column->addWidget(body);
    // The state is reached only after the body sits in its layout; the timeline then moves forward
    // by 1.
    reach(*body, board);
    static_cast<Motion::SteppedTimeline&>(stillTimeline()).advance(1);
  }

 private:
  QuietKeeper keeper;
  PlatformPasteboard::MemoryBoard board;
  PassphraseBody* body;
};

// Places the text on the in-memory board, which the pasteboard's read lambda passes on when paste
// is pressed.
void paste(PassphraseBody& body, PlatformPasteboard::MemoryBoard& board, const QString& text) {
  board.write(text, false);
  body.flow().pastePressed();
}

// Derives an id and a key from the sample phrase, then a link from the key; a non-positive length
// gives an empty string.
QString sampleLink() {
  std::array<char, 32> id{};
  std::array<std::uint8_t, 32> key{};
  bramblecot_account(samplePhrase, id.data(), key.data());
  std::array<char, 256> link{};
  const intptr_t n = bramblecot_account_link(key.data(), link.data(), link.size());
  return QString::fromLatin1(link.data(), n > 0 ? qsizetype(n) : 0);
}

using Reach = std::function<void(PassphraseBody&, PlatformPasteboard::MemoryBoard&)>;

// Every page is 520 wide with a height chosen per step. A fresh sample is built for each colour
// scheme asked for.
void addScreen(std::vector<GalleryPage>& pages, const QString& name, int height, Reach reach, bool required = false) {
  GalleryPage page;
  page.name = "passphrase-" + name;
  page.size = QSize(520, height);
  page.widget = [reach, required](ColorScheme scheme) {
    return std::make_unique<ScreenSample>(scheme, reach, required);
  };
  pages.push_back(std::move(page));
}

}  // namespace

void registerPassphraseScreenGallery(std::vector<GalleryPage>& pages);
void registerCodeGallery(std::vector<GalleryPage>& pages);

// Order of pages: the code pages, then the word boxes, then the screen steps.
void registerPassphraseGallery(std::vector<GalleryPage>& pages) {
  registerCodeGallery(pages);
  GalleryPage boxes;
  boxes.name = "passphrase-word-boxes";
  boxes.size = QSize(460, 420);
  boxes.widget = [](ColorScheme scheme) { return std::make_unique<GridSample>(scheme); };
  pages.push_back(std::move(boxes));
  registerPassphraseScreenGallery(pages);
}

void registerPassphraseScreenGallery(std::vector<GalleryPage>& pages) {
  addScreen(pages, "choosing", 420, [](PassphraseBody&, auto&) {});
  addScreen(
      pages, "choosing-required", 440, [](PassphraseBody&, auto&) {}, true);
  addScreen(pages, "entering", 900, [](PassphraseBody& b, auto&) { b.flow().havePressed(); });
  addScreen(pages, "scanning", 720, [](PassphraseBody& b, auto&) {
    b.flow().havePressed();
    b.flow().scanPressed();
  });
  addScreen(pages, "received", 420, [](PassphraseBody& b, auto&) {
    b.flow().havePressed();
    b.flow().scanPressed();
    b.flow().lensRead(sampleLink().toStdString());
  });
  addScreen(pages, "issuing-copied", 620, [](PassphraseBody& b, auto&) {
    b.flow().createPressed();
    b.flow().copyPressed();
  });
  addScreen(pages, "confirming-astray", 620, [](PassphraseBody& b, auto&) {
    b.flow().createPressed();
    b.flow().askPressed();
    b.flow().askedChanged(0, "th");  // word 3 is "thank": a right beginning
    b.flow().askedChanged(1, "ux");  // word 8 is "useful": astray
    b.flow().confirm();
  });
  addScreen(pages, "confirming-right", 560, [](PassphraseBody& b, auto&) {
    b.flow().createPressed();
    b.flow().askPressed();
    b.flow().askedChanged(0, "thank");
    b.flow().askedChanged(1, "useful");
  });
  // "hello" is neither a phrase nor a link, so this page shows the refusal.
  addScreen(pages, "paste-refused", 900, [](PassphraseBody& b, auto& board) {
    b.flow().havePressed();
    paste(b, board, "hello");
  });
  addScreen(pages, "paste-detected", 900, [](PassphraseBody& b, auto& board) {
    b.flow().havePressed();
    paste(b, board, samplePhrase);
  });
  addScreen(pages, "paste-link", 900, [](PassphraseBody& b, auto& board) {
    b.flow().havePressed();
    paste(b, board, sampleLink());
  });
  // Types straight into the grid's first box, without using the pasteboard.
  addScreen(pages, "paste-typed", 900, [](PassphraseBody& b, auto&) {
    b.flow().havePressed();
    b.flow().grid().type(0, "leg");
  });
}
