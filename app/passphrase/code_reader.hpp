#pragma once
// Turns camera frames into texts and reports each wanted code once.
//
// Frames are read on one thread of their own. At most one frame is being
// read at a time: a frame offered while another is read is dropped where it
// is handed over, so nothing ever waits in a queue. The results come back
// to the main thread through the executor, where `busy` is cleared just
// before `saw` handles them.
//
// Plain C++: the camera, the file-backed source and the decoder sit behind
// the seams below, so everything here runs without a camera.

#include "seams/seams.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One 8-bit grey picture, `width` bytes a row, rows packed.
struct GreyFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
};

// Finds the QR codes of a frame. Used only on the reading thread.
class CodeDecoder {
 public:
  virtual ~CodeDecoder() = default;
  // The texts of the codes seen, in the decoder's result order; none when
  // the frame holds no code or reading it failed.
  virtual std::vector<std::string> decode(const GreyFrame& frame) = 0;
};

// The decoder of this platform: zbar, QR only.
std::unique_ptr<CodeDecoder> qrDecoder();

class CodeReader {
 public:
  // The name of the thread frames are read on.
  static constexpr std::string_view label = "io.quillfern.bramblecot.lens";

  // The caller's filter and the three reports; all run on the main thread.
  struct Calls {
    std::function<bool(std::string_view)> accepts;
    std::function<void(std::string_view)> found;
    std::function<void(std::string_view)> failed;
    std::function<void(std::string_view)> unwanted;
  };

  // `toMain` carries the results of each frame to the main thread.
  CodeReader(Calls calls, std::unique_ptr<CodeDecoder> decoder, seams::Executor toMain);
  // Waits for a frame being read to finish; its results are then dropped.
  ~CodeReader();
  CodeReader(const CodeReader&) = delete;
  CodeReader& operator=(const CodeReader&) = delete;

  // Hands a frame to the reading thread unless one is being read: then the
  // frame is dropped and `take` never runs. `take` makes the frame (so a
  // dropped frame costs nothing); a frame it cannot make frees the reader
  // again. True when the frame was handed over. Callable from any thread.
  bool offer(const std::function<std::optional<GreyFrame>()>& take);
  bool offer(GreyFrame frame);

  // Texts seen at one moment (main thread). The first accepted text is
  // reported unless it is the last one reported, and ends the list; texts
  // not accepted before it are explained unless the same was explained
  // last.
  void saw(const std::vector<std::string>& texts);
  // The camera could not be started (main thread).
  void fail(std::string_view words);

  // A frame is being read.
  bool busy() const;
  // Frames handed over so far.
  std::size_t handed() const;

 private:
  struct Shared;
  struct Memory;
  std::shared_ptr<Shared> shared;
  std::shared_ptr<Memory> memory;
};
