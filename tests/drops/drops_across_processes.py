#!/usr/bin/env python3
"""Drags every result out of the real simulator into two other programs, under a real X
server, with real pointer events, and checks what arrives.

The simulator runs as it ships (QT_QPA_PLATFORM=xcb). Beside it run two drop targets of
our own, each a separate process: one takes text as Qt programs do ("text/plain"), the
other speaks the drag-and-drop protocol over plain Xlib and asks for UTF8_STRING as GTK
programs do. The pointer is moved and pressed through the XTest extension (xdotool); the
accessibility bus only tells where the simulator's widgets are on the screen.

Four drags, each into both targets: the results report after a short run, the buffer
interval histogram's handle, the "Last buffer interval:" caption (its "Processing Data"
window confirmed with OK) and the chart after "C Language" was chosen on the properties
dialog by a click; the dropped C program is built with strict flags against the shipped
header and library and run. The simulator's drag log shows that each drag object is gone
once the target has finished with it.

Exit status 0 on success, 1 on a failure, 77 (skipped) when no X server can be started.
"""

import argparse
import configparser
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
SCREEN = (1920, 1080)
# The targets sit right of the centred main window, one above the other.
QT_TARGET = (1500, 80, 380, 400)
X11_TARGET = (1500, 560, 380, 400)

REPORT_SETTINGS = [  # report label, settings key, value form
    ("Driver:", "Driver", "text"),
    ("Device:", "Device", "plain"),
    ("SamplingRate:", "SamplingRate", "signed"),
    ("SampleNumber:", "SampleNumber", "signed"),
    ("bBufferNumber:", "BufferNumber", "signed"),
    ("DisableDataAcquisition:", "DisableDataAcquisition", "signed"),
    ("EnableDataConversion:", "EnableDataConversion", "signed"),
    ("AddCPUOverhead:", "AddCPUOverhead", "signed"),
    ("BufferOverhead:", "BufferOverhead", "signed"),
    ("SampleOverhead:", "SampleOverhead", "plain"),
    ("DisableBufferProcessing:", "DisableBufferProcessing", "signed"),
    ("DisplayType:", "DisplayType", "signed"),
    ("ShowResultAtRealTime:", "ShowRealTimeResult", "signed"),
    ("DisableDataDisplay:", "DisableDataDisplay", "signed"),
    ("OverlappedWrite:", "OverlappedWrite", "truth"),
    ("NoWriteCache:", "NoCache", "truth"),
    ("WriteThrough:", "WriteThrough", "truth"),
    ("SequentialAccess:", "SequentialWrite", "truth"),
    ("DisableDiskStream:", "DisableDiskStream", "signed"),
]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def log(message):
    print(message, flush=True)


