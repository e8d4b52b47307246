/* quib_sim: the desktop simulator backend. The kit's thread converts each presented frame's
 * boxes into a staging image and wakes the simulator's thread, which owns every SDL object
 * (window, renderer, texture, event queue): it uploads what changed once per wake, renders,
 * and writes the mouse, its wheel and the keyboard into the input pipe as evdev records. The
 * kit is reached only through the callbacks of its backend table.
 *
 * Sections: [SECTION] state, [SECTION] keys, [SECTION] input records, [SECTION] frames,
 * [SECTION] simulator thread, [SECTION] backend. */
#define _GNU_SOURCE

#include "quib_sim.h"
#include "quib_sim_fit.h"

#include <SDL2/SDL.h>

#include <errno.h> /* program_invocation_short_name */
#include <fcntl.h>
#include <linux/input.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* [SECTION] state ------------------------------------------------------------------------- */

enum { STARTING, RUNNING, FAILED };

typedef struct sim {
    /* Fixed between open and close; scale as asked until the simulator's thread fits the
     * window to the screen, before open returns. */
    int w, h, bpp, scale;
    void (*request_exit)(void);
    int input_fd; /* write end of the input pipe; the kit reads the other */
    pthread_t thread;

    /* Under m: the start handshake, the staging image, what changed since the last upload. */
    pthread_mutex_t m;
    pthread_cond_t started;
    int state;
    uint32_t *staging;  /* w * h XRGB8888 pixels */
    int dl, dt, dr, db; /* changed box, exclusive right and bottom; empty when dl >= dr */
    int wake_pending;   /* a wake event is queued and not yet taken */
    int quit;

    /* The simulator thread's alone. */
    SDL_Window *window;
    SDL_Renderer *renderer;
    SDL_Texture *texture;
    int finger_down;
} sim;

static sim g_sim = {
    .input_fd = -1, .m = PTHREAD_MUTEX_INITIALIZER, .started = PTHREAD_COND_INITIALIZER};
static atomic_int g_open;    /* 1 between a successful open and close */
static int g_next_scale = 1; /* set by quib_sim_backend, read by open: the kit's thread */
static _Atomic uint64_t g_frames, g_upload_ns, g_render_ns, g_convert_ns, g_presents;

static uint64_t now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

/* [SECTION] keys -------------------------------------------------------------------------- */

