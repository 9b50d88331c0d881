#pragma once
// The sheet that edits what the daemon stores for one tunnel: a
// self-managed tunnel's two config files (this side's, which the daemon
// runs, and the far side's, kept only to hand to the other machine), or a
// purchased tunnel's four hook commands. Plain state and actions; the
// widget in config_editing_view.hpp draws it and forwards input.
//
// Beside each edited text the sheet keeps the text as last read from or
// written to the daemon (its disk), shows when they differ, and writes
// only then, only the face shown.

#include "config/syntax.hpp"
#include "link/daemon_face.hpp"
#include "proto/status.hpp"
#include "visual/theme.hpp"
#include "observers/lifetime.hpp"

#include <QString>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ConfigEditing {
 public:
  enum class Side { local, remote };
  static constexpr std::array<Side, 2> sides{Side::local, Side::remote};

  // The daemon's four operations on one tunnel's files. The app's come
  // from the daemon; the gallery answers from memory.
  struct Store {
    using Text = std::expected<std::string, DaemonFace::Refused>;
    using Written = std::optional<std::string>;  // none on success, else the words
    std::function<void(bool remote, std::function<void(Text)>)> config;
    std::function<void(std::string text, bool remote, std::function<void(Written)>)> writeConfig;
    std::function<void(std::function<void(Text)>)> hooks;
    std::function<void(std::string text, std::function<void(Written)>)> writeHooks;

    static Store of(DaemonFace& daemon, std::string tunnel);
  };

  // What the hosting row gives the sheet: its close action and its name
  // field (whether the typed name moved, asked at save time, and its
  // commit). Left empty, the name never reads as moved and nothing is
  // committed.
  struct Row {
    std::function<void()> close;
    std::function<bool()> nameMoved;
    std::function<void()> keepName;
    // Tells the sheet when `nameMoved` turns, for as long as the handle is kept.
    std::function<std::shared_ptr<void>(std::function<void()>)> followName{};
  };

  struct Draft {
    QString text;
    QString disk;
    bool moved() const { return text != disk; }
    bool operator==(const Draft&) const = default;
  };

  // A purchased tunnel's hooks, with the stored text read line by line so
  // that a key the user leaves alone is written back exactly as stored,
  // each line keeping its own armed state.
  struct Hooks {
    std::array<QString, 4> values;
    std::array<bool, 4> armed{};
    QString disk;
    std::vector<Syntax::HookLine> stored;

    static Hooks read(const QString& disk);
    // The hooks text a save would write: an untouched key as its stored
    // lines, a changed one by Syntax::hookRecord (one armed state for all
    // its lines).
    QString record() const;
    // The stored text written back unchanged by the same rule.
    QString kept() const;
    bool moved() const { return record() != kept(); }
    // The stored command of each key, which its editor's marks compare to.
    std::array<QString, 4> diskValues() const;
    bool operator==(const Hooks&) const = default;

   private:
    QString written(const std::array<QString, 4>& values, const std::array<bool, 4>& armed) const;
  };

  // `changed` runs after every change of state.
  ConfigEditing(Store store, const Proto::TunnelState& tunnel, std::vector<Syntax::Clash> clashes, Row row,
                std::function<void()> changed = {});
  ~ConfigEditing();
  ConfigEditing(const ConfigEditing&) = delete;
  ConfigEditing& operator=(const ConfigEditing&) = delete;

  // --- Actions.
  // The sheet appeared: reads what is not loaded yet (this side, then the
  // far side whatever the first gave; or the hooks). A far side without a
  // usable answer is read again at the next appearance.
  void appear();
  void pick(Side side);
  // A user's edit of a loaded draft; nothing while that draft is missing.
  void edit(Side side, const QString& text);
  void editHook(int index, const QString& text);
  void setArmed(int index, bool armed);
  // The refusal card's dismiss.
  void dismiss();
  // An editor would not take what was pasted or dropped: the refusal card
  // says why, until the next edit, a dismissal or a save.
  void refuse(const QString& words);
  // Commits a name typed in the row, then writes the face shown if it moved.
  void save();
  // Escape in an editor: the row folds the sheet away, drafts and all.
  void close();

  // --- State.
  bool purchased() const { return isPurchased; }
  Side side() const { return shown; }
  const std::optional<Draft>& draft(Side side) const { return side == Side::local ? local : remote; }
  const std::optional<Hooks>& hooks() const { return hookState; }
  const std::optional<QString>& refused() const { return refusal; }
  bool saving() const { return isSaving; }
  // A read of the daemon is under way.
  bool reading() const { return loading; }
  std::uint32_t walk() const { return seed; }
  std::uint32_t slot() const { return tunnelSlot; }
  const std::vector<Syntax::Clash>& clashes(Side side) const;

  // The face shown has moved from its disk.
  bool faceMoved() const;
  // The face or the row's name has moved.
  bool unsaved() const;

  // --- Words and looks.
  static QString title(Side side);
  static const QString farNote;
  QString saveTitle() const;
  bool saveEnabled() const { return unsaved() && !isSaving; }
  QString copyLabel() const;
  // The shown side's text, empty while it is missing.
  QString copyText() const;
  static QString hookPlaceholder(int index);
  static double hookOpacity(bool armed) { return armed ? 1 : 0.55; }
  // The unsaved wash: warn at 0.1 in dark, 0.07 in light.
  static QColor wash(ColorScheme scheme);
  // What an editor's words stand on: its box's fill, the card over the
  // plate's opaque colour with the unsaved wash at `washing` (0 to 1)
  // between them, as the wash lies under the box. Opaque, so the box shows
  // this and nothing of the glass under it, and the inks are made to read
  // on exactly what is painted.
  static QColor editorGround(ColorScheme scheme, double washing);
  // Every ground an editor's words stand on: at rest and unsaved (the wash
  // passes between the two, and reads in between as they do).
  static std::vector<QColor> editorGrounds(ColorScheme scheme);
  QColor tint(ColorScheme scheme) const { return Theme::tunnelColour(scheme, tunnelSlot); }

  // The file editor's height: `tallest`, or less where the view the sheet
  // lies in shows `room` of it whole and the rest of the sheet (its picker,
  // its refusal, its Save…) takes `around`, so that the whole sheet, Save…
  // with it, fits there; never under `least`, where the sheet runs on past
  // the view. No room known: `tallest`.
  static double fileHeight(std::optional<double> room, double around, double tallest, double least);

  // Seconds of the ease-outs: the unsaved state and dismissal, and a
  // refusal arriving from a write.
  static constexpr double settles = 0.2;
  static constexpr double refusalArrives = 0.25;

 private:
  std::optional<Draft>& draftOf(Side side) { return side == Side::local ? local : remote; }
  void readFarSide();
  void tell();

  Store store;
  bool isPurchased;
  std::uint32_t tunnelSlot;
  std::vector<Syntax::Clash> localClashes;
  Row row;
  std::function<void()> changed;
  std::shared_ptr<void> nameFollowed;

  Side shown = Side::local;
  std::optional<Draft> local;
  std::optional<Draft> remote;
  std::optional<Hooks> hookState;
  std::optional<QString> refusal;
  bool isSaving = false;
  bool loading = false;
  std::uint32_t seed;
  // Answers hold this weakly: one that comes after the sheet has closed
  // changes nothing.
  Lifetime alive;
};
