/*
 * Provides the helpers the clipboard tests run on. Server starts Xvfb as a child process and
 * points DISPLAY and Qt at it. Crowd opens connections until the server refuses one. Owner
 * relaunches this same executable with arguments and waits for it to print "ready". ownWithQt and
 * ownWithXcb are what that second copy runs. ownWithXcb is a bare selection owner: it claims
 * CLIPBOARD and PRIMARY, answers TARGETS and UTF8_STRING requests, and sends texts longer than one
 * chunk through an INCR transfer. Depending on its Manner it withholds answers, ends, or cuts the
 * reader off, and SIGUSR1, read through a signalfd, releases what it holds back.
 */
#include "x_clipboard_owner.hpp"

#include "testing/child_process.hpp"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace XClipboardOwner {

QByteArray configText(qsizetype bytes) {
  QByteArray out;
  for (int i = 0; out.size() < bytes; ++i) {
    if (i % 50 == 0) out += "[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n";
    // The third and second octets come from i mod 256 and i/256 mod 256, so the lines vary.
    out += "AllowedIPs = 10." + QByteArray::number(i % 256) + "." + QByteArray::number(i / 256 % 256) +
           ".0/24 # \xc3\xa9\n";
  }
  out.truncate(bytes);
  // A two-byte character cut in half ends the text as a plain one.
  if (!out.isEmpty() && (out.back() & 0xe0) == 0xc0) out.back() = 'x';
  return out;
}

Server::Server(const char* xvfb) {
  // Xvfb writes the display's number on the descriptor it is given.
  const auto started = harness::startUntilFirstLine(
      {xvfb, "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"}, 30000, "Xvfb");
  pid_ = started.pid;
  // Xvfb's first output line is the display number, for example "99", which becomes ":99".
  display_ = ":" + started.firstLine;
  ::setenv("DISPLAY", display_.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

Server::~Server() { harness::stopChild(pid_, 5000); }

Crowd::Crowd(const std::string& display) {
  // Past any limit an X server sets (2048 at most).
  for (int i = 0; i < 4096; ++i) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return;
    }
    connections_.push_back(c);
  }
  // A constructor that throws runs no destructor, so the open connections are closed here first.
  for (xcb_connection_t* c : connections_) xcb_disconnect(c);
  throw std::runtime_error("the X server never refused a connection");
}

Crowd::~Crowd() {
  for (xcb_connection_t* c : connections_) xcb_disconnect(c);
}

