#pragma once
// An X server of a test's or a benchmark's own, and a second copy of the
// program that owns the clipboard there, so a paste crosses the X clipboard
// as a user's would. Both are started as child processes and stopped by
// their pids.

#include <QByteArray>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/types.h>

class QMimeData;
struct xcb_connection_t;

namespace XClipboardOwner {

// Config lines of exactly `bytes` bytes of UTF-8, some of whose
// characters take two bytes.
QByteArray configText(qsizetype bytes);

// Xvfb (at `xvfb`) on a display it picks; DISPLAY names it and Qt is set to
// use it. Throws std::runtime_error when it does not start.
class Server {
 public:
  explicit Server(const char* xvfb);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Every client slot of `display` taken, as by a desktop whose programs
// have opened as many connections as its X server allows: the next
// connection is refused until this is dropped. Throws std::runtime_error
// when the server never refuses one.
class Crowd {
 public:
  explicit Crowd(const std::string& display);
  ~Crowd();
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;

 private:
  std::vector<xcb_connection_t*> connections_;
};

// This program again, with `arguments`, which is to own the clipboard and
// print "ready" once it does. Throws std::runtime_error when it does not.
class Owner {
 public:
  explicit Owner(const std::vector<std::string>& arguments);
  ~Owner();
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  // Lets a held owner answer (SIGUSR1).
  void release();

 private:
  pid_t pid_ = -1;
};

// The X display the tests run on, which a reader is given to connect to.
inline std::string display() { return std::getenv("DISPLAY"); }

// In the second copy: owns the clipboard through Qt with `data`, as an
// application would, until stopped.
int ownWithQt(int argc, char** argv, QMimeData* data);

// How the bare owner behaves.
enum class Manner {
  // Answers; an INCR transfer announces the text's size.
  plain,
  // An INCR transfer announces a size of 0, which only bounds it below.
  unannounced,
  // Never answers a request.
  silent,
  // Answers only once released, as an owner slow to serve does.
  held,
  // Sends an INCR text's first chunk, and the rest only once released, as
  // an owner that trickles its text does.
  trickles,
  // Ends its program when asked for an INCR text's second chunk, as an
  // owner that crashes mid-transfer does.
  dies,
  // Has the X server close the reader's connection when asked for an INCR
  // text's second chunk, as when a connection is cut mid-transfer.
  cuts,
};

// In the second copy: owns the clipboard and the primary selection on a
// bare connection and offers `text` as UTF-8 only, sent in INCR chunks of
// `chunk` bytes when it is longer. It ends when another client takes the
// clipboard.
int ownWithXcb(const QByteArray& text, std::size_t chunk, Manner manner);

}  // namespace XClipboardOwner
