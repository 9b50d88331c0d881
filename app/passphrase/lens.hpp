#pragma once
// The camera QR viewfinder: the caller says which texts it wants (`accepts`),
// receives each wanted code (`read`), gives words for unwanted ones
// (`explain`), and may offer a way back (`back`).
//
// STAND-IN: the camera reader is not built yet. This view draws the black
// window and the hint caption and reads no camera; codes reach it only
// through saw(), which reports an accepted text or explains another.

#include "visual/theme.hpp"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class Lens : public QWidget {
  Q_OBJECT

 public:
  Lens(std::function<bool(std::string_view)> accepts, std::function<void(std::string_view)> read,
       std::function<std::optional<QString>(std::string_view)> explain = {}, std::function<void()> back = {},
       QWidget* parent = nullptr);

  void setScheme(ColorScheme scheme);
  // Texts seen at one moment: the first accepted one is read; unaccepted
  // ones before it are explained.
  void saw(const std::vector<QString>& texts);
  const std::optional<QString>& refused() const { return refusal; }
  QString caption() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<bool(std::string_view)> accepts;
  std::function<void(std::string_view)> read;
  std::function<std::optional<QString>(std::string_view)> explain;
  std::function<void()> back;
  std::optional<QString> refusal;
  ColorScheme scheme = ColorScheme::light;
};