Owner::Owner(const std::vector<std::string>& arguments) {
  // On Linux this path runs the current executable again.
  std::vector<std::string> args{"/proc/self/exe"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  const auto started = harness::startUntilFirstLine(args, 30000, "the clipboard's owner");
  pid_ = started.pid;
  if (started.firstLine != "ready") {
    // The child is stopped before throwing, because the destructor will not run.
    harness::stopChild(pid_, 5000);
    throw std::runtime_error("the clipboard's owner said \"" + started.firstLine + "\"");
  }
}

Owner::~Owner() { harness::stopChild(pid_, 5000); }

void Owner::release() { ::kill(pid_, SIGUSR1); }

int ownWithQt(int argc, char** argv, QMimeData* data) {
  QApplication app(argc, argv);
  QGuiApplication::clipboard()->setMimeData(data);
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

namespace {

// xcb replies and events are allocated with malloc, so they are released with free.
struct Free {
  void operator()(void* p) const { std::free(p); }
};

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
  std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

int ownWithXcb(const QByteArray& text, std::size_t chunk, Manner manner) {
  // Blocked before "ready", so a release never comes too early to be seen.
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // SIGUSR1 is blocked so it does not end the process. It waits on the signalfd instead, and a
  // release sent before the loop starts is kept.
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  const int released = signalfd(-1, &usr1, 0);
  // Held back until released: a held owner's answers, a trickling owner's
  // chunks after its first.
  bool held = manner == Manner::held || manner == Manner::trickles;

  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Steps to the screen that DISPLAY names.
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t clipboard = atom(c, "CLIPBOARD"), primary = atom(c, "PRIMARY"), utf8 = atom(c, "UTF8_STRING"),
                   incr = atom(c, "INCR"), targets = atom(c, "TARGETS");
  xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
  xcb_set_selection_owner(c, window, primary, XCB_CURRENT_TIME);
  // Setting the owner gets no reply, so a round trip confirms ownership. On failure the program
  // returns without printing "ready", and Owner throws.
  std::unique_ptr<xcb_get_selection_owner_reply_t, Free> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
  if (!owner || owner->owner != window) return 1;
  std::printf("ready\n");
  std::fflush(stdout);

  // The one INCR transfer under way: its window, property and how far;
  // a trickling owner's next chunk asked for while it holds it back.
  xcb_window_t to = XCB_WINDOW_NONE;
  xcb_atom_t into = XCB_ATOM_NONE;
  qsizetype sent = 0;
  bool ended = false;
  bool chunkAsked = false;
  const auto sendChunk = [&] {
    // Each deletion asks for the next chunk; an empty one ends the text.
    const qsizetype length = std::min<qsizetype>(qsizetype(chunk), text.size() - sent);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, to, into, utf8, 8, std::uint32_t(length), text.constData() + sent);
    sent += length;
    ended = length == 0;
    xcb_flush(c);
  };
  const auto answer = [&](const xcb_selection_request_event_t& request) {
    xcb_atom_t answered = request.property;
    if (request.target == targets) {
      const xcb_atom_t offered[] = {targets, utf8};
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32, 2, offered);
    } else if (request.target == utf8 && qsizetype(chunk) < text.size()) {
      const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
      const std::uint32_t size = manner == Manner::unannounced ? 0 : std::uint32_t(text.size());
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr, 32, 1, &size);
      to = request.requestor;
      into = request.property;
      sent = 0;
      ended = false;
    } else if (request.target == utf8) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, utf8, 8,
                          std::uint32_t(text.size()), text.constData());
    } else {
      // A property of None in the notify refuses an unsupported target.
      answered = XCB_ATOM_NONE;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = answered;
    // With an empty event mask, X delivers the event to the client that created the requestor
    // window.
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(c);
  };

  std::vector<xcb_selection_request_event_t> waiting;
  for (;;) {
    bool cleared = false;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
      std::unique_ptr<xcb_generic_event_t, Free> event(raw);
      // Masking with 0x7f clears the bit that marks events sent through SendEvent.
      const int type = event->response_type & 0x7f;
      if (type == XCB_SELECTION_REQUEST && manner != Manner::silent) {
        const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(*event);
        // Only a held owner queues requests. A trickling owner answers at once and holds back its
        // chunks instead.
        if (held && manner == Manner::held) {
          waiting.push_back(request);
        } else {
          answer(request);
        }
      } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
        if (change.window != to || change.atom != into || change.state != XCB_PROPERTY_DELETE || ended) continue;
        // With some bytes already sent, this deletion asks for the second or a later chunk.
        const bool second = sent > 0;
        // The process ends without cleanup, and the X server then drops its connection and its
        // ownership.
        if (second && manner == Manner::dies) std::_Exit(0);
        if (second && manner == Manner::cuts) {
          // Killing the client that created the requestor window closes the reader's connection,
          // while this owner keeps running.
          xcb_kill_client(c, to);
          xcb_flush(c);
          continue;
        }
        if (second && held && manner == Manner::trickles) {
          chunkAsked = true;
          continue;
        }
        sendChunk();
      } else if (type == XCB_SELECTION_CLEAR) {
        // Only losing CLIPBOARD ends the loop. Losing PRIMARY does not.
        cleared |= reinterpret_cast<const xcb_selection_clear_event_t&>(*event).selection == clipboard;
      }
    }
    // Events xcb has already buffered do not make the descriptor readable, so the queue is drained
    // before poll blocks with no timeout.
    if (cleared || xcb_connection_has_error(c)) break;
    pollfd ready[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {released, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) continue;
    if (ready[1].revents & POLLIN) {
      signalfd_siginfo info{};
      if (::read(released, &info, sizeof info) > 0) held = false;
      // Queued requests are answered in the order they came, and the queue is left empty.
      for (const auto& request : std::exchange(waiting, {})) answer(request);
      // Only one held chunk is pending. Later chunks follow the reader's further deletions, since
      // held is now false.
      if (std::exchange(chunkAsked, false) && !ended) sendChunk();
    }
  }
  xcb_disconnect(c);
  return 0;
}

}  // namespace XClipboardOwner
