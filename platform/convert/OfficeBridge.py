# The bridge between the converter and one headless LibreOffice that is kept
# running while the program needs it. Started by OfficeServer as
#
#   serve OFFICE
#
# with the UNO pipe's name in TESSARY_UNO_PIPE and the private profile in
# UserInstallation (environment variables, which only our user can read: a
# command line every user can), it starts LibreOffice, which takes the
# profile from the same environment and accepts UNO connections on the pipe
# as its profile's settings say, and serves conversions asked on its
# standard input, a socket that
# only the program that started it holds. A request is three fields, each
# ended by a NUL byte: SOURCE, PDF and INFILTER (empty for LibreOffice's own
# choice). The answer, on standard output (the same socket), is one line:
# the result code, a space, and why it failed (empty when it did not).
# One bridge serves every document, so no Python starts per document.
#
# When the starter closes its end, or dies in any way, the socket reads
# end-of-file and LibreOffice is shut down: no LibreOffice outlives the run
# that started it. The bridge ends when LibreOffice does, and dies with its
# starter; a watcher in our process group then ends LibreOffice.
#
# LibreOffice's UNO pipe is a socket in the shared /tmp. The bridge connects
# only to a socket that is there and belongs to our user: one another user
# planted under the pipe's name is refused, and the bridge ends.
PIPE_VARIABLE = "TESSARY_UNO_PIPE"
#
# Result codes: 0 done, 2 the document could not be opened, 4 LibreOffice is
# gone (or never came up), 5 the PDF could not be written. Exit codes: 3 no
# UNO bridge in this Python, 6 the UNO pipe belongs to another user.
import os
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

try:
    import uno
    from com.sun.star.beans import PropertyValue
except ImportError:
    sys.exit(3)

DONE, NOT_OPENED, NO_BRIDGE, GONE, NOT_WRITTEN, FOREIGN_PIPE = 0, 2, 3, 4, 5, 6


class ForeignPipe(Exception):
    """The UNO pipe's socket is not our user's: it must not be used."""


class PipeNotReady(Exception):
    """LibreOffice has not made its UNO pipe yet."""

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


def check_pipe(pipe):
    # LibreOffice names its pipe sockets after the user, in /tmp whatever
    # TMPDIR says (/var/tmp where /tmp cannot be written). A socket of ours
    # cannot be swapped by another user there (sticky); one that is missing
    # is not tried, so that none can be planted between this look and the
    # connection.
    folder = "/tmp" if os.access("/tmp", os.W_OK) else "/var/tmp"
    path = "%s/OSL_PIPE_%d_%s" % (folder, os.getuid(), pipe)
    try:
        info = os.lstat(path)
    except FileNotFoundError:
        raise PipeNotReady(path)
    if info.st_uid != os.getuid() or not stat.S_ISSOCK(info.st_mode):
        raise ForeignPipe("%s belongs to user %d" % (path, info.st_uid))


def connect(pipe):
    check_pipe(pipe)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
    return context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)


def watch_bridge():
    # A process of our group that ends the whole group, itself included, once
    # the bridge has ended in any way: killed with its starter in the middle
    # of a call to LibreOffice, the bridge can shut nothing down. It holds
    # nothing of the bridge's, so the starter still sees the bridge's end.
    bridge = os.getpid()
    if os.fork() != 0:
        return
    try:
        os.closerange(0, 3)
        while os.getppid() == bridge:
            time.sleep(0.2)
    finally:
        os.killpg(0, signal.SIGKILL)


