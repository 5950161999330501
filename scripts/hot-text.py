#!/usr/bin/env python3
"""Writes cmake/hot-text.ld: the functions the programs run in their usual
runs, placed together at the start of their code.

The kernel maps a program's code 64 KiB at a time around each page it
touches, and every such page counts in the program's resident memory.  A
run of rootplot executes about 80 KB of its 300 KB of code, spread all over
it, so every page of the code was resident; gathered in one place, the run
touches two or three of those 64 KiB windows.

The list comes from callgrind runs of the programs built in BUILD_DIR
(the default preset's): rootplot on each kind of terminal picture, with no
display, and to a PNG file; each array program on a terminal; with the key
typed ahead and, for some, typed once the program waits for it.  Functions run
in every run come first, then those run in fewer; a function that is not in
the list (renamed, or new) is only placed with the rest of the code, so a
stale list costs memory, never correctness.  Run it again after large
changes to the code a run goes through:

    scripts/hot-text.py build
"""

import collections
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TMUX = {"TERM": "tmux-256color", "TMUX": "/tmp/tmux-0/default,1,0"}
VT340 = "\x1b[?63;1;2;4;6;9;15;16;22;28c"
KITTY = {"TERM": "xterm-kitty"}
FOOT = {"TERM": "foot"}
XTERM = {"TERM": "xterm-256color"}
# (program, size of the terminal or None for no terminal, environment,
# options): "answer", the terminal's answer to the device-attributes query;
# "after", the key typed once the picture is there (the wait for it), not
# ahead.
RUNS = [
    ("rootplot", "100x30x10x20", KITTY, {}),
    ("rootplot", "100x30x10x20", KITTY, {"after": True}),
    ("rootplot", "100x30x10x20", FOOT, {}),
    ("rootplot", "80x24/484x316", KITTY, {}),
    ("rootplot", "80x24/484x316", FOOT, {}),
    ("rootplot", "80x24", TMUX, {}),
    ("rootplot", "80x24", TMUX, {"after": True}),
    ("rootplot", "400x120", TMUX, {}),
    ("rootplot", "100x30x10x20", dict(XTERM, XTERM_VERSION="XTerm(379)"), {"answer": VT340}),
    ("rootplot", "80x24", {"TERM": "vt100"}, {}),
    ("rootplot", "80x24", dict(TMUX, CRT16_DISPLAY="none"), {}),
    ("rootplot", None, {"CRT16_DISPLAY": "png:{png}"}, {}),
    ("extremaswap", "80x24", XTERM, {}),
    ("extremaswap", "80x24", XTERM, {"after": True}),
    ("arrayflip", "80x24", XTERM, {}),
    ("signsplit", "80x24", XTERM, {}),
]


def executed(profile):
    """The (mangled) names of the functions a callgrind profile ran."""
    names = set()
    with open(profile, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            found = re.match(r"^c?fn=\(\d+\) (\S+)", line)
            if found:
                # callgrind tells a function's recursive calls apart by 'N.
                names.add(re.sub(r"'\d+$", "", found.group(1)))
    return names


def defined_functions(program):
    out = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True,
                         check=True).stdout
    return {p[2] for p in (line.split() for line in out.splitlines())
            if len(p) == 3 and p[1] in "tTwW"}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    bin_dir = os.path.join(build, "bin")
    first_frame = os.path.join(build, "bench", "baselines", "first_frame")
    valgrind = subprocess.run(["sh", "-c", "command -v valgrind"], capture_output=True,
                              text=True, check=True).stdout.strip()
    counts = collections.Counter()
    order = {}
    with tempfile.TemporaryDirectory(prefix="crt16-hot-") as work:
        for index, (program, size, extra, options) in enumerate(RUNS):
            profile = os.path.join(work, f"profile-{index}")
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8",
                   "CRT16_DISPLAY": "terminal"}
            env.update({k: v.format(png=os.path.join(work, "screen.png"))
                        for k, v in extra.items()})
            command = [valgrind, "--tool=callgrind", "--demangle=no",
                       f"--callgrind-out-file={profile}", os.path.join(bin_dir, program)]
            if size is not None:
                command = ([first_frame] + ([] if options.get("after") else ["--typed"]) +
                           ["--size", size] +
                           (["--answer", options["answer"]] if "answer" in options else []) +
                           ["--capture", os.path.join(work, "frame")] + command)
            subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            ran = executed(profile) & defined_functions(os.path.join(bin_dir, program))
            if not ran:
                sys.exit(f"hot-text: no function of {program} ran under callgrind")
            for name in ran:
                counts[name] += 1
                order.setdefault(name, index)
    names = sorted(counts, key=lambda name: (-counts[name], order[name], name))
    with open(os.path.join(ROOT, "cmake", "hot-text.ld"), "w", encoding="utf-8") as script:
        script.write("/* Written by scripts/hot-text.py: the code the programs run in their\n"
                     " * usual runs, together before the rest (see that script). */\n")
        script.write("SECTIONS\n{\n  .text.hot_path :\n  {\n")
        # What every run runs that is not in a section of its own: the
        # code run at exit (else at the far end of the code), the program's
        # entry, the C runtime's start and the C library's atexit.
        script.write("    KEEP (*(SORT_NONE(.fini)))\n    *crt1.o(.text)\n    *crtbegin*.o(.text)\n"
                     "    *libc_nonshared.a:*(.text)\n")
        for name in names:
            # A constructor or destructor is run by one name (C1, D1) and
            # may be compiled as the other (C2, D2): both are named.
            variants = {name, re.sub(r"([CD])1(E|I)", r"\g<1>2\2", name),
                        re.sub(r"([CD])2(E|I)", r"\g<1>1\2", name)}
            script.write("    *(" + " ".join(f".text.{v} .text.startup.{v}" for v in sorted(variants))
                         + ")\n")
        script.write("  }\n}\nINSERT BEFORE .text;\n")
    print(f"hot-text: {len(names)} functions in cmake/hot-text.ld")


if __name__ == "__main__":
    main()
