#include "visual/x_clipboard.hpp"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <unistd.h>

namespace XClipboard {
namespace {

using Clock = std::chrono::steady_clock;

struct Free {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

// Closing the connection also destroys the reader's window: an owner still
// sending INCR chunks then fails on its next write and stops.
struct Connection {
  xcb_connection_t* c = nullptr;
  ~Connection() {
    if (c) xcb_disconnect(c);
  }
};

// An eventfd that turns readable once the caller asks the read to stop, so
// a wait on the owner wakes for it.
class StopWake {
 public:
  explicit StopWake(const std::stop_token& stop)
      : fd_(stop.stop_possible() ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1) {
    if (fd_ < 0) return;
    wake_.emplace(stop, [fd = fd_] {
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
    });
  }
  ~StopWake() {
    // The callback goes first: it may be writing to the descriptor.
    wake_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  StopWake(const StopWake&) = delete;
  StopWake& operator=(const StopWake&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
  std::optional<std::stop_callback<std::function<void()>>> wake_;
};

// What a wait on the owner watches besides the event it waits for.
struct Watch {
  xcb_connection_t* c;
  // The owner's window, whose destruction ends the read.
  xcb_window_t owner;
  const std::stop_token& stop;
  int stopFd;
};

// The next event `wanted` takes, dropping the others; or why none came:
// the deadline passed, the owner went, the connection broke or the caller
// asked to stop.
std::expected<Reply<xcb_generic_event_t>, Outcome> next(const Watch& watch, Clock::time_point deadline,
                                                        const std::function<bool(const xcb_generic_event_t&)>& wanted) {
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(watch.c)) {
      Reply<xcb_generic_event_t> held(event);
      if ((held->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
          reinterpret_cast<const xcb_destroy_notify_event_t&>(*held).window == watch.owner) {
        return std::unexpected(Outcome::ownerGone);
      }
      if (wanted(*held)) return held;
    }
    if (xcb_connection_has_error(watch.c)) return std::unexpected(Outcome::lost);
    if (watch.stop.stop_requested()) return std::unexpected(Outcome::stopped);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::unexpected(Outcome::noAnswer);
    pollfd ready[2] = {{xcb_get_file_descriptor(watch.c), POLLIN, 0}, {watch.stopFd, POLLIN, 0}};
    ::poll(ready, watch.stopFd >= 0 ? 2 : 1, int(left));
  }
}

Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, bool remove,
                                         std::uint32_t longs) {
  return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
      c, xcb_get_property(c, remove, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
}

}  // namespace

Read read(const std::string& display, const Ask& ask, std::stop_token stop) {
  Read out;
  const auto ended = [&](Outcome outcome) {
    out.outcome = outcome;
    return out;
  };
  const qsizetype largest = std::max<qsizetype>(ask.largestBytes, 0);
  // However the owner trickles its chunks, the read ends within a few
  // patiences: a worker waiting on it holds the app's quitting.
  const auto last = Clock::now() + 2 * ask.patience;
  const auto until = [&] { return std::min(Clock::now() + ask.patience, last); };
  int screenNumber = 0;
  Connection connection{xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber)};
  xcb_connection_t* c = connection.c;
  if (xcb_connection_has_error(c)) return ended(Outcome::unreachable);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return ended(Outcome::unreachable);

  const QByteArray markerName = ask.marker.toUtf8();
  const std::string_view names[] = {ask.primary ? "PRIMARY" : "CLIPBOARD",
                                    "UTF8_STRING",
                                    "INCR",
                                    "TARGETS",
                                    "_BRAMBLECOT_PASTE",
                                    std::string_view(markerName.constData(), std::size_t(markerName.size()))};
  xcb_intern_atom_cookie_t cookies[std::size(names)];
  for (std::size_t i = 0; i < std::size(names); ++i) {
    cookies[i] = xcb_intern_atom(c, 0, std::uint16_t(names[i].size()), names[i].data());
  }
  xcb_atom_t atoms[std::size(names)] = {};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
    if (!reply) return ended(Outcome::lost);
    atoms[i] = names[i].empty() ? xcb_atom_t(XCB_ATOM_NONE) : reply->atom;
  }
  const auto [selection, utf8, incr, targets, into, markerAtom] = atoms;

  Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  if (!owner) return ended(Outcome::lost);
  if (owner->owner == XCB_WINDOW_NONE) return ended(Outcome::none);
  // Told when the owner's window goes, as it does when the owner's program
  // ends, so a transfer it will never finish ends at once rather than after
  // the patience. Gone already, it cannot serve.
  const std::uint32_t ownerEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  if (Reply<xcb_generic_error_t> refused{xcb_request_check(
          c, xcb_change_window_attributes_checked(c, owner->owner, XCB_CW_EVENT_MASK, &ownerEvents))}) {
    return ended(Outcome::ownerGone);
  }
  if (xcb_connection_has_error(c)) return ended(Outcome::lost);

  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);

