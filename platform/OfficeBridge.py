# The bridge between the converter and one headless LibreOffice that is kept
# running for the whole program run. Two modes, each started by OfficeServer
# with an argument list:
#
#   serve OFFICE PROFILE_URL PIPE
#       Starts LibreOffice with the private profile, listening on the named
#       pipe, and watches two things: LibreOffice ending (then it ends too) and
#       its standard input, a pipe that only the program that started it
#       writes to. When that program closes it, or dies in any way, the pipe
#       reads end-of-file and LibreOffice is shut down: no LibreOffice outlives
#       the run that started it.
#
#   convert PIPE SERVE_PID SOURCE PDF [INFILTER]
#       Has the running LibreOffice print SOURCE to a PDF, waiting for it to
#       come up while the "serve" process lives.
#
# Exit codes: 0 done, 2 the document could not be opened, 3 no UNO bridge in
# this Python, 4 LibreOffice is gone (or never came up), 5 the PDF could not be
# written.
import os
import select
import signal
import subprocess
import sys
import time

try:
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException
except ImportError:
    sys.exit(3)

DONE, NOT_OPENED, NO_BRIDGE, GONE, NOT_WRITTEN = 0, 2, 3, 4, 5

# Which PDF export suits which kind of document, most specific first.
EXPORTS = (
    ("com.sun.star.sheet.SpreadsheetDocument", "calc_pdf_Export"),
    ("com.sun.star.presentation.PresentationDocument", "impress_pdf_Export"),
    ("com.sun.star.drawing.DrawingDocument", "draw_pdf_Export"),
    ("com.sun.star.text.WebDocument", "writer_web_pdf_Export"),
    ("com.sun.star.text.TextDocument", "writer_pdf_Export"),
)


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def alive(pid):
    # A process that has ended but is not yet reaped by its parent is gone too.
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state not in ("Z", "X")


def connect(pipe):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
    return context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)


def serve(office, profile, pipe):
    # LibreOffice stays in this process group, so that the starter can end
    # both of us with one signal when we do not end in time.
    office = subprocess.Popen(
        [office, "-env:UserInstallation=" + profile, "--headless", "--invisible", "--nologo",
         "--norestore", "--nolockcheck", "--nodefault",
         "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while office.poll() is None:
        readable, _, _ = select.select([sys.stdin], [], [], 0.5)
        if readable and not os.read(sys.stdin.fileno(), 512):
            shut_down(office, pipe)
            return DONE
    return GONE


def shut_down(office, pipe):
    # A clean end lets LibreOffice remove its pipes. One that cannot be asked
    # (still starting, or hanging) or does not end in time is killed, with
    # everything else in our process group.
    try:
        connect(pipe).terminate()
        asked = True
    except Exception as error:
        asked = disposed(error)
    if asked:
        try:
            office.wait(10)
            return
        except subprocess.TimeoutExpired:
            pass
    os.killpg(0, signal.SIGKILL)


def disposed(error):
    # The bridge breaks when LibreOffice dies during a call.
    return "disposed" in (type(error).__name__ + str(error)).lower()


def convert(pipe, serve_pid, source, pdf, infilter):
    while True:
        try:
            desktop = connect(pipe)
            break
        except NoConnectException:
            if not alive(serve_pid):
                print("LibreOffice ended before it took the document")
                return GONE
            time.sleep(0.05)
    # Documents come from outside: no macros, no links fetched, no dialogs.
    load = [prop("Hidden", True), prop("ReadOnly", True), prop("MacroExecutionMode", 0),
            prop("UpdateDocMode", 0)]
    if infilter:
        name, _, options = infilter.partition(":")
        load += [prop("FilterName", name), prop("FilterOptions", options)]
    try:
        document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0,
                                                tuple(load))
    except Exception as error:
        return failed(error, NOT_OPENED)
    if document is None:
        print("LibreOffice opened no document")
        return NOT_OPENED
    try:
        export = next((f for service, f in EXPORTS if document.supportsService(service)), None)
        if export is None:
            print("no PDF export for this kind of document")
            return NOT_OPENED
        document.storeToURL(uno.systemPathToFileUrl(pdf), (prop("FilterName", export),))
        return DONE
    except Exception as error:
        return failed(error, NOT_WRITTEN)
    finally:
        try:
            document.close(True)
        except Exception:
            pass


def failed(error, code):
    # The reason goes to our starter, which reports it.
    print("%s: %s" % (type(error).__name__, error))
    return GONE if disposed(error) else code


def main(args):
    if len(args) == 4 and args[0] == "serve":
        return serve(args[1], args[2], args[3])
    if len(args) in (5, 6) and args[0] == "convert":
        return convert(args[1], int(args[2]), args[3], args[4], args[5] if len(args) == 6 else "")
    return NOT_OPENED


sys.exit(main(sys.argv[1:]))
