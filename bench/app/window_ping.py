#!/usr/bin/python3
# How long a window's thread goes without answering, timed from outside.
# Sends _NET_WM_PING to a window every EVERY_MS (default 5) and times each
# answer, which Qt sends from the thread that handles X events (the window's
# thread). A ping not yet answered holds back no new ones, so the longest
# latency is the longest time that thread took no X event.
#
#   window_ping.py WINDOW SECONDS OUT [EVERY_MS]
#
# WINDOW is an X window id (e.g. from `xdotool search --onlyvisible --pid
# PID`); OUT gets "t_answered latency_ms" a line (the ping went out at
# t_answered - latency, both on time.time()); standard output a summary.
# The benches import `Pinger`, which does the same on a thread of its own
# until it is stopped. Needs DISPLAY and libX11.
import ctypes, select, sys, threading, time

x = ctypes.cdll.LoadLibrary("libX11.so.6")
P = ctypes.c_void_p
x.XOpenDisplay.restype = P
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XCloseDisplay.argtypes = [P]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [P]
x.XConnectionNumber.argtypes = [P]
x.XPending.argtypes = [P]
x.XNextEvent.argtypes = [P, ctypes.c_void_p]
x.XFlush.argtypes = [P]
x.XSync.argtypes = [P, ctypes.c_int]
x.XSelectInput.argtypes = [P, ctypes.c_ulong, ctypes.c_long]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [P, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [P, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int), ("display", P),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33


class Pinger(threading.Thread):
    """Pings `window` every `every` seconds from start() until stop(); each
    answer is kept as (moment answered, latency in ms), moments on
    time.time()."""

    def __init__(self, window, every=0.005):
        super().__init__(daemon=True)
        self.window, self.every = window, every
        self.answers = []
        self.unanswered = 0
        self.stopping = threading.Event()

    def stop(self):
        self.stopping.set()
        self.join()

    def run(self):
        d = x.XOpenDisplay(None)
        if not d: sys.exit("window_ping: no X display")
        root = x.XDefaultRootWindow(d)
        # The answer goes to the root window, with SubstructureNotify and
        # SubstructureRedirect as its mask.
        x.XSelectInput(d, root, (1 << 19) | (1 << 17))
        x.XSync(d, 0)
        protocols = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
        ping = x.XInternAtom(d, b"_NET_WM_PING", 0)
        fd = x.XConnectionNumber(d)
        sent, seq, due, end = {}, 1, time.time(), None
        out, into = Event(), Event()
        # After stop(), the pings out are waited for up to 5 s.
        while end is None or (sent and time.time() < end + 5):
            now = time.time()
            if end is None and self.stopping.is_set(): end = now
            if end is None and now >= due:
                out.xclient.type = CLIENT_MESSAGE
                out.xclient.window = self.window
                out.xclient.message_type = protocols
                out.xclient.format = 32
                out.xclient.data[0], out.xclient.data[1] = ping, 0
                out.xclient.data[2], out.xclient.data[3] = self.window, seq
                x.XSendEvent(d, self.window, 0, 0, ctypes.byref(out))
                x.XFlush(d)
                sent[seq] = now
                seq += 1
                due = max(due + self.every, now)
            select.select([fd], [], [], max(0, min(0.001, due - time.time())))
            while x.XPending(d):
                x.XNextEvent(d, ctypes.byref(into))
                if into.type == CLIENT_MESSAGE and into.xclient.message_type == protocols and \
                        into.xclient.data[0] == ping and into.xclient.data[3] in sent:
                    t = time.time()
                    self.answers.append((t, (t - sent.pop(into.xclient.data[3])) * 1000))
        self.unanswered = len(sent)
        x.XCloseDisplay(d)

    def between(self, start, end):
        """The latencies of the pings sent from `start` to `end`."""
        return [ms for t, ms in self.answers if start <= t - ms / 1000 <= end]


def summary(latencies):
    """max, p99 and median in ms, and how many passed 50 and 100 ms."""
    if not latencies: return None
    s = sorted(latencies)
    return {"max": s[-1], "p99": s[int(0.99 * (len(s) - 1))], "median": s[len(s) // 2],
            "over50": sum(1 for v in s if v > 50), "over100": sum(1 for v in s if v > 100), "pings": len(s)}


if __name__ == "__main__":
    window, seconds, path = int(sys.argv[1], 0), float(sys.argv[2]), sys.argv[3]
    pinger = Pinger(window, float(sys.argv[4]) / 1000 if len(sys.argv) > 4 else 0.005)
    pinger.start()
    time.sleep(seconds)
    pinger.stop()
    with open(path, "w") as out:
        for t, ms in pinger.answers: out.write("%.4f %.2f\n" % (t, ms))
    s = summary([ms for _, ms in pinger.answers])
    if s:
        print("pings %d answered %d unanswered %d max_ms %.1f p99_ms %.1f median_ms %.2f over50 %d over100 %d" % (
            s["pings"] + pinger.unanswered, s["pings"], pinger.unanswered, s["max"], s["p99"], s["median"],
            s["over50"], s["over100"]))
    else:
        print("pings answered 0")
