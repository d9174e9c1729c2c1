#!/usr/bin/env python3
"""Writes a library in one of the engine's older formats (generations 1, 5, 6).

Usage: make_legacy_library.py SPEC.json

SPEC.json describes the library:
  {
    "path": "/tmp/x/Old.ozk",          # the library file; its data folder is Old.Data
    "generation": 5,                    # 1, 5 or 6 (others are written as asked)
    "library_id": "…uuid…",            # generations 5 and 6 only
    "next_id": 10,                      # number the next record would have had
    "records": [ {"id": 1, "type": 17, "added": 0, "modified": 0, "trash": 0,
                  "fields": {"3": "Title", "34": "internal-pdf://1/a.pdf"}} ],
    "groups": [ {"id": 1, "name": "Reading", "refs": [1, 2]} ],   # generation 6
    "files": {"PDF/1/a.pdf": "contents"}  # relative to the data folder
  }

Layout of those generations: an SQLite file (application id 0x4F5A4C47, user
version = generation) with lib_info, refs and ref_fields (field text in
Windows-1252 in generation 1, UTF-8 later); generation 6 adds custom groups.
File attachments live in the data folder under PDF/: flat in generation 1
(links "internal-pdf://name"), one numbered folder per attachment later
(links "internal-pdf://<n>/name").
"""

import json
import os
import sqlite3
import sys

LEGACY_APPLICATION_ID = 0x4F5A4C47


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        layout = json.load(f)
    path = layout["path"]
    generation = int(layout["generation"])
    encoding = "cp1252" if generation < 5 else "utf-8"
    if os.path.exists(path):
        sys.exit("refusing to replace " + path)

    db = sqlite3.connect(path)
    db.execute("PRAGMA application_id = %d" % LEGACY_APPLICATION_ID)
    db.execute("PRAGMA user_version = %d" % generation)
    db.executescript(
        """
        CREATE TABLE lib_info(name TEXT PRIMARY KEY, value TEXT);
        CREATE TABLE refs(id INTEGER PRIMARY KEY, ref_type INTEGER NOT NULL,
                          added INTEGER NOT NULL DEFAULT 0,
                          modified INTEGER NOT NULL DEFAULT 0,
                          trash INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE ref_fields(ref_id INTEGER NOT NULL, field_id INTEGER NOT NULL,
                                value BLOB NOT NULL, PRIMARY KEY(ref_id, field_id));
        """
    )
    records = layout.get("records", [])
    next_id = layout.get("next_id", max([r["id"] for r in records] + [0]) + 1)
    db.execute("INSERT INTO lib_info VALUES('next_id', ?)", (str(next_id),))
    if generation >= 5 and "library_id" in layout:
        db.execute("INSERT INTO lib_info VALUES('library_id', ?)", (layout["library_id"],))
    for r in records:
        db.execute(
            "INSERT INTO refs(id, ref_type, added, modified, trash) VALUES(?,?,?,?,?)",
            (r["id"], r.get("type", 17), r.get("added", 0), r.get("modified", 0),
             r.get("trash", 0)),
        )
        for field, text in r.get("fields", {}).items():
            db.execute(
                "INSERT INTO ref_fields(ref_id, field_id, value) VALUES(?,?,?)",
                (r["id"], int(field), text.encode(encoding)),
            )
    if generation >= 6:
        db.executescript(
            """
            CREATE TABLE groups(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
            CREATE TABLE group_refs(group_id INTEGER NOT NULL, ref_id INTEGER NOT NULL,
                                    PRIMARY KEY(group_id, ref_id));
            """
        )
        for g in layout.get("groups", []):
            db.execute("INSERT INTO groups(id, name) VALUES(?,?)", (g["id"], g["name"]))
            for ref in g.get("refs", []):
                db.execute("INSERT INTO group_refs VALUES(?,?)", (g["id"], ref))
    db.commit()
    db.close()

    data = os.path.splitext(path)[0] + ".Data"
    os.makedirs(data, exist_ok=True)
    for rel, contents in layout.get("files", {}).items():
        target = os.path.join(data, rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8") as f:
            f.write(contents)


if __name__ == "__main__":
    main()
