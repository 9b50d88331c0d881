# The X client calls the app benchmarks drive the virtual screen with,
# through ctypes (libX11, libXdamage and libXtst; no headers needed): a
# window's damage as it comes, its pixels, and keys, buttons and pointer
# moves sent through XTest, so that a moment taken here is the input's own.
import ctypes, select, sys, time

x = ctypes.cdll.LoadLibrary("libX11.so.6")
damage = ctypes.cdll.LoadLibrary("libXdamage.so.1")
xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
display_p = ctypes.c_void_p

class Rect(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]
class DamageNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", display_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("area", Rect), ("geometry", Rect)]
class MapNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", display_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]
class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", DamageNotify), ("map", MapNotify), ("pad", ctypes.c_long * 24)]
class Image(ctypes.Structure):
    pass
Image._fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                  ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                  ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                  ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                  ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p),
                  ("create_image", ctypes.c_void_p), ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(Image))),
                  ("get_pixel", ctypes.c_void_p), ("put_pixel", ctypes.c_void_p), ("sub_image", ctypes.c_void_p),
                  ("add_pixel", ctypes.c_void_p)]
class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("pad", ctypes.c_long * 32)]

x.XOpenDisplay.restype = display_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XConnectionNumber.argtypes = [display_p]
x.XPending.argtypes = [display_p]
x.XNextEvent.argtypes = [display_p, ctypes.c_void_p]
x.XFlush.argtypes = [display_p]
x.XSync.argtypes = [display_p, ctypes.c_int]
x.XGetWindowAttributes.argtypes = [display_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
x.XGetImage.restype = ctypes.POINTER(Image)
x.XGetImage.argtypes = [display_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [display_p, ctypes.c_ulong]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [display_p]
x.XSelectInput.argtypes = [display_p, ctypes.c_ulong, ctypes.c_long]
x.XTranslateCoordinates.argtypes = [display_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(ctypes.c_ulong)]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [display_p, ctypes.c_char_p, ctypes.c_int]
x.XGetWindowProperty.argtypes = [display_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                 ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x.XFree.argtypes = [ctypes.c_void_p]
x.XSetInputFocus.argtypes = [display_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
damage.XDamageQueryExtension.argtypes = [display_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
damage.XDamageCreate.restype = ctypes.c_ulong
damage.XDamageCreate.argtypes = [display_p, ctypes.c_ulong, ctypes.c_int]
xtest.XTestFakeKeyEvent.argtypes = [display_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeMotionEvent.argtypes = [display_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeButtonEvent.argtypes = [display_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
fixes = ctypes.cdll.LoadLibrary("libXfixes.so.3")


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort), ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.c_void_p), ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


fixes.XFixesQueryExtension.argtypes = [display_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
fixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
fixes.XFixesGetCursorImage.argtypes = [display_p]

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class Screen:
    """One connection to the X server of $DISPLAY."""

    def __init__(self, who):
        self.who = who
        self.display = x.XOpenDisplay(None)
        if not self.display: sys.exit(who + ": no X display")
        base, error = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(self.display, ctypes.byref(base), ctypes.byref(error)):
            sys.exit(who + ": the X server has no DAMAGE extension")
        self.damage_event = base.value
        self.connection = x.XConnectionNumber(self.display)
        self.root = x.XDefaultRootWindow(self.display)

    def size(self, window):
        attributes = Attributes()
        x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes))
        return attributes.width, attributes.height

    def origin(self, window):
        """Where the window's top left corner lies on the screen."""
        left, top, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        x.XTranslateCoordinates(self.display, window, self.root, 0, 0, ctypes.byref(left), ctypes.byref(top),
                                ctypes.byref(child))
        return left.value, top.value

    def watch_damage(self, window):
        # Raw rectangles: an event for every drawing, none merged or held
        # back until repaired.
        damage.XDamageCreate(self.display, window, 0)
        x.XSync(self.display, 0)

    def watch_maps(self):
        """MapNotify for every top-level window mapped from now on."""
        x.XSelectInput(self.display, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        x.XSync(self.display, 0)

    def pid_of(self, window):
        """The _NET_WM_PID the window carries, if any."""
        atom = x.XInternAtom(self.display, b"_NET_WM_PID", 0)
        kind, form, count, left, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if x.XGetWindowProperty(self.display, window, atom, 0, 1, 0, 0, ctypes.byref(kind), ctypes.byref(form),
                                ctypes.byref(count), ctypes.byref(left), ctypes.byref(data)) != 0 or not data.value:
            return None
        pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0] if count.value == 1 and form.value == 32 else None
        x.XFree(data)
        return pid

    def events(self, until):
        """(moment, kind, value) for each event until that moment: kind
        "damage" with the damaged rectangle, or "map" with the window."""
        event = Event()
        while True:
            if not x.XPending(self.display):
                left = until - time.monotonic()
                if left <= 0: return
                select.select([self.connection], [], [], left)
                continue
            x.XNextEvent(self.display, ctypes.byref(event))
            if event.type == self.damage_event:
                a = event.damage.area
                yield time.monotonic(), "damage", (a.x, a.y, a.width, a.height)
            elif event.type == MAP_NOTIFY:
                yield time.monotonic(), "map", event.map.window

    def damage(self, until):
        """The damaged rectangles, each with the moment it came, until then."""
        for moment, kind, value in self.events(until):
            if kind == "damage": yield moment, value

    def rows(self, window, left, top, w, h):
        """The window's pixels in that box, one bytes object a row, and the
        bytes a pixel takes."""
        image = x.XGetImage(self.display, window, left, top, w, h, ~0 & 0xFFFFFFFFFFFFFFFF, 2)  # ZPixmap
        if not image: sys.exit(self.who + ": the window's pixels could not be read")
        i = image.contents
        data = ctypes.string_at(i.data, i.bytes_per_line * h)
        step, used = i.bytes_per_line, w * i.bits_per_pixel // 8
        i.destroy_image(image)
        return [data[r * step:r * step + used] for r in range(h)], i.bits_per_pixel // 8

    def key(self, name):
        code = x.XKeysymToKeycode(self.display, x.XStringToKeysym(name))
        xtest.XTestFakeKeyEvent(self.display, code, 1, 0)
        xtest.XTestFakeKeyEvent(self.display, code, 0, 0)
        x.XFlush(self.display)

    def point(self, window, left, top):
        """The pointer onto that point of the window."""
        ox, oy = self.origin(window)
        xtest.XTestFakeMotionEvent(self.display, -1, ox + left, oy + top, 0)
        x.XFlush(self.display)

    def click(self, button):
        xtest.XTestFakeButtonEvent(self.display, button, 1, 0)
        xtest.XTestFakeButtonEvent(self.display, button, 0, 0)
        x.XFlush(self.display)

    def press(self, button):
        xtest.XTestFakeButtonEvent(self.display, button, 1, 0)
        x.XFlush(self.display)

    def release(self, button):
        xtest.XTestFakeButtonEvent(self.display, button, 0, 0)
        x.XFlush(self.display)

    def cursor(self):
        """What the pointer looks like now (XFixes): its serial, size and
        hot spot, the same for the same cursor, so a control that sets a
        cursor of its own can be found from outside."""
        base, error = ctypes.c_int(), ctypes.c_int()
        if not fixes.XFixesQueryExtension(self.display, ctypes.byref(base), ctypes.byref(error)):
            sys.exit(self.who + ": the X server has no XFIXES extension")
        image = fixes.XFixesGetCursorImage(self.display)
        if not image: return None
        i = image.contents
        seen = (i.cursor_serial, i.width, i.height, i.xhot, i.yhot)
        x.XFree(image)
        return seen

    def focus(self, window):
        # No window manager gives the window the keyboard's focus.
        x.XSetInputFocus(self.display, window, 1, 0)  # RevertToPointerRoot, CurrentTime
        x.XSync(self.display, 0)