def wait_for(what, probe, timeout=15.0, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


# --- the X server and the accessibility bus ----------------------------------------------


def start_x_server():
    """Starts Xvfb on a free display; returns (process, display) or None."""
    xvfb = shutil.which("Xvfb")
    if xvfb is None:
        return None
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        [xvfb, "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN,
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        number = pipe.readline().strip()
    if not number:
        process.kill()
        process.wait()
        return None
    return process, ":" + number.decode()


def accessibility():
    import gi  # system package python3-gi with gir1.2-atspi-2.0

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    return Atspi


# --- finding widgets ----------------------------------------------------------------------


class Screen:
    def __init__(self, atspi):
        self.atspi = atspi

    def application(self):
        desktop = self.atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == "Kestrova Application Simulator":
                return app
        return None

    def walk(self, node):
        yield node
        try:
            count = node.get_child_count()
        except Exception:
            return
        for i in range(count):
            child = node.get_child_at_index(i)
            if child is not None:
                yield from self.walk(child)

    def find(self, role=None, name=None, description=None, window=None, showing=True):
        app = self.application()
        if app is None:
            return None
        for i in range(app.get_child_count()):
            top = app.get_child_at_index(i)
            if top is None or (window is not None and top.get_name() != window):
                continue
            for node in self.walk(top):
                try:
                    if role is not None and node.get_role_name() != role:
                        continue
                    if name is not None and node.get_name() != name:
                        continue
                    if description is not None and node.get_description() != description:
                        continue
                    if showing and not node.get_state_set().contains(self.atspi.StateType.SHOWING):
                        continue
                    return node
                except Exception:
                    continue
        return None

    def wait(self, what, **criteria):
        return wait_for(what, lambda: self.find(**criteria))

    def centre(self, node):
        box = node.get_extents(self.atspi.CoordType.SCREEN)
        check(box.width > 0 and box.height > 0, "widget without a place on the screen")
        return box.x + box.width // 2, box.y + box.height // 2

# --- the pointer -------------------------------------------------------------------------


def xdotool(*arguments):
    subprocess.run(["xdotool", *map(str, arguments)], check=True)


def click(point):
    x, y = point
    xdotool("mousemove", "--sync", x, y)
    time.sleep(0.15)
    xdotool("click", 1)
    time.sleep(0.3)


def drag(start, end):
    """A left-button drag as a hand makes it: press, a few moves, release on the target."""
    x, y = start
    xdotool("mousemove", "--sync", x, y)
    time.sleep(0.2)
    xdotool("mousedown", 1)
    time.sleep(0.2)
    for step in (6, 12, 20):
        xdotool("mousemove", x + step, y + step // 2)
        time.sleep(0.1)
    tx, ty = end
    steps = 8
    for i in range(1, steps + 1):
        xdotool("mousemove", x + (tx - x) * i // steps, y + (ty - y) * i // steps)
        time.sleep(0.08)
    for wiggle in (4, 0):
        xdotool("mousemove", tx + wiggle, ty)
        time.sleep(0.3)
    xdotool("mouseup", 1)


def target_centre(box):
    x, y, width, height = box
    return x + width // 2, y + height // 2


# --- the run -----------------------------------------------------------------------------


class Session:
    def __init__(self, options, folder, display, atspi):
        self.options = options
        self.folder = folder
        self.drops = os.path.join(folder, "drops")
        os.makedirs(self.drops)
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_LOGGING_RULES": "kestrova.drag.debug=true",
            "XDG_CONFIG_HOME": os.path.join(folder, "config"),
            "XDG_RUNTIME_DIR": folder,
            "LC_ALL": "C.UTF-8",
        })
        self.env.pop("QT_ACCESSIBILITY", None)
        self.screen = Screen(atspi)
        self.processes = []
        self.simulator = None
        self.simulator_log = os.path.join(folder, "simulator.log")
        self.counts = {"qt": 0, "x11": 0}

    def spawn(self, arguments, log_name):
        log_file = open(os.path.join(self.folder, log_name), "wb")
        process = subprocess.Popen(arguments, env=self.env, cwd=self.folder,
                                   stdout=log_file, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def start(self):
        self.spawn([self.options.qt_target, self.drops, *map(str, QT_TARGET)], "qt_target.log")
        self.spawn([self.options.x11_target, self.drops, *map(str, X11_TARGET)],
                   "x11_target.log")
        self.simulator = self.spawn([self.options.simulator], "simulator.log")
        self.screen.wait("the main window", role="frame", name="Kestrova Application Simulator")
        time.sleep(1.0)  # the targets map their windows meanwhile

    # The simulator's drag log: started and destroyed drag objects.
    def drag_log(self):
        with open(self.simulator_log, encoding="utf-8", errors="replace") as file:
            text = file.read()
        return text.count("drag started"), text.count("drag destroyed")

    def drop(self, source, kind):
        """Drags from `source` into target `kind` ("qt" or "x11"); returns the bytes and meta."""
        box = QT_TARGET if kind == "qt" else X11_TARGET
        started_before, _ = self.drag_log()
        self.counts[kind] += 1
        stem = os.path.join(self.drops, "%s-%d" % (kind, self.counts[kind]))
        drag(source, target_centre(box))
        wait_for("the drop in the %s target (%s.txt)" % (kind, stem),
                 lambda: os.path.exists(stem + ".txt"))
        with open(stem + ".txt", "rb") as file:
            data = file.read()
        with open(stem + ".meta", encoding="utf-8") as file:
            meta = dict(line.split("=", 1) for line in file.read().splitlines() if "=" in line)
        started, _ = self.drag_log()
        check(started == started_before + 1,
              "one drag object per drag (log shows %d new)" % (started - started_before))
        # The drag object goes once the target has said it is done with the data.
        wait_for("the drag object to be destroyed after the %s drop" % kind,
                 lambda: self.drag_log()[1] == self.drag_log()[0], timeout=10)
        check(data, "the %s target received an empty text" % kind)
        if kind == "qt":
            check(meta.get("formats") == "text/plain",
                  "only text/plain offered, got %r" % meta.get("formats"))
            check(meta.get("possible") == "1" and meta.get("proposed") == "1",
                  "copy only, got possible %s proposed %s" % (meta.get("possible"),
                                                              meta.get("proposed")))
        else:
            offered = meta.get("offered", "").split(",")
            check("UTF8_STRING" in offered, "UTF8_STRING not offered: %r" % offered)
            check(meta.get("action") == "XdndActionCopy",
                  "copy expected, the source asked for %r" % meta.get("action"))
        return data

    def drop_both(self, what, source_of):
        texts = []
        for kind in ("qt", "x11"):
            data = self.drop(source_of(), kind)
            log("  %s into the %s target: %d bytes" % (what, kind, len(data)))
            texts.append(data)
        check(texts[0] == texts[1], "%s: the two targets received different texts" % what)
        return texts[0].decode("utf-8")

    # --- the four sources ----------------------------------------------------------------

    def run_briefly(self):
        s = self.screen
        click(s.centre(s.wait("Start", role="push button", description="Start application")))
        s.wait("Running", role="label", name="Running")
        time.sleep(1.6)
        click(s.centre(s.find(role="push button", description="Stop application")))
        s.wait("Stopped", role="label", name="Stopped")
        time.sleep(0.3)

    def statistics_rows(self):
        """The twelve rows as the window shows them: caption, value, unit."""
        s = self.screen
        first = s.wait("the statistics", role="label", name="Data conversion time:")
        frame = first.get_parent()
        labels = [frame.get_child_at_index(i) for i in range(frame.get_child_count())]
        labels = [node for node in labels if node.get_role_name() == "label"]
        rows = []
        for i in range(0, 36, 3):
            caption, value, unit = (node.get_name() for node in labels[i:i + 3])
            # An empty value label takes its caption's name (its buddy) for a screen reader.
            rows.append((caption, "" if value == caption else value, unit))
        check(len(rows) == 12, "twelve statistics rows expected")
        return rows

    def check_report(self, text, rows):
        check(text.endswith("\r\n"), "the report ends with CR LF")
        lines = text[:-2].split("\r\n")
        check(len(lines) == 33, "33 report lines expected, got %d" % len(lines))
        check(lines[0] == "Disk Streaming Properties:", "line 1: %r" % lines[0])
        check(lines[20] == "Disk Streaming Results:", "line 21: %r" % lines[20])
        for (label, _, _), line in zip(REPORT_SETTINGS, lines[1:20]):
            check(line.startswith(label + "\t"), "settings line %r has label %r" % (line, label))
        for row, line in zip(rows, lines[21:]):
            check(line == "\t".join(row),
                  "figures line %r, the window shows %r" % (line, "\t".join(row)))
        return lines

    def check_settings_lines(self, lines):
        store = os.path.join(self.folder, "config", "Kestrova",
                             "Kestrova Application Simulator.ini")
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        check(parser.read(store), "the settings file was not written")
        stored = parser["Properties"]
        for (label, key, form), line in zip(REPORT_SETTINGS, lines[1:20]):
            value = line.split("\t", 1)[1]
            expected = stored[key]
            if form == "signed":
                number = float(expected)
                shown = ("%g" % abs(number)).lstrip("0") if abs(number) < 1 and number else \
                    "%g" % abs(number)
                expected = ("-" if number < 0 else " ") + shown
            check(value == expected, "%s %r, stored %s=%r" % (label, value, key, stored[key]))
        return stored

    def report(self):
        rows = self.statistics_rows()
        check(any(value not in ("0", "") for _, value, _ in rows),
              "the run left no figures in the window")
        source = self.screen.find(role="text",
                                  description="Drag and drop results into MSWord or Excel")
        text = self.drop_both("report", lambda: self.screen.centre(source))
        lines = self.check_report(text, rows)
        check(self.statistics_rows() == rows, "the figures changed during the drags")
        return lines

    def histogram(self):
        s = self.screen
        view = s.find(role="check box", description="View buffer interval histogram")
        click(s.centre(view))
        handle = s.wait("the histogram window's drag handle", name="Drag histogram data")
        text = self.drop_both("histogram", lambda: s.centre(handle))
        lines = text.split("\r\n")
        check(lines[0] == "BufferIntervalTime\tFrequency", "histogram header %r" % lines[0])
        check(lines[-1] == "" and len(lines) == 1 + 1024 + 1, "1024 histogram rows expected")
        total = 0
        for index, line in enumerate(lines[1:-1]):
            match = re.fullmatch(r" (\d+)\t (\d+)", line)
            check(match and int(match.group(1)) == index, "histogram row %r" % line)
            total += int(match.group(2))
        check(total > 0, "the histogram holds no observation of the run")
        click(s.centre(view))  # closes the window again: it may cover the caption
        wait_for("the histogram window to close",
                 lambda: s.find(name="Drag histogram data") is None)

    def interval_listing(self):
        s = self.screen
        caption = s.find(role="label", name="Last buffer interval:")
        data = self.drop(s.centre(caption), "qt")
        log("  interval listing into the qt target: %d bytes" % len(data))
        ok = s.wait("OK of the Processing Data window", role="push button", name="OK",
                    window="Processing Data")
        click(s.centre(ok))
        wait_for("the Processing Data window to close",
                 lambda: s.find(window="Processing Data") is None)
        again = self.drop(s.centre(caption), "x11")
        log("  interval listing into the x11 target: %d bytes" % len(again))
        check(again == data, "the second listing differs from the first")
        check(s.find(window="Processing Data") is None, "the second drag showed the window")
        text = data.decode("utf-8")
        check(text.startswith("bin:\r\n") and "\r\nBuffer Intervals:\r\n" in text,
              "listing layout: %r" % text[:80])
        bins, intervals = text[len("bin:\r\n"):].split("Buffer Intervals:\r\n")
        intervals = intervals.split("\r\n")
        check(intervals[-1] == "" and len(intervals) > 5,
              "the listing holds the run's intervals: %r" % intervals[:5])
        for value in intervals[:-1]:
            check(re.fullmatch(r" \d*\.?\d+", value), "interval line %r" % value)

    def code_generation(self):
        s = self.screen
        click(s.centre(s.find(role="push button", description="Edit properties")))
        tab = s.wait("the Code Generation page", role="page tab", name="Code Generation",
                     window="Properties")
        click(s.centre(tab))
        option = s.wait("C Language", role="radio button", name="C Language",
                        window="Properties")
        click(s.centre(option))
        check(option.get_state_set().contains(s.atspi.StateType.CHECKED),
              "C Language is not selected after the click")
        click(s.centre(s.find(role="push button", name="Close", window="Properties")))
        wait_for("the properties dialog to close",
                 lambda: s.find(window="Properties") is None)
        chart = s.find(name="Chart")
        source = self.drop_both("C code", lambda: s.centre(chart))
        self.build_and_run(source)

    def build_and_run(self, source):
        path = os.path.join(self.folder, "dropped.c")
        program = os.path.join(self.folder, "dropped")
        with open(path, "w", encoding="utf-8") as file:
            file.write(source)
        arguments = [self.options.cc, "-std=c99", "-Wall", "-Wextra", "-Werror",
                     "-I" + self.options.include, path, "-o", program,
                     "-L" + self.options.libdir, "-Wl,-rpath," + self.options.libdir,
                     "-lkestrova-acquire", *self.options.c_flags.split()]
        built = subprocess.run(arguments, capture_output=True, text=True)
        check(built.returncode == 0 and not built.stdout + built.stderr,
              "the dropped C program does not build:\n" + built.stdout + built.stderr)
        ran = subprocess.run([program], capture_output=True, text=True, timeout=60,
                             cwd=self.folder)
        check(ran.returncode == 0, "the dropped C program failed:\n" + ran.stdout + ran.stderr)
        lines = ran.stdout.splitlines()
        check(len(lines) == 10, "ten buffers expected, got:\n" + ran.stdout)
        for n, line in enumerate(lines):
            check(re.fullmatch(r"buffer %d \(ring index \d+\):( -?\d+\.\d{4})+ V" % n, line),
                  "buffer line %r" % line)
        log("  the dropped C program built and printed its ten buffers")

    def close_simulator(self):
        # A logout's SIGTERM runs the window's close, which saves the settings.
        self.simulator.send_signal(signal.SIGTERM)
        check(self.simulator.wait(timeout=20) == 0, "the simulator did not end cleanly")
        started, destroyed = self.drag_log()
        check(started == destroyed == 8, "drag objects: %d started, %d destroyed"
              % (started, destroyed))


def inner(options):
    try:
        atspi = accessibility()
    except (ImportError, ValueError) as error:
        log("FAIL: the accessibility client is missing (python3-gi, gir1.2-atspi-2.0): %s"
            % error)
        return 1
    atspi.get_desktop(0).get_child_count()  # starts the accessibility bus before the programs
    folder = tempfile.mkdtemp(prefix="kestrova-drops-")
    session = Session(options, folder, os.environ["DISPLAY"], atspi)
    started = time.monotonic()
    try:
        session.start()
        log("report, after a short run")
        session.run_briefly()
        lines = session.report()
        log("histogram handle")
        session.histogram()
        log("\"Last buffer interval:\"")
        session.interval_listing()
        log("chart, C Language")
        session.code_generation()
        session.close_simulator()
        stored = session.check_settings_lines(lines)
        check(stored["codex"] == "1", "C Language was not stored (codex %r)" % stored["codex"])
        log("PASS in %.1f s" % (time.monotonic() - started))
        return 0
    except Failure as failure:
        log("FAIL: %s" % failure)
        for name in ("simulator.log", "qt_target.log", "x11_target.log"):
            path = os.path.join(folder, name)
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as file:
                    log("--- %s\n%s" % (name, file.read()[-3000:]))
        return 1
    finally:
        session.stop_all()
        if not options.keep:
            shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--qt-target", required=True)
    parser.add_argument("--x11-target", required=True)
    parser.add_argument("--cc", required=True)
    parser.add_argument("--include", required=True)
    parser.add_argument("--libdir", required=True)
    parser.add_argument("--c-flags", default="")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.inner:
        return inner(options)

    server = start_x_server()
    if server is None:
        log("SKIP: no X server can be started here (Xvfb is missing or failed); "
            "scripts/install-deps.sh --gui installs it")
        return SKIP
    xvfb, display = server
    try:
        for tool in ("xdotool", "dbus-run-session"):
            if shutil.which(tool) is None:
                log("FAIL: %s is missing; scripts/install-deps.sh --gui installs it" % tool)
                return 1
        env = dict(os.environ, DISPLAY=display)
        # A private session bus, so that the accessibility bus is ours alone.
        return subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "--inner",
                               *sys.argv[1:]], env=env, timeout=240).returncode
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
