/* Preloaded into a program by desktop_bench.py --breakdown: records when the
 * program reaches the calls that make up its start-up (the display, fonts,
 * dock requests, round trips) and writes them to $TREZ_TRACE_OUT when the
 * program first blocks for good (poll with no timeout), i.e. start-up is over.
 * Times are CLOCK_MONOTONIC in ms, comparable with the bench's own clock. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

enum { kMax = 256 };
static struct { const char* what; double t; } rows[kMax];
static int n_rows, dumped;
static double reply_ms, font_ms;
static int replies;

static void mark(const char* what) {
    if (n_rows < kMax) rows[n_rows].what = what, rows[n_rows++].t = now_ms();
}

/* Through a void** as POSIX advises: ISO C has no object-to-function cast. */
#define REAL(name) static __typeof__(name)* real; if (!real) *(void**)(&real) = dlsym(RTLD_NEXT, #name)

static void dump(void);

/* A client that never polls on two descriptors (the floor) is traced until
 * it is told to end; the program installs its own handler, which wins. */
static void on_term(int sig) {
    if (!dumped) dump();
    signal(sig, SIG_DFL);
    raise(sig);
}

__attribute__((constructor)) static void start(void) {
    mark("loaded");
    signal(SIGTERM, on_term);
}

static void dump(void) {
    dumped = 1;
    const char* path = getenv("TREZ_TRACE_OUT");
    FILE* f = path ? fopen(path, "w") : NULL;
    if (!f) return;
    for (int i = 0; i < n_rows; ++i) fprintf(f, "%.3f %s\n", rows[i].t, rows[i].what);
    fprintf(f, "%.3f replies %d %.3f\n", now_ms(), replies, reply_ms);
    fprintf(f, "%.3f fonts %.3f\n", now_ms(), font_ms);
    fclose(f);
}

Display* XOpenDisplay(const char* name) {
    REAL(XOpenDisplay);
    mark("open-display");
    Display* d = real(name);
    mark("display-open");
    return d;
}

Status _XReply(Display* d, void* r, int extra, Bool discard);
Status _XReply(Display* d, void* r, int extra, Bool discard) {
    REAL(_XReply);
    double t = now_ms();
    Status s = real(d, r, extra, discard);
    if (!dumped) reply_ms += now_ms() - t, ++replies;
    return s;
}

Status XSendEvent(Display* d, Window w, Bool propagate, long mask, XEvent* ev) {
    REAL(XSendEvent);
    if (ev->type == ClientMessage && ev->xclient.data.l[1] == 0) mark("dock-request");
    return real(d, w, propagate, mask, ev);
}

/* Everything fontconfig and FreeType do for the program, summed. */
#define TIMED(ret, name, params, args)        \
    ret name params {                         \
        REAL(name);                           \
        double t = now_ms();                  \
        mark(#name);                          \
        ret r = real args;                    \
        if (!dumped) font_ms += now_ms() - t; \
        return r;                             \
    }
typedef int FcBool_;
typedef int FT_Error_;
TIMED(FcBool_, FcInit, (void), ())
TIMED(FT_Error_, FT_Init_FreeType, (void* lib), (lib))
TIMED(FT_Error_, FT_New_Face, (void* lib, const char* path, long index, void* face), (lib, path, index, face))
TIMED(void*, FcFontSort, (void* c, void* p, int trim, void* cs, void* res), (c, p, trim, cs, res))

int poll(struct pollfd* fds, nfds_t n, int timeout) {
    REAL(poll);
    if (timeout < 0 && !dumped && n >= 2) {
        mark("blocks");
        dump();
        dumped = 1;
    }
    return real(fds, n, timeout);
}