def serve(office, pipe):
    # LibreOffice stays in this process group, so that the starter can end
    # both of us with one signal when we do not end in time.
    watch_bridge()
    office = subprocess.Popen(
        [office, "--headless", "--invisible", "--nologo", "--norestore", "--nolockcheck",
         "--nodefault"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return serve_requests(office, pipe)
    except ForeignPipe as error:
        # No retrying: the pipe's name is taken; our starter starts a new
        # LibreOffice under a new name. It ends what is left of our group.
        sys.stderr.write("UNO pipe refused: %s\n" % error)
        office.kill()
        return FOREIGN_PIPE
    except BaseException:
        # Whatever went wrong here, LibreOffice must not outlive us.
        os.killpg(0, signal.SIGKILL)
        raise


def serve_requests(office, pipe):
    requests = b""
    desktop = None
    primed = False
    while office.poll() is None:
        readable, _, _ = select.select([sys.stdin], [], [], 0.5)
        if not readable:
            if not primed:
                primed = True
                desktop = connect_while_alive(office, pipe, unless_asked=True)
                if desktop is not None and not prime(desktop):
                    desktop = None
            continue
        primed = True
        got = os.read(sys.stdin.fileno(), 65536)
        if not got:
            shut_down(office, pipe)
            return DONE
        requests += got
        while requests.count(b"\0") >= 3:
            source, pdf, infilter, requests = requests.split(b"\0", 3)
            if desktop is None:
                # Our starter sends nothing more while it waits: anything
                # readable now is its end.
                desktop = connect_while_alive(office, pipe, unless_asked=True)
            code, why = (GONE, "LibreOffice ended before it took the document") \
                if desktop is None else \
                convert(desktop, os.fsdecode(source), os.fsdecode(pdf), os.fsdecode(infilter))
            if code == GONE:
                desktop = None
            if not answer(code, why):
                shut_down(office, pipe)
                return DONE
    return GONE


def answer(code, why):
    # False when the starter is gone (it died while we worked).
    line = ("%d %s\n" % (code, " ".join(why.split()))).encode("utf-8", "replace")
    try:
        while line:
            line = line[os.write(sys.stdout.fileno(), line):]
        return True
    except OSError:
        return False


def connect_while_alive(office, pipe, unless_asked=False):
    # LibreOffice takes a moment to open its pipe after it starts.
    while office.poll() is None:
        if unless_asked and select.select([sys.stdin], [], [], 0)[0]:
            return None
        try:
            return connect(pipe)
        except ForeignPipe:
            raise
        except Exception:
            # Not listening yet, or not yet able to answer on its pipe.
            time.sleep(0.05)
    return None


def prime(desktop):
    # The first document a new LibreOffice opens loads Writer, the Word
    # filters and the PDF export, which takes longer than a whole later
    # document: while nothing is asked, a document of our own does it ahead.
    # False when LibreOffice is gone.
    folder = tempfile.mkdtemp(prefix="officeprime")
    try:
        blank = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0,
                                             (prop("Hidden", True),))
        # Text in Latin and Chinese, so the fonts are loaded too.
        blank.getText().setString("Fax 传真 0755-26789012")
        docx = os.path.join(folder, "prime.docx")
        try:
            blank.storeToURL(uno.systemPathToFileUrl(docx),
                             (prop("FilterName", "MS Word 2007 XML"),))
        finally:
            blank.close(True)
        code, _ = convert(desktop, docx, os.path.join(folder, "prime.pdf"), "")
        return code != GONE
    except Exception as error:
        return not disposed(error)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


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


def convert(desktop, source, pdf, infilter):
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
        return NOT_OPENED, "LibreOffice opened no document"
    try:
        export = next((f for service, f in EXPORTS if document.supportsService(service)), None)
        if export is None:
            return NOT_OPENED, "no PDF export for this kind of document"
        document.storeToURL(uno.systemPathToFileUrl(pdf), (prop("FilterName", export),))
        return DONE, ""
    except Exception as error:
        return failed(error, NOT_WRITTEN)
    finally:
        try:
            document.close(True)
        except Exception:
            pass


def failed(error, code):
    # The reason goes to our starter, which reports it.
    return (GONE if disposed(error) else code), "%s: %s" % (type(error).__name__, error)


def main(args):
    pipe = os.environ.get(PIPE_VARIABLE, "")
    if len(args) == 2 and args[0] == "serve" and pipe:
        return serve(args[1], pipe)
    return NOT_OPENED


sys.exit(main(sys.argv[1:]))
