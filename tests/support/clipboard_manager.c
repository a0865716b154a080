/* A minimal clipboard manager for tests: it owns CLIPBOARD_MANAGER, and when a program asks
 * it to save the clipboard (a conversion to SAVE_TARGETS) it copies every target the
 * clipboard's owner offers and then owns CLIPBOARD itself, serving the copies after the
 * program has gone. Prints "ready" once it owns the manager selection. Large transfers (INCR)
 * are not supported: tests keep their pictures small. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_TARGETS 32

static Display* dpy;
static Window win;
static Atom CLIPBOARD, MANAGER, SAVE_TARGETS, TARGETS, MULTIPLE, TIMESTAMP, INCR, DELETE, NUL, TRANSFER;
static Atom saved[MAX_TARGETS];
static unsigned char* data[MAX_TARGETS];
static unsigned long length[MAX_TARGETS];
static Atom type[MAX_TARGETS];
static int format[MAX_TARGETS];
static int count;

static void WaitFor(int eventType, XEvent* ev)
{
    for (;;) {
        XNextEvent(dpy, ev);
        if (ev->type == eventType)
            return;
    }
}

/* Converts CLIPBOARD to the target into our property; 0 when the owner refused. */
static int Fetch(Atom target, unsigned char** out, unsigned long* outLength, Atom* outType, int* outFormat)
{
    XEvent ev;
    XConvertSelection(dpy, CLIPBOARD, target, TRANSFER, win, CurrentTime);
    WaitFor(SelectionNotify, &ev);
    if (ev.xselection.property == None)
        return 0;
    unsigned long after = 0;
    if (XGetWindowProperty(dpy, win, TRANSFER, 0, 1 << 24, True, AnyPropertyType, outType, outFormat,
                           outLength, &after, out) != Success || *outType == INCR)
        return 0;
    return 1;
}

static void Save(Window requestor, Atom property)
{
    Atom* list = NULL;
    unsigned long n = 0;
    unsigned char* raw = NULL;
    Atom t;
    int f;
    if (property != None) {
        unsigned long after = 0;
        XGetWindowProperty(dpy, requestor, property, 0, MAX_TARGETS, False, XA_ATOM, &t, &f, &n, &after, &raw);
        list = (Atom*)raw;
    }
    if (n == 0) {
        unsigned long len = 0;
        if (Fetch(TARGETS, &raw, &len, &t, &f)) {
            list = (Atom*)raw;
            n = len;
        }
    }
    count = 0;
    for (unsigned long i = 0; i < n && count < MAX_TARGETS; i++) {
        if (list[i] == TARGETS || list[i] == MULTIPLE || list[i] == TIMESTAMP || list[i] == SAVE_TARGETS ||
            list[i] == DELETE)
            continue;
        if (Fetch(list[i], &data[count], &length[count], &type[count], &format[count]))
            saved[count++] = list[i];
    }
    XSetSelectionOwner(dpy, CLIPBOARD, win, CurrentTime);
}

static void Reply(XSelectionRequestEvent* req, Atom property)
{
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xselection.type = SelectionNotify;
    ev.xselection.requestor = req->requestor;
    ev.xselection.selection = req->selection;
    ev.xselection.target = req->target;
    ev.xselection.property = property;
    ev.xselection.time = req->time;
    XSendEvent(dpy, req->requestor, False, 0, &ev);
    XFlush(dpy);
}

static void Serve(XSelectionRequestEvent* req)
{
    Atom property = req->property != None ? req->property : req->target;
    if (req->selection == MANAGER && req->target == SAVE_TARGETS) {
        Save(req->requestor, req->property);
        XChangeProperty(dpy, req->requestor, property, NUL, 32, PropModeReplace, NULL, 0);
        Reply(req, property);
        return;
    }
    if (req->selection == CLIPBOARD && req->target == TARGETS) {
        Atom offered[MAX_TARGETS + 1];
        offered[0] = TARGETS;
        memcpy(offered + 1, saved, sizeof(Atom) * count);
        XChangeProperty(dpy, req->requestor, property, XA_ATOM, 32, PropModeReplace, (unsigned char*)offered,
                        count + 1);
        Reply(req, property);
        return;
    }
    for (int i = 0; req->selection == CLIPBOARD && i < count; i++) {
        if (saved[i] == req->target) {
            XChangeProperty(dpy, req->requestor, property, type[i], format[i], PropModeReplace, data[i],
                            (int)length[i]);
            Reply(req, property);
            return;
        }
    }
    Reply(req, None);
}

int main(void)
{
    dpy = XOpenDisplay(NULL);
    if (!dpy)
        return 1;
    win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    CLIPBOARD = XInternAtom(dpy, "CLIPBOARD", False);
    MANAGER = XInternAtom(dpy, "CLIPBOARD_MANAGER", False);
    SAVE_TARGETS = XInternAtom(dpy, "SAVE_TARGETS", False);
    TARGETS = XInternAtom(dpy, "TARGETS", False);
    MULTIPLE = XInternAtom(dpy, "MULTIPLE", False);
    TIMESTAMP = XInternAtom(dpy, "TIMESTAMP", False);
    INCR = XInternAtom(dpy, "INCR", False);
    DELETE = XInternAtom(dpy, "DELETE", False);
    NUL = XInternAtom(dpy, "NULL", False);
    TRANSFER = XInternAtom(dpy, "TESVAN_TEST_TRANSFER", False);
    XSetSelectionOwner(dpy, MANAGER, win, CurrentTime);
    if (XGetSelectionOwner(dpy, MANAGER) != win)
        return 2;
    /* Programs learn of a new manager from a MANAGER client message on the root window. */
    XEvent announce;
    memset(&announce, 0, sizeof announce);
    announce.xclient.type = ClientMessage;
    announce.xclient.window = DefaultRootWindow(dpy);
    announce.xclient.message_type = XInternAtom(dpy, "MANAGER", False);
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = (long)MANAGER;
    announce.xclient.data.l[2] = (long)win;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, StructureNotifyMask, &announce);
    XFlush(dpy);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == SelectionRequest)
            Serve(&ev.xselectionrequest);
        /* A program that ends may give up the clipboard it handed over, leaving it to nobody:
         * the manager takes it back, as managers do; a new owner's copy is left alone. */
        if (ev.type == SelectionClear && ev.xselectionclear.selection == CLIPBOARD && count > 0 &&
            XGetSelectionOwner(dpy, CLIPBOARD) == None)
            XSetSelectionOwner(dpy, CLIPBOARD, win, CurrentTime);
    }
}