/* SDL scancodes (USB usage codes) to the evdev codes the device's keys send; 0: no key. */
static const uint16_t kKeyOf[SDL_NUM_SCANCODES] = {
    [SDL_SCANCODE_A] = KEY_A,
    [SDL_SCANCODE_B] = KEY_B,
    [SDL_SCANCODE_C] = KEY_C,
    [SDL_SCANCODE_D] = KEY_D,
    [SDL_SCANCODE_E] = KEY_E,
    [SDL_SCANCODE_F] = KEY_F,
    [SDL_SCANCODE_G] = KEY_G,
    [SDL_SCANCODE_H] = KEY_H,
    [SDL_SCANCODE_I] = KEY_I,
    [SDL_SCANCODE_J] = KEY_J,
    [SDL_SCANCODE_K] = KEY_K,
    [SDL_SCANCODE_L] = KEY_L,
    [SDL_SCANCODE_M] = KEY_M,
    [SDL_SCANCODE_N] = KEY_N,
    [SDL_SCANCODE_O] = KEY_O,
    [SDL_SCANCODE_P] = KEY_P,
    [SDL_SCANCODE_Q] = KEY_Q,
    [SDL_SCANCODE_R] = KEY_R,
    [SDL_SCANCODE_S] = KEY_S,
    [SDL_SCANCODE_T] = KEY_T,
    [SDL_SCANCODE_U] = KEY_U,
    [SDL_SCANCODE_V] = KEY_V,
    [SDL_SCANCODE_W] = KEY_W,
    [SDL_SCANCODE_X] = KEY_X,
    [SDL_SCANCODE_Y] = KEY_Y,
    [SDL_SCANCODE_Z] = KEY_Z,
    [SDL_SCANCODE_1] = KEY_1,
    [SDL_SCANCODE_2] = KEY_2,
    [SDL_SCANCODE_3] = KEY_3,
    [SDL_SCANCODE_4] = KEY_4,
    [SDL_SCANCODE_5] = KEY_5,
    [SDL_SCANCODE_6] = KEY_6,
    [SDL_SCANCODE_7] = KEY_7,
    [SDL_SCANCODE_8] = KEY_8,
    [SDL_SCANCODE_9] = KEY_9,
    [SDL_SCANCODE_0] = KEY_0,
    [SDL_SCANCODE_RETURN] = KEY_ENTER,
    [SDL_SCANCODE_KP_ENTER] = KEY_KPENTER,
    [SDL_SCANCODE_ESCAPE] = KEY_ESC,
    [SDL_SCANCODE_BACKSPACE] = KEY_BACKSPACE,
    [SDL_SCANCODE_TAB] = KEY_TAB,
    [SDL_SCANCODE_SPACE] = KEY_SPACE,
    [SDL_SCANCODE_MINUS] = KEY_MINUS,
    [SDL_SCANCODE_EQUALS] = KEY_EQUAL,
    [SDL_SCANCODE_LEFTBRACKET] = KEY_LEFTBRACE,
    [SDL_SCANCODE_RIGHTBRACKET] = KEY_RIGHTBRACE,
    [SDL_SCANCODE_BACKSLASH] = KEY_BACKSLASH,
    [SDL_SCANCODE_SEMICOLON] = KEY_SEMICOLON,
    [SDL_SCANCODE_APOSTROPHE] = KEY_APOSTROPHE,
    [SDL_SCANCODE_GRAVE] = KEY_GRAVE,
    [SDL_SCANCODE_COMMA] = KEY_COMMA,
    [SDL_SCANCODE_PERIOD] = KEY_DOT,
    [SDL_SCANCODE_SLASH] = KEY_SLASH,
    [SDL_SCANCODE_CAPSLOCK] = KEY_CAPSLOCK,
    [SDL_SCANCODE_F1] = KEY_F1,
    [SDL_SCANCODE_F2] = KEY_F2,
    [SDL_SCANCODE_F3] = KEY_F3,
    [SDL_SCANCODE_F4] = KEY_F4,
    [SDL_SCANCODE_F5] = KEY_F5,
    [SDL_SCANCODE_F6] = KEY_F6,
    [SDL_SCANCODE_F7] = KEY_F7,
    [SDL_SCANCODE_F8] = KEY_F8,
    [SDL_SCANCODE_F9] = KEY_F9,
    [SDL_SCANCODE_F10] = KEY_F10,
    [SDL_SCANCODE_F11] = KEY_F11,
    [SDL_SCANCODE_F12] = KEY_F12,
    [SDL_SCANCODE_INSERT] = KEY_INSERT,
    [SDL_SCANCODE_HOME] = KEY_HOME,
    [SDL_SCANCODE_PAGEUP] = KEY_PAGEUP,
    [SDL_SCANCODE_DELETE] = KEY_DELETE,
    [SDL_SCANCODE_END] = KEY_END,
    [SDL_SCANCODE_PAGEDOWN] = KEY_PAGEDOWN,
    [SDL_SCANCODE_RIGHT] = KEY_RIGHT,
    [SDL_SCANCODE_LEFT] = KEY_LEFT,
    [SDL_SCANCODE_DOWN] = KEY_DOWN,
    [SDL_SCANCODE_UP] = KEY_UP,
    [SDL_SCANCODE_LCTRL] = KEY_LEFTCTRL,
    [SDL_SCANCODE_LSHIFT] = KEY_LEFTSHIFT,
    [SDL_SCANCODE_LALT] = KEY_LEFTALT,
    [SDL_SCANCODE_RCTRL] = KEY_RIGHTCTRL,
    [SDL_SCANCODE_RSHIFT] = KEY_RIGHTSHIFT,
    [SDL_SCANCODE_RALT] = KEY_RIGHTALT,
    [SDL_SCANCODE_MUTE] = KEY_MUTE,
    [SDL_SCANCODE_VOLUMEUP] = KEY_VOLUMEUP,
    [SDL_SCANCODE_VOLUMEDOWN] = KEY_VOLUMEDOWN,
};

