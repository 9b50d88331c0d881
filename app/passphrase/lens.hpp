#pragma once
// The camera QR viewfinder: the caller says which texts it wants (`accepts`),
// receives each wanted code (`read`), gives words for unwanted ones
// (`explain`), and may offer a way back (`back`).
//
// It shows the camera's picture in a black rounded window with an aiming
// guide over a caption, or, when the camera cannot be had, why, with
// "Back". The camera runs only while the viewfinder is visible, and the
// screen is kept awake meanwhile. Each viewfinder has its own reader, which
// remembers the codes it reported: a new one reads the same code again.

#include "passphrase/code_reader.hpp"
#include "passphrase/screen_awake.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"
#include "observers/lifetime.hpp"

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

class Shade;

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class CameraSystem;
class CTA;
class FrameSource;
class QLabel;

class Lens : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* hint = "Hold the code inside the frame, at about the size of the outline.";
  static constexpr const char* notAllowed =
      "Bramblecot has not been allowed to use the camera. System settings can change that, or paste the link "
      "instead.";
  static constexpr const char* noCamera = "This device has no camera. Paste the link instead.";
  static constexpr const char* notStarted = "The camera could not be started.";
  static constexpr const char* unreadable = "That is not a code this can read.";
  // The caption turns to its refused look over this (ease-out), or at once
  // under Reduce Motion.
  static constexpr double captionEase = 0.15;
  static constexpr double refusedWash = 0.22;

  enum class Shows { window, notAllowed, noCamera };

  // The camera comes from Cameras::system(), time from the event loop and
  // the motion settings from the app's unless given.
  Lens(std::function<bool(std::string_view)> accepts, std::function<void(std::string_view)> read,
       std::function<std::optional<QString>(std::string_view)> explain = {}, std::function<void()> back = {},
       QWidget* parent = nullptr, CameraSystem* cameras = nullptr, Motion::Timeline& timeline = Motion::eventLoop(),
       std::optional<Motion::Access> access = std::nullopt);
  ~Lens() override;

  void setScheme(ColorScheme scheme);
  Shows shows() const { return content; }
  // Texts seen at one moment, as if read off a frame.
  void saw(const std::vector<QString>& texts);
  const std::optional<QString>& refused() const { return refusal; }
  QString caption() const;
  // The caption as drawn: the same words, wrapped only between words.
  QString shownCaption() const;
  // The caption's refused wash (its opacity) and border as drawn now.
  double captionWash() const;
  QColor captionEdge() const;
  // The frame source while the camera runs, else none.
  FrameSource* source() const { return frames.get(); }
  // The last picture shown in the window; none before the first.
  const QImage& picture() const { return shown; }
  CTA* backButton() const { return backCta; }
  const ScreenAwake& screenAwake() const { return awake; }
  QString unavailableText() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void refuse(const QString& words);
  double captionHeight(double width) const;
  // The camera's square window, above the caption.
  QRectF windowRect() const;

  std::function<bool(std::string_view)> accepts;
  std::function<void(std::string_view)> read;
  std::function<std::optional<QString>(std::string_view)> explain;
  std::function<void()> back;
  CameraSystem& cameras;
  Motion::Timeline& timeline;
  Motion::Access access;
  // 0 in the caption's plain look, 1 in its refused one.
  Motion::Tween refusedLook;
  QTimer captionFrames;
  Shows content = Shows::window;
  std::optional<QString> refusal;
  ColorScheme scheme = ColorScheme::light;
  std::unique_ptr<CodeReader> reader;
  std::unique_ptr<FrameSource> frames;
  ScreenAwake awake;
  QImage shown;
  QWidget* unavailable = nullptr;
  QLabel* unavailableWords = nullptr;
  CTA* backCta = nullptr;
  Shade* shade = nullptr;
  // Reports of this viewfinder's reader hold it weakly.
  Lifetime alive;
};
