#!/usr/bin/env python3
"""Times whole processes side by side with the least programs that do the
same job, and prints medians, ratios and peak memory as a table.

Runs alternate between a program and its baseline, so both see the same
machine; the figures are medians over the runs.  --smoke runs each pair
twice, to check that everything still starts and ends.

A window case times, instead of the whole run, the time from the start to
the first picture that shows the plot, as the watcher first_picture sees it
on the X server; it then types the key that ends the program.  A terminal
case does the same on a pseudo-terminal of its own, with the watcher
first_frame and the key typed ahead: the picture is complete when every
byte of it has come, and the least program writes those same bytes (taken
from a first run of rootplot) in one write, then reads the key; where
rootplot asks the terminal and waits for the answer, the least program asks
the same and waits too, then writes the rest in one write.  A Wayland case
(--wayland) runs weston nested in that X server and times the first picture
on weston's output window with the watcher wayland_picture.  The programs a user would
pick instead (img2sixel and chafa, the same picture to sixel) have rows of
their own, against the same least program.  A row over its target, in time
or in memory, ends with "over"; the run's status is 0 all the same, as the
figures are for reading, not for a test."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def real_clock(env):
    """The environment without libfaketime in LD_PRELOAD: a reproducibility check moves the clock by
    preloading it, and weston, the scenery here, shows no window with the clock moved."""
    kept = [lib for lib in env.get("LD_PRELOAD", "").replace(" ", ":").split(":")
            if lib and "libfaketime" not in lib]
    env = dict(env)
    env.pop("LD_PRELOAD", None)
    if kept:
        env["LD_PRELOAD"] = ":".join(kept)
    return env


def run_once(argv, env, stdin, stdout, peak, picture):
    """Seconds and peak resident memory in KiB of one run, both taken by the
    tiny launcher peak, which prints the memory on stderr.  With picture (the
    watcher first_picture), the seconds are those to the first picture that
    shows the plot."""
    command = [peak] + argv
    if picture is not None:
        command = (picture if isinstance(picture, list) else [picture]) + command
    start = time.perf_counter()
    process = subprocess.run(command, env=env, stdin=stdin, stdout=stdout,
                             stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter() - start
    if process.returncode not in (0, 1):
        raise RuntimeError(f"{argv[0]} ended with {process.returncode}: {process.stderr!r}")
    lines = process.stderr.decode(errors="replace").splitlines()
    kib = [line for line in lines if line.startswith("peak-kib ")]
    if picture is not None:
        shown = [line for line in lines if line.startswith("first-picture-us ")]
        if not shown:
            raise RuntimeError(f"{argv[0]} showed no plot: {process.stderr!r}")
        elapsed = int(shown[-1].split()[1]) / 1e6
    return elapsed, int(kib[-1].split()[1])


class Case:
    def __init__(self, name, program, baseline, env, target_time, stdin_bytes=None,
                 target_memory=None, picture=None, baseline_env=None, baseline_picture=None):
        self.name = name
        self.program = program
        self.baseline = baseline
        self.env = env
        self.baseline_env = baseline_env if baseline_env is not None else env
        self.target_time = target_time
        self.target_memory = target_memory
        self.stdin_bytes = stdin_bytes
        self.picture = picture
        self.baseline_picture = baseline_picture if baseline_picture is not None else picture


def measure(case, runs, workdir, peak):
    samples = {"program": [], "baseline": []}
    memory = {"program": [], "baseline": []}
    for _ in range(runs):
        for side in ("program", "baseline"):
            argv = case.program if side == "program" else case.baseline
            env = case.env if side == "program" else case.baseline_env
            picture = case.picture if side == "program" else case.baseline_picture
            with open(os.path.join(workdir, "out"), "wb") as out:
                if case.stdin_bytes is not None:
                    read_end, write_end = os.pipe()
                    os.write(write_end, case.stdin_bytes)
                    os.close(write_end)
                    stdin = read_end
                else:
                    stdin = subprocess.DEVNULL
                elapsed, rss = run_once(argv, env, stdin, out, peak, picture)
                if case.stdin_bytes is not None:
                    os.close(read_end)
            samples[side].append(elapsed)
            memory[side].append(rss)
    # Peak memory varies by a few pages from run to run with where the
    # loader places things, so it too is a median.
    return ({side: statistics.median(v) for side, v in samples.items()},
            {side: int(statistics.median(v)) for side, v in memory.items()})


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bin", required=True, help="directory of the programs")
    parser.add_argument("--baselines", required=True, help="directory of the least programs")
    parser.add_argument("--text-programs", required=True,
                        help="file naming the programs that write text alone, one a line"
                        " (the build's bench/text_programs.txt)")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--packaged", help="directory of the packaged programs (usr/bin of the"
                        " core package, unpacked), timed beside the built ones")
    parser.add_argument("--window", action="store_true",
                        help="also the window display (needs DISPLAY, e.g. under Xvfb)")
    parser.add_argument("--only", default="",
                        help="only the cases whose name holds this text (e.g. terminal)")
    parser.add_argument("--wayland", action="store_true",
                        help="also the Wayland display, under weston nested in DISPLAY's server")
    args = parser.parse_args()
    runs = 2 if args.smoke else args.runs

    env = dict(os.environ, LC_ALL="C.UTF-8")
    env.pop("CRT16_DISPLAY", None)
    workdir = tempfile.mkdtemp(prefix="crt16-bench-")
    picture = os.path.join(workdir, "screen.png")
    b = lambda name: os.path.join(args.bin, name)
    least = lambda name: os.path.join(args.baselines, name)

    cases = []
    with open(args.text_programs, encoding="utf-8") as names:
        text_programs = names.read().split()
    if not text_programs:
        raise RuntimeError(f"{args.text_programs} names no program")
    for program in text_programs:
        cases.append(Case(f"{program}, output to a file", [b(program)], [least("least_text")],
                          env, 1.2))
        if args.packaged:
            cases.append(Case(f"{program}, packaged, output to a file",
                              [os.path.join(args.packaged, program)], [least("least_text")],
                              env, 1.2))
    cases.append(Case("rootplot, PNG display", [b("rootplot")], [least("least_picture"), picture],
                      dict(env, CRT16_DISPLAY="png:" + picture), 1.15))
    if args.window and os.path.exists(least("first_picture")):
        # From the start to the first picture with the plot, against the
        # least programs that show the same screen in a 640x480 window (the
        # size of rootplot's window on a screen smaller than 1280x960).
        picture = least("first_picture")
        x11 = dict(env, CRT16_DISPLAY="x11")
        sdl = dict(env, CRT16_DISPLAY="sdl")
        cases.append(Case("rootplot, x11 display, first picture", [b("rootplot")],
                          [least("least_xlib")], x11, 1.5, target_memory=2.0, picture=picture,
                          baseline_env=env))
        cases.append(Case("rootplot, x11 display, against XCB", [b("rootplot")],
                          [least("least_xcb")], x11, None, picture=picture, baseline_env=env))
        cases.append(Case("rootplot, sdl display, first picture", [b("rootplot")],
                          [least("least_sdl_surface")], sdl, 1.2, picture=picture,
                          baseline_env=env))

    weston = None
    if args.wayland and os.path.exists(least("wayland_picture")) and shutil.which("weston"):
        # weston's output is 1024x768, so that rootplot's window is 640x480
        # as the least program's is.  Its runtime directory is private; no
        # panel, no blanking.
        runtime = tempfile.mkdtemp(prefix="crt16-bench-wayland-")
        os.chmod(runtime, 0o700)
        config = os.path.join(runtime, "weston.ini")
        with open(config, "w", encoding="utf-8") as ini:
            ini.write("[shell]\npanel-position=none\n")
        weston = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--socket=crt16-bench",
             "--width=1024", "--height=768", "--idle-time=0", "--config=" + config],
            env=real_clock(dict(env, XDG_RUNTIME_DIR=runtime)), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(os.path.join(runtime, "crt16-bench")):
                break
            time.sleep(0.05)
        time.sleep(1)  # its output window and its shell
        wayland = dict(env, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY="crt16-bench")
        watcher = least("wayland_picture")
        # Against the least libdecor window, with the same plugin (weston
        # leaves the title bar to its clients); and as on a compositor that
        # draws the title bar itself: libdecor with no plugin to load (its
        # plugin directory empty) draws none, for either side.  The least
        # window with no decorations at all is a row of its own.
        no_plugin = os.path.join(runtime, "no-plugins")
        os.mkdir(no_plugin)
        framed = least("least_libdecor") if os.path.exists(least("least_libdecor")) else None
        for name, extra in (("cairo plugin", {}),
                            ("no plugin", {"LIBDECOR_PLUGIN_DIR": no_plugin})):
            if framed is None:
                break
            cases.append(Case(f"rootplot, wayland, libdecor ({name})", [b("rootplot")],
                              [framed], dict(wayland, CRT16_DISPLAY="wayland", **extra), 1.2,
                              picture=watcher, baseline_env=dict(wayland, **extra)))
        cases.append(Case("rootplot, wayland, against no decorations", [b("rootplot")],
                          [least("least_wl_shm")], dict(wayland, CRT16_DISPLAY="wayland"), None,
                          picture=watcher, baseline_env=wayland))

    # Pseudo-terminals: the array programs, and the terminal display.  From
    # the start to the last byte of the first picture (or to the end of an
    # array program), against the same bytes written at once.
    if os.path.exists(least("first_frame")):
        terminal = {k: v for k, v in env.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "STY", "COLORTERM",
                                 "TERM_PROGRAM", "KONSOLE_VERSION", "VTE_VERSION",
                                 "XTERM_VERSION")}
        terminal["CRT16_DISPLAY"] = "terminal"
        vt340 = "\x1b[?63;1;2;4;6;9;15;16;22;28c"
        tmux = {"TERM": "tmux-256color", "TMUX": "/tmp/tmux-0/default,1,0"}
        # The array programs as a user runs them, start to exit with the key
        # typed ahead, against the least program writing what they wrote (in
        # a first run) in one write and reading the key.
        for program in text_programs:
            case_env = dict(terminal, TERM="xterm-256color")
            bytes_file = os.path.join(workdir, f"text-{len(cases)}")
            watcher = [least("first_frame"), "--typed"]
            subprocess.run(watcher + ["--capture", bytes_file, b(program)], env=case_env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
            if os.path.getsize(bytes_file) == 0:
                raise RuntimeError(f"{program} wrote nothing on the terminal")
            cases.append(Case(f"{program}, terminal, start to exit", [b(program)],
                              [least("least_terminal"), bytes_file], case_env, 1.15,
                              target_memory=1.3, picture=watcher + ["--exit"]))
        # rootplot's pictures: kitty and sixel at one image pixel per pixel
        # (100x30 cells of 10x20 pixels) and shrunk in a default xterm
        # (80x24 cells in 484x316 pixels, its border included); text art in
        # tmux at 80x24, 100x30 and 400x120 cells.
        for name, size, extra, answer, target_time in (
                # What the program itself costs on a terminal: graphics
                # cannot start, and it writes its message and waits.
                ("none", "80x24", dict(tmux, CRT16_DISPLAY="none"), None, 1.15),
                ("kitty", "100x30x10x20", {"TERM": "xterm-kitty"}, None, 1.2),
                ("sixel (foot)", "100x30x10x20", {"TERM": "foot"}, None, 1.2),
                ("sixel (vt340 answer)", "100x30x10x20",
                 {"TERM": "xterm-256color", "XTERM_VERSION": "XTerm(379)"}, vt340,
                 1.2),
                ("kitty, 80x24 in 484x316 px", "80x24/484x316", {"TERM": "xterm-kitty"}, None,
                 1.3),
                ("sixel (foot), 80x24 in 484x316 px", "80x24/484x316", {"TERM": "foot"}, None,
                 1.3),
                ("text art (tmux 80x24)", "80x24", tmux, None, 1.2),
                ("text art (tmux 100x30)", "100x30", tmux, None, 1.2),
                ("text art (tmux 400x120)", "400x120", tmux, None, 1.3)):
            case_env = dict(terminal, **extra)
            bytes_file = os.path.join(workdir, f"frame-{len(cases)}")
            # The key is typed ahead, before the program starts.
            watcher = [least("first_frame"), "--typed", "--size", size]
            asked = watcher + (["--answer", answer] if answer else [])
            # rootplot's own status (1 without a display) is no failure here.
            subprocess.run(asked + ["--capture", bytes_file, b("rootplot")], env=case_env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
            if os.path.getsize(bytes_file) == 0:
                raise RuntimeError(f"rootplot wrote nothing on the terminal ({name})")
            # Where rootplot asks the terminal and waits for its answer, so
            # does the least program, and the watcher answers both.
            if answer:
                baseline = [least("least_terminal"), "--ask", bytes_file]
                baseline_watcher = asked
            else:
                baseline = [least("least_terminal"), bytes_file]
                baseline_watcher = watcher
            cases.append(Case(f"rootplot, terminal: {name}", [b("rootplot")], baseline, case_env,
                              target_time, picture=asked + ["--expect", bytes_file],
                              baseline_picture=baseline_watcher + ["--expect", bytes_file]))
            if name == "sixel (foot)":
                sixel_case = (case_env, watcher, bytes_file)

        # The peers, on the same terminal as sixel in foot, from a PNG of the
        # same screen: each one's own bytes, from a first run, are what its
        # picture is complete with.
        screen_png = os.path.join(workdir, "peer-screen.png")
        subprocess.run([b("rootplot")], env=dict(env, CRT16_DISPLAY="png:" + screen_png),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        case_env, watcher, _ = sixel_case
        for peer, argv in (("img2sixel", ["img2sixel", screen_png]),
                           ("chafa -f sixels", ["chafa", "-f", "sixels", screen_png])):
            found = shutil.which(argv[0])
            if found is None or not os.path.exists(screen_png):
                print(f"crt16: {argv[0]} is not installed, its row is left out", file=sys.stderr)
                continue
            argv = [found] + argv[1:]
            peer_bytes = os.path.join(workdir, f"peer-{len(cases)}")
            subprocess.run(watcher + ["--capture", peer_bytes] + argv, env=case_env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
            if os.path.getsize(peer_bytes) == 0:
                raise RuntimeError(f"{peer} wrote nothing on the terminal")
            cases.append(Case(f"peer: {peer}, the same screen as sixel", argv,
                              [least("least_terminal"), peer_bytes], case_env, None,
                              picture=watcher + ["--expect", peer_bytes]))

    cases = [case for case in cases if args.only in case.name]
    rows = []
    for case in cases:
        for _ in range(0 if args.smoke else 5):  # warm the page cache
            measure(case, 1, workdir, least("peak"))
        times, memory = measure(case, runs, workdir, least("peak"))
        rows.append((case, times, memory))
    shutil.rmtree(workdir, ignore_errors=True)
    if weston is not None:
        weston.terminate()
        weston.wait()

    print(f"{'what':48} {'program':>10} {'least':>10} {'ratio':>6} {'target':>7}"
          f" {'peak KiB':>9} {'least KiB':>9} {'ratio':>6} {'target':>7}")
    target = lambda value: f"{value:6.2f}x" if value is not None else f"{'':7}"
    over_any = 0
    for case, times, memory in rows:
        ratio = times["program"] / times["baseline"]
        memory_ratio = memory["program"] / memory["baseline"]
        over = ((case.target_time is not None and ratio > case.target_time) or
                (case.target_memory is not None and memory_ratio > case.target_memory))
        over_any += over
        print(f"{case.name:48} {times['program'] * 1e3:8.2f}ms {times['baseline'] * 1e3:8.2f}ms"
              f" {ratio:6.2f} {target(case.target_time)} {memory['program']:9d}"
              f" {memory['baseline']:9d} {memory_ratio:6.2f} {target(case.target_memory)}"
              f"{'  over' if over else ''}")
    print(f"({runs} alternating runs of each; medians of wall time and of peak memory;"
          f" {over_any} of {len(rows)} rows over their target)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
