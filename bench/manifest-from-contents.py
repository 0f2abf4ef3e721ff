#!/usr/bin/env python3
"""Turns a folder that bench/generate-sources.py wrote (CONTENTS beside the
files) into one as libseek export --all writes it (MANIFEST), so that
libseek import --all takes it.

    bench/manifest-from-contents.py FOLDER
"""

import os
import sys

# The entry type of each file extension, as libseek import reads it; other
# extensions are type 10.
TYPES = {".app": 0, ".grd": 1, ".win": 2, ".mnu": 3, ".fn": 4, ".str": 5, ".uo": 6, ".qry": 7, ".rpt": 8, ".prj": 9}


def main():
    folder = sys.argv[1]
    files = {os.path.splitext(name)[0]: name for name in os.listdir(folder) if name != "CONTENTS"}
    lines = ["libseek library folder 1"]
    with open(os.path.join(folder, "CONTENTS"), encoding="ascii") as contents:
        for line in contents.read().splitlines():
            name, comments = line.split("\t", 1)
            if name == "library":
                lines.append("comments\t" + comments)
                continue
            file_name = files[name]
            entry_type = TYPES.get(os.path.splitext(file_name)[1], 10)
            lines.append("\t".join(["entry", file_name, str(entry_type), "stored", name, comments]))
    os.remove(os.path.join(folder, "CONTENTS"))
    with open(os.path.join(folder, "MANIFEST"), "w", encoding="ascii") as manifest:
        manifest.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
