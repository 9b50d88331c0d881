#pragma once
// STAND-IN body of the pane's import sheet until its own step builds it
// (config editing and import). It says what it is and offers the way out;
// it adds an offered config as it is.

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
