#!/usr/bin/env python3
"""The desktop viewer under its own Xvfb: open a text file, take a screenshot of the display,
find a word, select and copy it, read the desktop clipboard back with xclip, print to a PDF;
the find bar, Go To a line, an unknown file shown in hex from the information bar, a refused
file's reason still there after 10 s and kept out of Open Recent, a large picture fitted into
the window; a screenshot of each is kept in the test's folder.
Without Xvfb or xclip it fails on CI and is skipped (77) elsewhere."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import testenv  # noqa: E402


def pixel_counts(png):
    """How many pixels of each colour ("#rrggbb") a picture has, as ImageMagick counts them."""
    out = subprocess.run(["convert", png, "-depth", "8", "-format", "%c", "histogram:info:-"],
                         capture_output=True, text=True, timeout=60).stdout
    counts = {}
    for line in out.splitlines():
        count, _, rest = line.strip().partition(":")
        for word in rest.split():
            if word.startswith("#") and len(word) >= 7:
                counts[word[:7].lower()] = counts.get(word[:7].lower(), 0) + int(count)
                break
    return counts


def main():
    app = sys.argv[1]
    # Help and version need no display at all.
    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    bare["QT_QPA_PLATFORM"] = "xcb"
    for flag, words in (("--help", "Usage: tessaline-desktop"), ("--version", "tessaline-desktop ")):
        done = subprocess.run([app, flag], capture_output=True, text=True, env=bare, timeout=30)
        if done.returncode != 0 or words not in done.stdout:
            print("FAIL: %s without a display: exit %d %r" % (flag, done.returncode,
                                                            done.stdout + done.stderr))
            return 1
    for tool, package in (("Xvfb", "xvfb"), ("xclip", "xclip"), ("convert", "imagemagick")):
        testenv.require_tool(tool, package)
    # The screenshots are kept for a look, in the folder the test runs in (ctest's is the build
    # folder's), not in /tmp where every run would leave one more; the last run's go first.
    work = os.path.join(os.getcwd(), "desktop-xvfb")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work, mode=0o700)
    sample = os.path.join(work, "sample.txt")
    with open(sample, "wb") as f:
        f.write(b"The desktop viewer shows this line.\r\nA brave new line follows.\r\n")
        f.write(b"".join(b"Filler line %d\r\n" % i for i in range(200)))

    # A display of our own: -displayfd tells which number it took.
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            print("FAIL: Xvfb did not start")
            return 1
        number += chunk
    os.close(r)
    # Sounds go to SDL's disk driver at a real-time pace, so that one is still playing when
    # the test looks.
    disk = os.path.join(work, "sound.raw")
    env = dict(os.environ, DISPLAY=":" + number.decode().strip(), QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=work, XDG_RUNTIME_DIR=work, SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE=disk)
    env.pop("SDL_DISKAUDIODELAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    proc = subprocess.Popen([app, "--remote", sample], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
    failures = []

    def answer():
        line = proc.stdout.readline()
        if not line:
            raise RuntimeError("the viewer ended: " + proc.stderr.read())
        return line.strip()

    def command(text):
        proc.stdin.write(text + "\n")
        proc.stdin.flush()
        lines = []
        while True:
            line = answer()
            lines.append(line)
            if line.startswith("ok") or line.startswith("error"):
                return lines

    def check(what, good):
        print(("ok   " if good else "FAIL ") + what)
        if not good:
            failures.append(what)

    try:
        check("viewer ready", answer() == "ready")
        time.sleep(0.5)
        shot = os.path.join(work, "screen.png")
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", shot], env=env, check=False)
        else:
            command("screenshot " + shot)
        check("screenshot taken", os.path.exists(shot) and os.path.getsize(shot) > 1000)
        status = command("status")
        check("status bar names the type: " + status[-1], "plain text" in status[-1])
        check("the status bar shows the top line beside the zoom: " + status[-1],
              "zoom 1 | line 1" in status[-1])
        shown = command("toolbar")[-1]
        check("no Page or Play for a text: " + shown, shown == "ok none")
        found = command("find brave")
        check("find answered 101: " + " | ".join(found), "find 101" in found)
        check("select the found word", command("select-found")[-1] == "ok")
        check("copy", command("copy")[-1] == "ok")
        # The viewer takes the clipboard in its own event loop: asked again until it answers
        # with the word, or the deadline passes on a machine too busy to get there.
        deadline = time.monotonic() + 20
        while True:
            clip = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env,
                                  capture_output=True, text=True, timeout=10).stdout
            if clip == "brave" or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        check(f"desktop clipboard holds the word: {clip!r}", clip == "brave")
        before, after = os.path.join(work, "before.png"), os.path.join(work, "after.png")
        command("screenshot " + before)
        check("Page Down reaches the viewer", command("key pgdn")[-1] == "ok")
        command("screenshot " + after)
        with open(before, "rb") as a, open(after, "rb") as b:
            check("the window shows another part after Page Down", a.read() != b.read())
        pdf = os.path.join(work, "printed.pdf")
        printed = command("print " + pdf)
        with open(pdf, "rb") if os.path.exists(pdf) else open(os.devnull, "rb") as f:
            head = f.read(5)
        check("printed to a PDF: " + printed[-1], printed[-1] == "ok" and head == b"%PDF-")
        if shutil.which("pdftotext") and head == b"%PDF-":
            text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
            check("the PDF holds the document's text", "brave new line" in text)
        # The find bar: Ctrl+F, the text, Enter; a miss says so in the bar.
        command("open " + sample)
        bar = command("findbar brave")[-1]
        check("the find bar finds the word: " + bar, bar == "ok bar")
        command("screenshot " + os.path.join(work, "find-bar.png"))
        miss = command("findbar zebra")[-1]
        check("a miss shows 'not found' in the bar: " + miss, miss == "ok bar not found")
        # Go To a line: it becomes the top line.
        check("Go To line 101", command("goto 101")[-1] == "ok")
        top = command("top-line")[-1]
        check("line 101 is at the top: " + top, top == "ok Filler line 98")
        status = command("status")[-1]
        check("the status bar says line 101: " + status, "| line 101" in status)
        command("key down")
        status = command("status")[-1]
        check("a key moves the status bar's line: " + status, "| line 102" in status)
        command("screenshot " + os.path.join(work, "goto-line.png"))
        # A selection looks like the desktop's: the theme's highlight colours, not the
        # inversion (black behind white text).
        highlight, highlight_text = command("highlight")[-1].split()[1:3]
        command("select-all")
        selected = os.path.join(work, "selection.png")
        command("screenshot " + selected)
        colours = pixel_counts(selected)
        check("the selection is drawn in the highlight colour %s: %d pixels"
              % (highlight, colours.get(highlight, 0)), colours.get(highlight, 0) > 20000)
        check("its text in the highlight text colour %s: %d pixels"
              % (highlight_text, colours.get(highlight_text, 0)),
              colours.get(highlight_text, 0) > 500)
        check("and not inverted: %d black pixels" % colours.get("#000000", 0),
              colours.get("#000000", 0) < colours.get(highlight, 0) // 10)

        corpus = testenv.corpus_dir()
        # A file of no known kind: the reason in the bar, and its button shows it in hex.
        unknown = os.path.join(work, "unknown.bin")
        with open(unknown, "wb") as f:
            f.write(bytes([1, 2, 0, 0, 0x7F, 5]) * 2000)
        command("open " + unknown)
        info = command("info")[-1]
        check("an unknown file says so in the bar: " + info, "use --type 1" in info)
        check("the bar's button opens it in hex", command("info-hex")[-1] == "ok")
        status = command("status")[-1]
        check("the status bar names the hex view: " + status, "hexadecimal" in status)
        check("Go To is an offset there", command("goto 0x40")[-1] == "ok")
        status = command("status")[-1]
        check("the status bar shows the offset: " + status, "offset 64 (0x40)" in status)
        command("screenshot " + os.path.join(work, "hex-view.png"))
        # A refused file: its reason stays in the bar, and it is not a recent file.
        empty = os.path.join(corpus, "zip", "empty.zip")
        command("open " + empty)
        time.sleep(10)
        info = command("info")[-1]
        check("a refused file's reason is there after 10 s: " + info, "the archive is empty" in info)
        command("screenshot " + os.path.join(work, "refused.png"))
        recent = ""
        for folder, _, names in os.walk(work):
            for n in names:
                if n.endswith(".conf"):
                    with open(os.path.join(folder, n), errors="replace") as f:
                        recent += f.read()
        check("the refused file is not in Open Recent", "empty.zip" not in recent
              and "sample.txt" in recent)
        # A picture larger than the window opens fitted; 100% shows the viewer's own window.
        large = os.path.join(corpus, "tiff", "fax2d.tif")
        check("a large picture opens", command("open " + large)[-1] == "ok")
        status = command("status")[-1]
        check("it is fitted into the window: " + status,
              "1728 x 1082 pixels | fitted at" in status and "fitted at 100%" not in status)
        command("screenshot " + os.path.join(work, "picture-fitted.png"))
        check("100% shows the viewer's window", command("fit off")[-1] == "ok viewer")
        check("Go To means nothing for a picture", command("goto 5")[-1] == "error goto")
        small = os.path.join(corpus, "bmp", "pal8.bmp")
        command("open " + small)
        status = command("status")[-1]
        check("a small picture is shown at its size: " + status, "fitted at 100%" in status)
        # Page only for a picture of several pages, Play only for a sound; shown and hidden
        # as files change.
        multi = os.path.join(corpus, "tiff", "g4-multi.tiff")
        check("a picture of several pages opens", command("open " + multi)[-1] == "ok")
        shown = command("toolbar")[-1]
        check("Page is there for it: " + shown, shown == "ok page")
        status = command("status")[-1]
        check("the status bar names its page: " + status, "| page 1 of " in status)
        command("open " + small)
        shown = command("toolbar")[-1]
        check("and gone for a picture of one page: " + shown, shown == "ok none")

        song = os.path.join(testenv.corpus_dir(), "wav", "song1.wav")
        check("a sound file opens and plays", command("open " + song)[-1] == "ok")
        shown = command("toolbar")[-1]
        check("Play is there for a sound: " + shown, shown == "ok play")
        status = command("status")[-1]
        check("status bar shows the sound playing: " + status,
              "16-bit PCM" in status and "playing" in status)
        command("stop")
        status = command("status")[-1]
        check("Stop stops it: " + status, "stopped" in status)
        check("Play plays it again", command("play")[-1] == "ok"
              and "playing" in command("status")[-1])
        command("stop")
        check("the sound reached the output", os.path.getsize(disk) > 0)
        command("quit")
        proc.wait(timeout=10)
    except Exception as e:  # a hung or dead viewer fails the test, never hangs it
        failures.append(str(e))
        print("FAIL", e)
    finally:
        if proc.poll() is None:
            proc.kill()
        xvfb.terminate()
        xvfb.wait(timeout=10)
        # The screenshots stay for a look at what the viewer showed.
        print("screenshots in " + work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
