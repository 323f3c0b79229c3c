#!/usr/bin/env python3
"""Reads the running quorvel's accessible tree through AT-SPI and checks what a
screen reader hears. Exits 0 when every expected (role, name) is there, else
prints what is missing and what was found."""
import sys
import time

import pyatspi

PAD = ["triangle", "circle", "cross", "square", "up", "down", "right", "left",
       "R1", "R2", "L1", "L2", "start (small centre key, right)",
       "select (small centre key, left)"]


def app():
    for _ in range(100):
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == "quorvel":
                    return a
        except Exception:  # the registry or an application not answering yet
            pass
        time.sleep(0.1)
    return None


def walk(node, found, depth=0):
    if node is None or depth > 40:
        return
    try:
        found.append((node.getRoleName(), node.name, node.getState().contains(pyatspi.STATE_PRESSED)))
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), found, depth + 1)
    except Exception:  # a node that went away while being read
        pass


def main():
    a = app()
    if a is None:
        print("no accessible application named quorvel")
        return 1
    expected = [("push button", n) for n in PAD]
    expected += [("combo box", n) for n in ("Baud", "Bits", "Parity", "Stop Bits", "Port")]
    expected += [("check box", n) for n in ("XON", "CTS", "DTR")]
    expected += [("push button", "NEUTRAL")]
    robots_window = "--robots" in sys.argv
    found = []
    for _ in range(50):
        found = []
        walk(a, found)
        missing = [e for e in expected if e not in [(r, n) for r, n, _ in found]]
        if robots_window:
            # The table shows its cells, not the buttons in them: the cells carry the names.
            for start in ("Colour of robot ", "Identify robot "):
                if not [n for r, n, _ in found if r == "table cell" and n.startswith(start)]:
                    missing.append(("table cell", start + "..."))
        if "--pressed" in sys.argv:
            wanted = sys.argv[sys.argv.index("--pressed") + 1]
            held = [n for r, n, p in found if r == "push button" and n in PAD and p]
            if held != ([] if wanted == "none" else [wanted]):
                missing.append(("pressed", wanted))
        if not missing:
            break
        time.sleep(0.1)
    fillers = [n for r, n, _ in found if r == "filler" and n in ("", "\u25a1")]
    pad_names = [n for r, n, _ in found if r == "push button" and n in PAD]
    problems = []
    if missing:
        problems.append("missing: %s" % missing)
    if len(pad_names) != len(set(pad_names)):
        problems.append("pad names not distinct: %s" % pad_names)
    if "--pressed" in sys.argv:
        held = [n for r, n, p in found if r == "push button" and n in PAD and p]
        wanted = sys.argv[sys.argv.index("--pressed") + 1]
        if held != ([] if wanted == "none" else [wanted]):
            problems.append("pressed: %s" % held)
    if problems:
        print("\n".join(problems))
        print("found: %s" % [(r, n) for r, n, _ in found if n or r != "filler"])
        print("unnamed fillers: %d" % len(fillers))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
