/* Asks an X window to close as a window manager does, with a WM_DELETE_WINDOW message
 * (Xvfb has no window manager to do it): x_close_window WINDOW-ID. Exits 0 once sent. */
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: x_close_window WINDOW-ID\n");
        return 2;
    }
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "x_close_window: no display\n");
        return 1;
    }
    const Window win = (Window)strtoul(argv[1], NULL, 0);
    XEvent ev = {0};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(dpy, win, False, NoEventMask, &ev);
    XCloseDisplay(dpy); /* flushes the request */
    return sent ? 0 : 1;
}
