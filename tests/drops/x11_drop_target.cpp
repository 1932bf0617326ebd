/* A separate drop target that takes text the way GTK programs do: it speaks the XDND
 * protocol itself over plain Xlib and asks the source for UTF8_STRING. Each drop is
 * written to <folder>/x11-<n>.txt (the bytes as received) and <folder>/x11-<n>.meta (the
 * offered types and the action the source asked for).
 *   x11_drop_target <folder> <x> <y> <width> <height>
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

Display* display;
Window window;
// main interns these before the event loop starts, since the handlers tell messages apart by
// comparing message_type with them.
Atom aAware, aEnter, aPosition, aStatus, aDrop, aFinished, aLeave, aSelection, aTypeList,
    aActionCopy, aUtf8, aProperty, aIncr;
// Set by XdndEnter and cleared by XdndLeave. It has to outlive the drop message, because
// OnSelection still needs it to address XdndFinished.
Window source;
Atom sourceAction;
// Comma-separated type names, started afresh by each XdndEnter and written to the meta file at the
// drop.
char offered[4096];
int drops;
const char* folder;

// Appends one type name. Each strncat limit is the room left less one for the terminator, so a
// list too long for the buffer is cut short, not written past the end.
void AddOffered(Atom type) {
    char* name = XGetAtomName(display, type);
    if (name == nullptr) {
        return;
    }
    if (offered[0] != '\0') {
        strncat(offered, ",", sizeof offered - strlen(offered) - 1);
    }
    strncat(offered, name, sizeof offered - strlen(offered) - 1);
    XFree(name);
}

// XDND messages are client messages of format 32 with five longs. With NoEventMask the server
// delivers the event to the client that created the window, whatever events that client selected.
void Send(Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, to, False, NoEventMask, &event);
    XFlush(display);
}

void OnEnter(const XClientMessageEvent* event) {
    source = (Window)event->data.l[0];
    offered[0] = '\0';
    if (event->data.l[1] & 1) {
        /* More than three types: the full list is a property of the source window. */
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* value = nullptr;
        // The length counts 32-bit units, so up to 1024 atoms are read. Xlib hands back format 32
        // data as an array of longs, which is why the cast to Atom* below also holds where long
        // has 64 bits.
        if (XGetWindowProperty(display, source, aTypeList, 0, 1024, False, XA_ATOM, &type, &format,
                               &count, &after, &value) == Success &&
            value != nullptr) {
            for (unsigned long i = 0; i < count; ++i) {
                AddOffered(((Atom*)value)[i]);
            }
            XFree(value);
        }
    } else {
        // Up to three types travel in the message itself, with None in unused slots: a source
        // offering two fills l[2] and l[3], and l[4] is skipped.
        for (int i = 2; i < 5; ++i) {
            if (event->data.l[i] != None) {
                AddOffered((Atom)event->data.l[i]);
            }
        }
    }
}

// Writes under a temporary name and renames after closing, so a reader waiting for the final name
// does not find a half-written file. The buffer holds a path of 4095 characters plus ".part".
void WriteFile(const char* name, const unsigned char* bytes, size_t size) {
    char part[4200];
    snprintf(part, sizeof part, "%s.part", name);
    FILE* file = fopen(part, "wb");
    if (file == nullptr) {
        perror(part);
        return;
    }
    fwrite(bytes, 1, size, file);
    fclose(file);
    rename(part, name);
}

