#!/usr/bin/env python3
"""Writes the page's catalogues, one file a language, from the programs' own:
    page_words.py PO_DIR OUT_DIR
For each language of PO_DIR/LINGUAS, OUT_DIR/words-LANG.json: an object of the translations of the messages the page shows: its own (from
web/), the words of the key table it is handed (show/scene_keys.cpp) and the kept shows' reasons (kept/). A message left untranslated
or fuzzy is left out, and the page shows its English. The page fetches a language's file only for a viewer who
reads that language, so an English viewer loads none."""
import ast
import json
import os
import sys


def entries(path):
    """(references, flags, msgid, msgstr) of each entry of a .po file, obsolete ones left out."""
    entry = {"refs": [], "flags": [], "msgid": "", "msgstr": ""}
    field = None
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line:
            if field:
                yield entry
            entry, field = {"refs": [], "flags": [], "msgid": "", "msgstr": ""}, None
        elif line.startswith("#:"):
            entry["refs"] += line[2:].split()
        elif line.startswith("#,"):
            entry["flags"] += [f.strip() for f in line[2:].split(",")]
        elif line.startswith("#"):
            continue
        elif line.startswith(("msgid ", "msgstr ")):
            field, text = line.split(" ", 1)
            entry[field] = ast.literal_eval(text)
        elif line.startswith('"') and field in ("msgid", "msgstr"):
            entry[field] += ast.literal_eval(line)
    if field:
        yield entry


def shown_by_page(refs):
    # The kept shows' reasons (a bad link's, a video's) come from kept/, composed in English by the module
    # and said again by the page in the viewer's language.
    # The viewer's own keys (show/viewer_keys.cpp) are in its line of keys under the picture.
    return any(r.startswith(("web/", "show/scene_keys.cpp", "show/viewer_keys.cpp", "kept/")) for r in refs)


def main():
    po_dir, out_dir = sys.argv[1:3]
    with open(os.path.join(po_dir, "LINGUAS"), encoding="utf-8") as linguas:
        languages = [l.strip() for l in linguas if l.strip() and not l.startswith("#")]
    for lang in languages:
        words = {
            e["msgid"]: e["msgstr"]
            for e in entries(os.path.join(po_dir, lang + ".po"))
            if e["msgid"] and e["msgstr"] and "fuzzy" not in e["flags"] and shown_by_page(e["refs"])
        }
        out = os.path.join(out_dir, "words-" + lang + ".json")
        temporary = out + ".part"
        with open(temporary, "w", encoding="utf-8") as f:
            f.write(json.dumps(words, ensure_ascii=False, sort_keys=True, separators=(",", ":")) + "\n")
        os.replace(temporary, out)


main()
