/*
 * Holds one tunnel's editing-sheet state and reaches the daemon through a Store of callbacks.
 * appear loads lazily: the hooks for a purchased tunnel, otherwise this side's config and then the
 * far side's, with loading blocking overlapping reads. Edits change a draft or the hooks and clear
 * any refusal; save writes only the shown face and, on success, makes the sent text its new disk.
 * Every change ends in tell, and each answer is wrapped by weakly on alive.
 */
#include "config/config_editing.hpp"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

#include "observers/weakly.hpp"

namespace {

QString fromWire(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// --- Store.

ConfigEditing::Store ConfigEditing::Store::of(DaemonFace& daemon, std::string tunnel) {
  Store store;
  // Each lambda holds the daemon by reference and copies the tunnel name, so the daemon has to
  // outlive the Store.
  store.config = [&daemon, tunnel](bool remote, std::function<void(Text)> done) {
    daemon.config(tunnel, remote, std::move(done));
  };
  store.writeConfig = [&daemon, tunnel](std::string text, bool remote, std::function<void(Written)> done) {
    daemon.writeConfig(tunnel, std::move(text), remote, std::move(done));
  };
  store.hooks = [&daemon, tunnel](std::function<void(Text)> done) { daemon.hooks(tunnel, std::move(done)); };
  store.writeHooks = [&daemon, tunnel](std::string text, std::function<void(Written)> done) {
    daemon.writeHooks(tunnel, std::move(text), std::move(done));
  };
  return store;
}

// --- Hooks.

ConfigEditing::Hooks ConfigEditing::Hooks::read(const QString& disk) {
  Hooks hooks;
  // values and armed come from the parsed hooks, and stored keeps each line so that untouched keys
  // can be rewritten exactly.
  const Syntax::Hooks values = Syntax::hookValues(disk);
  hooks.values = values.values;
  hooks.armed = values.armed;
  hooks.disk = disk;
  hooks.stored = Syntax::hookLines(disk);
  return hooks;
}

std::array<QString, 4> ConfigEditing::Hooks::diskValues() const {
  std::array<QString, 4> out;
  for (const Syntax::HookLine& line : stored) {
    // Several stored lines for one key are joined by newlines; for example, commands a and b
    // stored under one key give a, a newline, then b.
    QString& value = out[std::size_t(line.index)];
    if (!value.isEmpty()) value += QChar(u'\n');
    value += line.command;
  }
  return out;
}

QString ConfigEditing::Hooks::written(const std::array<QString, 4>& values, const std::array<bool, 4>& armed) const {
  const std::array<QString, 4> was = diskValues();
  std::array<bool, 4> wasArmed{};
  // A key counts as armed on disk if any one of its stored lines is armed.
  for (const Syntax::HookLine& line : stored) wasArmed[std::size_t(line.index)] |= line.armed;
  QString out;
  for (std::size_t index = 0; index < Syntax::hookKeys.size(); ++index) {
    // A key whose command and armed state are both unchanged is copied line by line, each line
    // marked with # when it is not armed.
    if (values[index] == was[index] && armed[index] == wasArmed[index]) {
      for (const Syntax::HookLine& line : stored) {
        if (std::size_t(line.index) != index) continue;
        if (!line.armed) out += u"# ";
        out += Syntax::hookKeys[index];
        out += u" = ";
        out += line.command;
        out += QChar(u'\n');
      }
      continue;
    }
    // A changed key is written alone through hookRecord, with the other three slots left empty and
    // unarmed.
    std::array<QString, 4> one;
    std::array<bool, 4> oneArmed{};
    one[index] = values[index];
    oneArmed[index] = armed[index];
    out += Syntax::hookRecord(one, oneArmed);
  }
  return out;
}

QString ConfigEditing::Hooks::record() const { return written(values, armed); }

QString ConfigEditing::Hooks::kept() const {
  // Reparsing disk gives the values a fresh read would hold, so moved compares against what an
  // untouched sheet would write and never against disk's raw layout.
  const Hooks unchanged = read(disk);
  return written(unchanged.values, unchanged.armed);
}

// --- The sheet.

ConfigEditing::ConfigEditing(Store store, const Proto::TunnelState& tunnel, std::vector<Syntax::Clash> clashes, Row row,
                             std::function<void()> changed)
    : store(std::move(store)),
      isPurchased(tunnel.issued.has_value()),
      tunnelSlot(tunnel.slot),
      localClashes(std::move(clashes)),
      row(std::move(row)),
      changed(std::move(changed)),
      seed(std::uint32_t(QRandomGenerator::global()->bounded(quint64(1), quint64(0x100000000ULL)))) {
  // A name typed in the row alone makes the sheet unsaved.
  if (this->row.followName) nameFollowed = this->row.followName([this] { tell(); });
}

ConfigEditing::~ConfigEditing() = default;

void ConfigEditing::tell() {
  if (changed) changed();
}

void ConfigEditing::appear() {
  if (loading) return;
  if (isPurchased) {
    // Hooks already loaded are not read again; a failed read leaves hookState empty, so the next
    // appear tries again.
    if (hookState) return;
    loading = true;
    store.hooks(weakly(alive, [this](Store::Text text) {
      loading = false;
      if (text) {
        hookState = Hooks::read(fromWire(*text));
      } else {
        refusal = fromWire(text.error().words);
      }
      tell();
    }));
    return;
  }
  // With both drafts loaded there is nothing to read. With only this side loaded, the far side
  // alone is read; loading stays set across both reads, and readFarSide clears it.
  if (local && remote) return;
  loading = true;
  if (local) return readFarSide();
  store.config(false, weakly(alive, [this](Store::Text text) {
                 if (text) {
                   const QString read = fromWire(*text);
                   local = Draft{read, read};
                 } else {
                   refusal = fromWire(text.error().words);
                 }
                 tell();
                 // The far side is read whether this side's read succeeded or failed; a failed
                 // local read is tried again at the next appear.
                 readFarSide();
               }));
}

void ConfigEditing::readFarSide() {
  if (remote) {
    loading = false;
    return tell();
  }
  store.config(true, weakly(alive, [this](Store::Text text) {
                 loading = false;
                 if (text) {
                   const QString read = fromWire(*text);
                   remote = Draft{read, read};
                 } else if (text.error().kind == DaemonFace::Refused::Kind::daemonError) {
                   // The daemon keeps no far side for this tunnel: an empty file.
                   remote = Draft{};
                 } else {
                   // Unheard is not empty: no draft, so nothing can overwrite a file
                   // the user never saw.
                   refusal = fromWire(text.error().words);
                 }
                 tell();
               }));
}

void ConfigEditing::pick(Side side) {
  // A purchased tunnel has only hooks, so its side never changes; picking the side already shown
  // does not call tell.
  if (isPurchased || side == shown) return;
  shown = side;
  tell();
}

void ConfigEditing::edit(Side side, const QString& text) {
  std::optional<Draft>& draft = draftOf(side);
  // A missing draft takes no edit, and identical text is ignored so that tell does not run for
  // nothing.
  if (!draft || draft->text == text) return;
  draft->text = text;
  refusal.reset();
  tell();
}

void ConfigEditing::editHook(int index, const QString& text) {
  if (!hookState || index < 0 || index >= 4 || hookState->values[std::size_t(index)] == text) return;
  hookState->values[std::size_t(index)] = text;
  refusal.reset();
  tell();
}

void ConfigEditing::setArmed(int index, bool armed) {
  if (!hookState || index < 0 || index >= 4 || hookState->armed[std::size_t(index)] == armed) return;
  hookState->armed[std::size_t(index)] = armed;
  refusal.reset();
  tell();
}

void ConfigEditing::dismiss() {
  if (!refusal) return;
  refusal.reset();
  tell();
}

void ConfigEditing::refuse(const QString& words) {
  if (refusal == words) return;
  refusal = words;
  tell();
}

void ConfigEditing::close() {
  if (row.close) row.close();
}

bool ConfigEditing::faceMoved() const {
  // Purchased: record is compared with kept, and before the hooks load nothing has moved.
  if (isPurchased) return hookState && hookState->moved();
  const std::optional<Draft>& shownDraft = draft(shown);
  return shownDraft && shownDraft->moved();
}

bool ConfigEditing::unsaved() const { return faceMoved() || (row.nameMoved && row.nameMoved()); }

void ConfigEditing::save() {
  if (!unsaved() || isSaving) return;
  // The row's name is committed first, even when it alone moved; with no face change, save ends
  // there with tell.
  if (row.nameMoved && row.nameMoved() && row.keepName) row.keepName();
  if (!faceMoved()) return tell();
  isSaving = true;
  refusal.reset();
  if (isPurchased) {
    // hookState is present here, because faceMoved is true for a purchased tunnel only once the
    // hooks have loaded.
    const QString sent = hookState->record();
    store.writeHooks(sent.toStdString(), weakly(alive, [this, sent](Store::Written words) {
                       if (words) {
                         refusal = fromWire(*words);
                       } else if (hookState) {
                         // On success the sent text becomes disk and is parsed again into stored
                         // lines, so moved then measures from what was written.
                         hookState->disk = sent;
                         hookState->stored = Syntax::hookLines(sent);
                       }
                       isSaving = false;
                       tell();
                     }));
  } else {
    // The side is fixed now, so picking the other side during the write still records the answer
    // on the side that was written.
    const Side side = shown;
    const QString sent = draft(side)->text;
    store.writeConfig(sent.toStdString(), side == Side::remote, weakly(alive, [this, side, sent](Store::Written words) {
                        if (words) {
                          refusal = fromWire(*words);
                        } else if (std::optional<Draft>& written = draftOf(side)) {
                          written->disk = sent;
                        }
                        isSaving = false;
                        tell();
                      }));
  }
  // This tell shows the saving state and the cleared refusal before the answer arrives; the answer
  // brings its own tell.
  tell();
}

const std::vector<Syntax::Clash>& ConfigEditing::clashes(Side side) const {
  static const std::vector<Syntax::Clash> none;
  return side == Side::local ? localClashes : none;
}

// --- Words.

QString ConfigEditing::title(Side side) {
  return side == Side::local ? QStringLiteral("Local") : QStringLiteral("Remote");
}

const QString ConfigEditing::farNote = QStringLiteral(
    "This Mac never runs this half. It is kept here so you can hand it to the machine on the far side \u2014 "
    "editing it changes nothing about the tunnel running here.");

QString ConfigEditing::saveTitle() const { return unsaved() ? QStringLiteral("Save\u2026") : QStringLiteral("Save"); }

QString ConfigEditing::copyLabel() const {
  return shown == Side::local ? QStringLiteral("Copy this file") : QStringLiteral("Copy the far side's file");
}

QString ConfigEditing::copyText() const {
  const std::optional<Draft>& shownDraft = draft(shown);
  return shownDraft ? shownDraft->text : QString();
}

double ConfigEditing::fileHeight(std::optional<double> room, double around, double tallest, double least) {
  if (!room) return tallest;
  // Floor first, then clamp; for example, room 500.7 and around 120.2 give floor(380.5) = 380,
  // which stays 380 between least 200 and tallest 600.
  return std::clamp(std::floor(*room - around), least, tallest);
}

QString ConfigEditing::hookPlaceholder(int index) {
  return QStringLiteral("logger \"") + Syntax::hookLabel(Syntax::hookKeys[std::size_t(index)]) + u'"';
}

QColor ConfigEditing::wash(ColorScheme scheme) {
  QColor colour = Theme::warn(scheme);
  // Scales the warn colour's own alpha: a fully opaque warn gives a wash of alpha 0.1 in dark mode
  // and 0.07 in light.
  colour.setAlphaF(float(colour.alphaF() * (scheme == ColorScheme::dark ? 0.1 : 0.07)));
  return colour;
}

QColor ConfigEditing::editorGround(ColorScheme scheme, double washing) {
  QColor washed = wash(scheme);
  washed.setAlphaF(float(washed.alphaF() * std::clamp(washing, 0.0, 1.0)));
  // The washed layer lies over the opaque plate and the card over that; .rgb() drops alpha, so the
  // ground returned is opaque.
  return QColor(laidOver(Theme::card(scheme), laidOver(washed, Theme::plateSolid(scheme))).rgb());
}

std::vector<QColor> ConfigEditing::editorGrounds(ColorScheme scheme) {
  return {editorGround(scheme, 0), editorGround(scheme, 1)};
}