// Finishes a drop once the source has answered XConvertSelection. The meta file goes first, then
// the text, then XdndFinished, so both files have been dealt with before the source hears the
// result. A refused conversion arrives with property None and leaves an empty text file.
void OnSelection(const XSelectionEvent* event) {
    char path[4096];
    ++drops;
    snprintf(path, sizeof path, "%s/x11-%d.meta", folder, drops);
    char meta[8400];
    char* action = sourceAction != None ? XGetAtomName(display, sourceAction) : nullptr;
    snprintf(meta, sizeof meta, "offered=%s\naction=%s\n", offered, action ? action : "");
    if (action != nullptr) {
        XFree(action);
    }
    WriteFile(path, (const unsigned char*)meta, strlen(meta));

    unsigned char* value = nullptr;
    unsigned long count = 0;
    int accepted = 0;
    if (event->property != None) {
        Atom type;
        int format;
        unsigned long after;
        // The limit is in units of four bytes, so 64 * 1024 * 1024 allows 256 MiB. True deletes
        // the property once it has been read to its end, leaving it clear for the next drop.
        if (XGetWindowProperty(display, window, aProperty, 0, 64L * 1024 * 1024, True,
                               AnyPropertyType, &type, &format, &count, &after,
                               &value) == Success) {
            // An INCR reply carries a size announcement instead of the text, so accepted stays 0
            // and the source is told that the drop failed.
            if (type == aIncr) {
                fprintf(stderr, "x11_drop_target: incremental transfer not handled\n");
                count = 0;
            } else {
                // With format 8 the item count equals the byte count, which is what WriteFile
                // needs as its size.
                accepted = type == aUtf8 && format == 8;
            }
        }
    }
    snprintf(path, sizeof path, "%s/x11-%d.txt", folder, drops);
    WriteFile(path, value, accepted ? count : 0);
    fprintf(stderr, "x11_drop_target: drop %d, %lu bytes\n", drops, accepted ? count : 0UL);
    if (value != nullptr) {
        XFree(value);
    }
    Send(source, aFinished, (long)window, accepted ? 1 : 0, accepted ? (long)aActionCopy : None, 0,
         0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: x11_drop_target <folder> <x> <y> <width> <height>\n");
        return 2;
    }
    folder = argv[1];
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fprintf(stderr, "x11_drop_target: no X display\n");
        return 1;
    }
    const struct {
        Atom* atom;
        const char* name;
    } atoms[] = {{&aAware, "XdndAware"},
                 {&aEnter, "XdndEnter"},
                 {&aPosition, "XdndPosition"},
                 {&aStatus, "XdndStatus"},
                 {&aDrop, "XdndDrop"},
                 {&aFinished, "XdndFinished"},
                 {&aLeave, "XdndLeave"},
                 {&aSelection, "XdndSelection"},
                 {&aTypeList, "XdndTypeList"},
                 {&aActionCopy, "XdndActionCopy"},
                 {&aUtf8, "UTF8_STRING"},
                 {&aProperty, "KESTROVA_DROP"},
                 {&aIncr, "INCR"}};
    // False makes the server create a name it does not know yet, so an atom does not come back as
    // None just because no other program has used it.
    for (const auto& entry : atoms) {
        *entry.atom = XInternAtom(display, entry.name, False);
    }

    const int screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), atoi(argv[2]), atoi(argv[3]),
                                 (unsigned)atoi(argv[4]), (unsigned)atoi(argv[5]), 0,
                                 BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "X11 drop target");
    XSizeHints hints;
    memset(&hints, 0, sizeof hints);
    // These flags mark the position and size as the user's choice, which asks the window manager
    // to keep the given coordinates instead of placing the window itself.
    hints.flags = USPosition | USSize;
    hints.x = atoi(argv[2]);
    hints.y = atoi(argv[3]);
    hints.width = atoi(argv[4]);
    hints.height = atoi(argv[5]);
    XSetWMNormalHints(display, window, &hints);
    // The XDND version announced to sources. It is held in an Atom because Xlib reads format 32
    // property data as longs, and a 32-bit int would be too short where long has 64 bits.
    const Atom version = 5;
    XChangeProperty(display, window, aAware, XA_ATOM, 32, PropModeReplace,
                    (const unsigned char*)&version, 1);
    // ClientMessage and SelectionNotify, the events the loop below acts on, have no mask bit and
    // arrive regardless of this selection.
    XSelectInput(display, window, StructureNotifyMask | PropertyChangeMask);
    XMapWindow(display, window);
    XFlush(display);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage) {
            const XClientMessageEvent* message = &event.xclient;
            if (message->message_type == aEnter) {
                OnEnter(message);
            } else if (message->message_type == aPosition) {
                sourceAction = (Atom)message->data.l[4];
                /* Accept the whole window, with the copy action only. */
                Send((Window)message->data.l[0], aStatus, (long)window, 1, 0, 0, (long)aActionCopy);
            } else if (message->message_type == aDrop) {
                // Only requests the text, using the time stamp from the drop message. The data
                // comes later as a SelectionNotify event, so control returns to the loop in
                // between.
                XConvertSelection(display, aSelection, aUtf8, aProperty, window,
                                  (Time)message->data.l[2]);
                XFlush(display);
            } else if (message->message_type == aLeave) {
                source = None;
            }
        } else if (event.type == SelectionNotify) {
            OnSelection(&event.xselection);
        }
    }
}
