#pragma once
// STAND-IN bodies of the pane's two sheets until their own steps build
// them: the import panel (config editing and import) and the account code
// (passphrase and codes). They say what they are and offer the way out;
// nothing is imported and no code is drawn yet.

#include <QWidget>

#include <functional>

#include "visual/theme.hpp"

class ImportBody : public QWidget {
  Q_OBJECT
 public:
  // `close` ends the sheet; `waiting` (may be none) stands where the
  // presence prompt goes while a key is read.
  ImportBody(std::function<void()> close, QWidget* waiting, QWidget* parent = nullptr);
  void setScheme(ColorScheme scheme);
};

class AccountCodeBody : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* label = "Add passphrase to another device\u2026";
  AccountCodeBody(QWidget* waiting, QWidget* parent = nullptr);
  void setScheme(ColorScheme scheme);
};
