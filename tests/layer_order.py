#!/usr/bin/env python3
"""layer_order.py ROOT: checks that no source of the layers includes upward.

The layers, from the floor up: base/ < console/ < displays/ < graphics/, and
the programs and everything else of the tree above them.  A source under a
layer may include from its own layer and those beneath it.  Every file under
ROOT's base/, console/, displays/ and graphics/ is read; an include is placed
where the compiler finds it, beside the including file first, then from ROOT
(the project's include directory).  An include found in neither (a system
header, a file the build generates) is not the tree's and is left alone.

Prints each upward include as FILE:LINE: what it includes and the rule it
breaks, and exits 1 if there is one."""

import pathlib
import re
import sys

LAYERS = ("base", "console", "displays", "graphics")
SOURCES = {".c", ".cpp", ".h", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def layer_of(path, root):
    """The index of the layer PATH is in; len(LAYERS) for the rest of the tree."""
    top = path.relative_to(root).parts[0]
    return LAYERS.index(top) if top in LAYERS else len(LAYERS)


def found(name, including, quoted, root):
    """Where the compiler finds the include NAME of the file INCLUDING, inside ROOT."""
    places = [including.parent / name] if quoted else []
    places.append(root / name)
    for place in places:
        place = pathlib.Path(place).resolve()
        if place.is_file() and place.is_relative_to(root):
            return place
    return None


def upward_includes(root):
    root = root.resolve()
    for layer in LAYERS:
        for source in sorted((root / layer).rglob("*")):
            if source.suffix not in SOURCES or not source.is_file():
                continue
            own = LAYERS.index(layer)
            with open(source, encoding="utf-8") as lines:
                for number, line in enumerate(lines, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    name = match.group(1) or match.group(2)
                    target = found(name, source, match.group(1) is not None, root)
                    if target is None or layer_of(target, root) <= own:
                        continue
                    allowed = ", ".join(f"{below}/" for below in LAYERS[: own + 1])
                    where = target.relative_to(root)
                    yield (f"{source.relative_to(root)}:{number}: includes \"{name}\" ({where}): "
                           f"a source under {layer}/ includes only from {allowed} (the layers "
                           f"from the floor up: {' < '.join(LAYERS)} < the programs)")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    missing = [layer for layer in LAYERS if not (root / layer).is_dir()]
    if missing:
        print(f"layer_order: no {', '.join(missing)} in {root}", file=sys.stderr)
        return 2
    faults = list(upward_includes(root))
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"layer_order: {len(faults)} upward include(s)", file=sys.stderr)
        return 1
    print(f"layer_order: no upward include in {', '.join(l + '/' for l in LAYERS)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
