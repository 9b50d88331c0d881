#pragma once
// QR codes as a camera would see them, for the tests that read codes back
// through the file-backed frame source: the square drawn as on a screen,
// photographed badly, and pictures played one frame per step.

#include "passphrase/cameras.hpp"
#include "passphrase/code_square.hpp"
#include "visual/testing/event_loop_waits.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace codepictures {

using looptest::spinUntil;

// The square as drawn on a screen of `scale`, mark included.
inline QImage drawn(const std::string& text, double scale) {
  CodeSquare square(QString::fromStdString(text), CodeSquare::defaultSide, nullptr, scale);
  QImage picture((QSizeF(square.size()) * scale).toSize(), QImage::Format_ARGB32);
  picture.setDevicePixelRatio(scale);
  picture.fill(Qt::transparent);
  square.render(&picture);
  return picture;
}

// The pictures as a camera sees them: scaled, turned, set off-centre in a
// larger grey frame, with noise.
inline QImage photographed(const std::vector<QImage>& pictures, double turn, double size) {
  QImage frame(1280, 720, QImage::Format_RGB32);
  frame.fill(QColor(120, 120, 120));
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  double left = 90;
  for (const QImage& picture : pictures) {
    painter.save();
    painter.translate(left + size / 2, 330);
    painter.rotate(turn);
    painter.drawImage(QRectF(-size / 2, -size / 2, size, size), picture);
    painter.restore();
    left += size + 140;
  }
  painter.end();
  QRandomGenerator noise(7);
  for (int y = 0; y < frame.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
    for (int x = 0; x < frame.width(); ++x) {
      const int shift = int(noise.bounded(41)) - 20;
      const auto move = [shift](int v) { return std::clamp(v + shift, 0, 255); };
      line[x] = qRgb(move(qRed(line[x])), move(qGreen(line[x])), move(qBlue(line[x])));
    }
  }
  return frame;
}

// A camera that plays pictures one frame per step, as the test says. Each
// viewfinder shown gets a source of its own; `playing` is the one running,
// none once it has stopped.
class SteppedFiles final : public CameraSystem {
 public:
  explicit SteppedFiles(QStringList paths) : paths(std::move(paths)) {}
  std::optional<QString> device() const override { return QStringLiteral("pictures"); }
  bool refuses(const QString&) const override { return false; }
  std::unique_ptr<FrameSource> frames() override { return std::make_unique<Played>(*this); }
  // Offers the running source's next picture; false when none runs or the
  // reader was busy.
  bool step() { return playing && playing->step(); }

  QStringList paths;
  FileFrames* playing = nullptr;

 private:
  class Played final : public FrameSource {
   public:
    explicit Played(SteppedFiles& owner) : owner(owner), files(owner.paths) { owner.playing = &files; }
    ~Played() override {
      if (owner.playing == &files) owner.playing = nullptr;
    }
    void start(CodeReader& reader, Shown shown, Failed failed) override {
      files.start(reader, std::move(shown), std::move(failed));
    }
    void stop() override { files.stop(); }

   private:
    SteppedFiles& owner;
    FileFrames files;
  };
};

}  // namespace codepictures
