#pragma once
// STAND-IN bodies of the pane's two sheets until their own steps build
// them: the import panel (config editing and import) and the account code
// (passphrase and codes). They say what they are and offer the way out;
// the import stand-in adds an offered config as it is, and no code is drawn
// yet.

#include <QWidget>

#include <functional>
#include <string>

#include "visual/theme.hpp"

class QLabel;
class TunnelKeeper;

class ImportBody : public QWidget {
  Q_OBJECT
 public:
  // `store` (outlives the body) holds what was offered and adds it;
  // `device` names this machine; `kept` gets the id of each config added;
  // `close` ends the sheet, through a cancel control when `cancels`;
  // `waiting` (may be none) stands where the presence prompt goes while a
  // key is read.
  ImportBody(TunnelKeeper& store, QString device, std::function<void(const std::string&)> kept,
             std::function<void()> close, bool cancels, QWidget* waiting, QWidget* parent = nullptr);
  void setScheme(ColorScheme scheme);

 private:
  void add();

  TunnelKeeper& store;
  std::function<void(const std::string&)> kept;
  std::function<void()> close;
  QLabel* refusal;
};

class AccountCodeBody : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* label = "Add passphrase to another device\u2026";
  AccountCodeBody(QWidget* waiting, QWidget* parent = nullptr);
  void setScheme(ColorScheme scheme);
};