/* [SECTION] input records ----------------------------------------------------------------- */

enum { MAX_RECORDS = 4 };

typedef struct records {
    struct input_event ev[MAX_RECORDS];
    int n;
} records;

static void add(records *r, uint16_t type, uint16_t code, int32_t value) {
    if (r->n == MAX_RECORDS) return;
    struct input_event *e = &r->ev[r->n++];
    memset(e, 0, sizeof *e);
    e->type = type;
    e->code = code;
    e->value = value;
}

/* One frame per write, far below PIPE_BUF, so the kit always reads whole records. The time
 * is the monotonic clock's, as a device set to it reports; the kit keeps its own. The pipe
 * never blocks this thread: should the kit stop reading, a full pipe drops the frame. */
static void send_frame(records *r) {
    add(r, EV_SYN, SYN_REPORT, 0);
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    for (int i = 0; i < r->n; ++i) {
        r->ev[i].input_event_sec = ts.tv_sec;
        r->ev[i].input_event_usec = ts.tv_nsec / 1000;
    }
    const ssize_t written = write(g_sim.input_fd, r->ev, (size_t)r->n * sizeof r->ev[0]);
    (void)written; /* whole or nothing: a frame a full pipe refused is lost, as on a device */
}

static int clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

/* Window coordinates to the surface's; a drag may leave the window. */
static void add_position(records *r, int wx, int wy) {
    add(r, EV_ABS, ABS_X, clamp(wx / g_sim.scale, 0, g_sim.w - 1));
    add(r, EV_ABS, ABS_Y, clamp(wy / g_sim.scale, 0, g_sim.h - 1));
}

static void on_button(const SDL_MouseButtonEvent *b) {
    if (b->button != SDL_BUTTON_LEFT) return;
    const int down = b->state == SDL_PRESSED;
    if (down == g_sim.finger_down) return;
    g_sim.finger_down = down;
    records r = {.n = 0};
    add(&r, EV_KEY, BTN_TOUCH, down);
    if (down) add_position(&r, b->x, b->y);
    send_frame(&r);
}

static void on_motion(const SDL_MouseMotionEvent *m) {
    if (!g_sim.finger_down) return;
    records r = {.n = 0};
    add_position(&r, m->x, m->y);
    send_frame(&r);
}

/* The wheel as the pointer's position and the steps, away from the user positive, as evdev
 * counts REL_WHEEL. No finger goes down for it: only the kit's standard behaviour reads it
 * (a list under the pointer scrolls), so a program that never asked for that sees nothing. */
static void on_wheel(const SDL_MouseWheelEvent *w) {
    const int steps = w->direction == SDL_MOUSEWHEEL_FLIPPED ? -w->y : w->y;
    if (steps == 0) return;
#if SDL_VERSION_ATLEAST(2, 26, 0)
    const int wx = w->mouseX, wy = w->mouseY;
#else
    int wx = 0, wy = 0;
    SDL_GetMouseState(&wx, &wy);
#endif
    records r = {.n = 0};
    add_position(&r, wx, wy);
    add(&r, EV_REL, REL_WHEEL, steps);
    send_frame(&r);
}

static void on_key(const SDL_KeyboardEvent *k) {
    const SDL_Scancode sc = k->keysym.scancode;
    if (sc < 0 || sc >= SDL_NUM_SCANCODES || kKeyOf[sc] == 0) return;
    records r = {.n = 0};
    add(&r, EV_KEY, kKeyOf[sc], k->state == SDL_PRESSED ? (k->repeat ? 2 : 1) : 0);
    send_frame(&r);
}

/* [SECTION] frames ------------------------------------------------------------------------ */

/* The kit's own widening of RGB565 (its frame dump does the same): each channel's high bits
 * repeated into the low ones, so white stays 0xFF and black 0. */