  const StopWake wake(stop);
  const Watch watch{c, owner->owner, stop, wake.fd()};
  // Whether the owner put `target` into the property (false when it said
  // no), or why it did not answer.
  const auto convert = [&](xcb_atom_t target) -> std::expected<bool, Outcome> {
    xcb_convert_selection(c, window, selection, target, into, XCB_CURRENT_TIME);
    xcb_flush(c);
    const auto notice = next(watch, until(), [&](const xcb_generic_event_t& event) {
      if ((event.response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
      const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
      return notify.requestor == window && notify.selection == selection && notify.target == target;
    });
    if (!notice) return std::unexpected(notice.error());
    return reinterpret_cast<const xcb_selection_notify_event_t&>(**notice).property == into;
  };

  // What the owner offers, to tell text from none, and the marker.
  const auto offers = convert(targets);
  if (!offers) return ended(offers.error());
  if (*offers) {
    const auto offered = property(c, window, into, true, 4096);
    if (!offered) return ended(Outcome::lost);
    if (offered->format == 32) {
      const auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(offered.get()));
      const int count = xcb_get_property_value_length(offered.get()) / 4;
      for (int i = 0; i < count; ++i) out.marked |= markerAtom != XCB_ATOM_NONE && list[i] == markerAtom;
    }
  }

  const auto converted = convert(utf8);
  if (!converted) return ended(converted.error());
  if (!*converted) return ended(Outcome::none);
  // Its size and kind first, without its bytes.
  const auto head = property(c, window, into, false, 0);
  if (!head) return ended(Outcome::lost);
  QByteArray bytes;
  if (head->type != incr) {
    const qsizetype size = qsizetype(head->bytes_after);
    if (size > largest && !ask.keepsStart) {
      xcb_delete_property(c, window, into);
      xcb_flush(c);
      return ended(Outcome::tooLarge);
    }
    const qsizetype taken = std::min(size, largest);
    const auto whole = property(c, window, into, true, std::uint32_t((taken + 3) / 4));
    if (!whole) return ended(Outcome::lost);
    bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(whole.get())),
                       std::min<qsizetype>(xcb_get_property_value_length(whole.get()), taken));
    out.cut = size > taken;
  } else {
    // The INCR value is at least the text's size; taking it away asks for
    // the first chunk.
    const auto announced = property(c, window, into, true, 1);
    if (!announced) return ended(Outcome::lost);
    if (xcb_get_property_value_length(announced.get()) >= 4) {
      std::uint32_t size = 0;
      std::memcpy(&size, xcb_get_property_value(announced.get()), 4);
      if (qsizetype(size) > largest && !ask.keepsStart) return ended(Outcome::tooLarge);
    }
    xcb_flush(c);
    for (;;) {
      const auto chunk = next(watch, until(), [&](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        return notify.window == window && notify.atom == into && notify.state == XCB_PROPERTY_NEW_VALUE;
      });
      if (!chunk) return ended(chunk.error());
      // Never more than one past the bound is read.
      const std::uint32_t room = std::uint32_t((largest - bytes.size()) / 4 + 1);
      const auto piece = property(c, window, into, true, room);
      if (!piece) return ended(Outcome::lost);
      const int length = xcb_get_property_value_length(piece.get());
      const char* value = static_cast<const char*>(xcb_get_property_value(piece.get()));
      if (piece->bytes_after > 0 || bytes.size() + length > largest) {
        if (!ask.keepsStart) return ended(Outcome::tooLarge);
        // The rest is never asked for: closing the connection ends the
        // transfer on the owner's side.
        bytes.append(value, largest - bytes.size());
        out.cut = true;
        break;
      }
      if (length == 0) break;
      bytes.append(value, length);
      xcb_flush(c);
    }
  }
  out.outcome = Outcome::text;
  out.text = out.cut ? wholeCharacters(bytes) : QString::fromUtf8(bytes);
  return out;
}

QString wholeCharacters(const QByteArray& bytes) {
  qsizetype end = bytes.size();
  // Back over at most three continuation bytes to the last character's
  // first byte, which says how long the character is.
  for (qsizetype first = end - 1; first >= 0 && first >= end - 4; --first) {
    const auto byte = static_cast<unsigned char>(bytes[first]);
    if ((byte & 0xC0) == 0x80) continue;
    const qsizetype length = byte < 0x80             ? 1
                             : (byte & 0xE0) == 0xC0 ? 2
                             : (byte & 0xF0) == 0xE0 ? 3
                             : (byte & 0xF8) == 0xF0 ? 4
                                                     : 1;
    if (end - first < length) end = first;
    break;
  }
  return QString::fromUtf8(bytes.constData(), end);
}

}  // namespace XClipboard
