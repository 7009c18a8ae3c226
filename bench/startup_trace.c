/* Preloaded into a program by desktop_bench.py --breakdown: records when the
 * program reaches the calls that make up its start-up (the display, fonts,
 * dock requests, round trips) and writes them to $TREZ_TRACE_OUT when the
 * program first blocks for good (poll with no timeout), i.e. start-up is over.
 * Times are CLOCK_MONOTONIC in ms, comparable with the bench's own clock. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

enum { kMax = 256 };
static struct { const char* what; double t; } rows[kMax];
static int n_rows, dumped;
static double reply_ms, font_ms, dlopen_ms;
static int replies, replies_first_dock = -1, libs_first_dock = -1, docks;
static char opened[1024];  /* what the program dlopen()ed before it blocked */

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
    fprintf(f, "%.3f first-dock %d %d\n", now_ms(), replies_first_dock, libs_first_dock);
    fprintf(f, "%.3f on-demand %.3f %s\n", now_ms(), dlopen_ms, opened[0] ? opened : "-");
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
    if (!dumped) {
        reply_ms += now_ms() - t, ++replies;
        /* Who waited: the Xlib or extension call that asked. */
        Dl_info info;
        if (dladdr(__builtin_return_address(0), &info) && info.dli_sname) mark(info.dli_sname);
        else mark("reply");
    }
    return s;
}

static int count_object(struct dl_phdr_info* info, size_t size, void* n) {
    (void)size;
    /* The program itself and the vDSO have no file name of their own. */
    if (info->dlpi_name && info->dlpi_name[0] && !strstr(info->dlpi_name, "linux-vdso") &&
        !strstr(info->dlpi_name, "startup_trace"))
        ++*(int*)n;
    return 0;
}

Status XSendEvent(Display* d, Window w, Bool propagate, long mask, XEvent* ev) {
    REAL(XSendEvent);
    if (ev->type == ClientMessage && ev->xclient.data.l[1] == 0) {
        mark("dock-request");
        /* A call that strace shows by name, so that a log of system calls
         * can be cut at the first dock request. */
        if (docks == 0 && getenv("TREZ_TRACE_SYSCALLS")) access("/trez-trace/first-dock-request", F_OK);
        if (docks++ == 0) {
            replies_first_dock = replies;
            libs_first_dock = 0;
            dl_iterate_phdr(count_object, &libs_first_dock);
        }
    }
    return real(d, w, propagate, mask, ev);
}

/* Libraries a program loads on demand: when, and how long it took. */
void* dlopen(const char* file, int flags) {
    REAL(dlopen);
    double t = now_ms();
    void* h = real(file, flags);
    if (!dumped && file) {
        dlopen_ms += now_ms() - t;
        const char* base = strrchr(file, '/') ? strrchr(file, '/') + 1 : file;
        size_t used = strlen(opened);
        snprintf(opened + used, sizeof opened - used, "%s%s%s", used ? "," : "", base, h ? "" : "(failed)");
        mark("dlopen-call");
    }
    return h;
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