static uint32_t xrgb_of_565(uint32_t v) {
    const uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

static void convert_box(const uint8_t *back, int pitch, int x, int y, int w, int h) {
    for (int row = y; row < y + h; ++row) {
        uint32_t *dst = g_sim.staging + (size_t)row * (size_t)g_sim.w + x;
        const uint8_t *src = back + (size_t)row * (size_t)pitch;
        if (g_sim.bpp == 16) {
            const uint16_t *px = (const uint16_t *)src + x;
            for (int i = 0; i < w; ++i) dst[i] = xrgb_of_565(px[i]);
        } else { /* red, green, blue from bit 31 down over 0xFF */
            const uint32_t *px = (const uint32_t *)src + x;
            for (int i = 0; i < w; ++i) dst[i] = px[i] >> 8;
        }
    }
}

static void unite_dirty(int l, int t, int r, int b) {
    if (g_sim.dl >= g_sim.dr) {
        g_sim.dl = l, g_sim.dt = t, g_sim.dr = r, g_sim.db = b;
        return;
    }
    if (l < g_sim.dl) g_sim.dl = l;
    if (t < g_sim.dt) g_sim.dt = t;
    if (r > g_sim.dr) g_sim.dr = r;
    if (b > g_sim.db) g_sim.db = b;
}

/* Boxes are cut to the surface: a backend trusts nothing it is handed to stay inside. */
static void sim_present(void *user, const uint8_t *back, int pitch, const int32_t *rects, int n) {
    (void)user;
    if (!atomic_load(&g_open) || !back || !rects) return;
    const uint64_t start = now_ns();
    pthread_mutex_lock(&g_sim.m);
    for (int i = 0; i < n; ++i) {
        const int64_t x = rects[4 * i], y = rects[4 * i + 1];
        const int64_t l = x < 0 ? 0 : x, t = y < 0 ? 0 : y;
        const int64_t r = x + rects[4 * i + 2] > g_sim.w ? g_sim.w : x + rects[4 * i + 2];
        const int64_t b = y + rects[4 * i + 3] > g_sim.h ? g_sim.h : y + rects[4 * i + 3];
        if (l >= r || t >= b) continue;
        convert_box(back, pitch, (int)l, (int)t, (int)(r - l), (int)(b - t));
        unite_dirty((int)l, (int)t, (int)r, (int)b);
    }
    const int wake = g_sim.dl < g_sim.dr && !g_sim.wake_pending;
    if (wake) g_sim.wake_pending = 1;
    pthread_mutex_unlock(&g_sim.m);
    g_convert_ns += now_ns() - start;
    ++g_presents;
    /* Pushing an event is the one SDL call made from another thread, and SDL makes it safe. */
    if (wake) {
        SDL_Event ev = {.type = SDL_USEREVENT};
        SDL_PushEvent(&ev);
    }
}

/* [SECTION] simulator thread -------------------------------------------------------------- */

static void render(void) {
    const uint64_t start = now_ns();
    SDL_RenderCopy(g_sim.renderer, g_sim.texture, NULL, NULL);
    SDL_RenderPresent(g_sim.renderer);
    g_render_ns += now_ns() - start;
}

/* At most one upload for however many frames were presented since the last one. */
static void show_frame(void) {
    pthread_mutex_lock(&g_sim.m);
    g_sim.wake_pending = 0;
    const SDL_Rect box = {g_sim.dl, g_sim.dt, g_sim.dr - g_sim.dl, g_sim.db - g_sim.dt};
    g_sim.dl = g_sim.dr = 0;
    if (box.w > 0 && box.h > 0) {
        const uint64_t start = now_ns();
        SDL_UpdateTexture(g_sim.texture, &box,
                          g_sim.staging + (size_t)box.y * (size_t)g_sim.w + box.x, g_sim.w * 4);
        g_upload_ns += now_ns() - start;
        ++g_frames;
    }
    const int quit = g_sim.quit;
    pthread_mutex_unlock(&g_sim.m);
    if (box.w > 0 && box.h > 0 && !quit) render();
}

/* 1 when the loop should end. */
static int handle(const SDL_Event *ev) {
    switch (ev->type) {
    case SDL_USEREVENT:
        show_frame();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        on_button(&ev->button);
        break;
    case SDL_MOUSEMOTION:
        on_motion(&ev->motion);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        on_key(&ev->key);
        break;
    case SDL_MOUSEWHEEL:
        on_wheel(&ev->wheel);
        break;
    case SDL_WINDOWEVENT:
        if (ev->window.event == SDL_WINDOWEVENT_EXPOSED) render();
        break;
    case SDL_QUIT:
        g_sim.request_exit();
        break;
    default:
        break;
    }
    pthread_mutex_lock(&g_sim.m);
    const int quit = g_sim.quit;
    pthread_mutex_unlock(&g_sim.m);
    return quit;
}

/* Without a display SDL falls back to drivers that show nothing; a window nobody sees would
 * take the application's frames and input, so the simulator refuses unless one was asked for
 * by name (SDL_VIDEODRIVER=offscreen, to measure without a screen). */
static int on_a_screen(void) {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver) return 0;
    if (strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0) return 1;
    const char *asked = getenv("SDL_VIDEODRIVER");
    return asked && strcmp(asked, driver) == 0;
}

/* The window opens on the first display (where SDL_WINDOWPOS_UNDEFINED puts it), at the largest
 * scale up to the one asked for that fits the display's usable area. The simulator cannot
 * reach the kit's log, so it tells of a smaller scale on standard error itself. */
static void fit_to_screen(void) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
    const int scale = quib_sim_fit_scale(g_sim.scale, g_sim.w, g_sim.h, usable.w, usable.h);
    if (scale != g_sim.scale)
        fprintf(stderr,
                "[quib_sim] WARN QUIB_SIM=%d: a %dx%d window does not fit the %dx%d screen; "
                "scale %d\n",
                g_sim.scale, g_sim.w * g_sim.scale, g_sim.h * g_sim.scale, usable.w, usable.h,
                scale);
    g_sim.scale = scale;
}

static int start_sdl(void) {
    /* The kit's log owns SIGINT and SIGTERM; SDL must not turn them into window closes. */
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "[quib_sim] WARN QUIB_SIM: no window: %s\n", SDL_GetError());
        return 0;
    }
    if (!on_a_screen()) {
        const char *driver = SDL_GetCurrentVideoDriver();
        fprintf(stderr,
                "[quib_sim] WARN QUIB_SIM: no window: no display (DISPLAY, WAYLAND_DISPLAY), "
                "only SDL's %s driver\n",
                driver ? driver : "no");
        return 0;
    }
    fit_to_screen();
    /* Named as the program is, so that a developer running two tells them apart. */
    const char *title = program_invocation_short_name[0] ? program_invocation_short_name : "quib";
    g_sim.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    g_sim.w * g_sim.scale, g_sim.h * g_sim.scale, 0);
    if (g_sim.window) g_sim.renderer = SDL_CreateRenderer(g_sim.window, -1, 0);
    if (g_sim.renderer)
        g_sim.texture = SDL_CreateTexture(g_sim.renderer, SDL_PIXELFORMAT_XRGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, g_sim.w, g_sim.h);
    if (!g_sim.texture) return 0;
    /* A new texture holds anything; until the first frame the window shows black. No frame
     * can be presented yet, so the staging image is still the zeros it was made with. */
    SDL_UpdateTexture(g_sim.texture, NULL, g_sim.staging, g_sim.w * 4);
    return 1;
}

static void stop_sdl(void) {
    if (g_sim.texture) SDL_DestroyTexture(g_sim.texture);
    if (g_sim.renderer) SDL_DestroyRenderer(g_sim.renderer);
    if (g_sim.window) SDL_DestroyWindow(g_sim.window);
    g_sim.texture = NULL;
    g_sim.renderer = NULL;
    g_sim.window = NULL;
    SDL_Quit();
}

static void set_state(int state) {
    pthread_mutex_lock(&g_sim.m);
    g_sim.state = state;
    pthread_cond_signal(&g_sim.started);
    pthread_mutex_unlock(&g_sim.m);
}

static void *sim_main(void *arg) {
    (void)arg;
    if (!start_sdl()) {
        stop_sdl();
        set_state(FAILED);
        return NULL;
    }
    set_state(RUNNING);
    for (;;) {
        SDL_Event ev;
        /* A wake that never arrived (a full event queue) costs at most this long a delay:
         * the thread then looks for a frame and for the end as if woken. */
        if (!SDL_WaitEventTimeout(&ev, 100)) ev.type = SDL_USEREVENT;
        if (handle(&ev)) break;
    }
    stop_sdl();
    return NULL;
}

/* [SECTION] backend ----------------------------------------------------------------------- */

static void release(void) {
    if (g_sim.input_fd >= 0) close(g_sim.input_fd);
    g_sim.input_fd = -1;
    free(g_sim.staging);
    g_sim.staging = NULL;
}

/* Signals go to the application's threads, never this one (a write to a pipe the kit closed
 * then fails with EPIPE instead of raising SIGPIPE). */
static int start_thread(void) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const int rc = pthread_create(&g_sim.thread, NULL, sim_main, NULL);
    pthread_sigmask(SIG_SETMASK, &old, NULL);
    if (rc != 0) return 0;
    pthread_setname_np(g_sim.thread, "quib_sim");
    pthread_mutex_lock(&g_sim.m);
    while (g_sim.state == STARTING) pthread_cond_wait(&g_sim.started, &g_sim.m);
    const int ok = g_sim.state == RUNNING;
    pthread_mutex_unlock(&g_sim.m);
    if (!ok) pthread_join(g_sim.thread, NULL);
    return ok;
}

static int sim_open(void *user, int width, int height, int bpp, void (*request_exit)(void)) {
    (void)user;
    if (atomic_load(&g_open) || width <= 0 || height <= 0 || (bpp != 16 && bpp != 32) ||
        !request_exit)
        return -2;
    int fds[2];
    g_sim.staging = calloc((size_t)width * (size_t)height, sizeof(uint32_t));
    if (!g_sim.staging || pipe2(fds, O_CLOEXEC) != 0) {
        free(g_sim.staging);
        g_sim.staging = NULL;
        return -2;
    }
    (void)fcntl(fds[1], F_SETFL, O_NONBLOCK);
    g_sim.input_fd = fds[1];
    g_sim.w = width;
    g_sim.h = height;
    g_sim.bpp = bpp;
    g_sim.scale = g_next_scale;
    g_sim.request_exit = request_exit;
    g_sim.state = STARTING;
    g_sim.dl = g_sim.dr = 0;
    g_sim.wake_pending = 0;
    g_sim.quit = 0;
    g_sim.finger_down = 0;
    g_frames = g_upload_ns = g_render_ns = g_convert_ns = g_presents = 0;
    if (!start_thread()) {
        close(fds[0]);
        release();
        return -2;
    }
    atomic_store(&g_open, 1);
    return fds[0];
}

static void sim_close(void *user) {
    (void)user;
    if (!atomic_exchange(&g_open, 0)) return;
    pthread_mutex_lock(&g_sim.m);
    g_sim.quit = 1;
    pthread_mutex_unlock(&g_sim.m);
    SDL_Event ev = {.type = SDL_USEREVENT};
    SDL_PushEvent(&ev);
    pthread_join(g_sim.thread, NULL);
    release();
}

static const quib_ui_backend kBackend = {NULL, sim_open, sim_present, sim_close};

const quib_ui_backend *quib_sim_backend(int scale) {
    g_next_scale = scale == 2 ? 2 : 1;
    return &kBackend;
}

void quib_sim_get_stats(quib_sim_stats *out) {
    if (!out) return;
    out->frames = g_frames;
    out->upload_ns = g_upload_ns;
    out->render_ns = g_render_ns;
    out->convert_ns = g_convert_ns;
    out->presents = g_presents;
}
