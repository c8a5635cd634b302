#!/usr/bin/env python3
"""Writes the page's catalogues, one file a language, from the programs' own:
    page_words.py PO_DIR OUT_DIR
For each language of PO_DIR/LINGUAS, OUT_DIR/words-LANG.json: an object of the translations of the messages the page shows: its own (from
web/), the words of the key table it is handed (show/scene_keys.cpp) and the kept shows' reasons (kept/). A message left untranslated
or fuzzy is left out, and the page shows its English. The page fetches a language's file only for a viewer who
reads that language, so an English viewer loads none.
The words a first load cannot show before its first picture (the later scenes', the video's, the saved
picture's, the kept shows' reasons after a show, the notes of later actions) go to OUT_DIR/words-LANG-later.json
instead, which the page fetches after its first picture (or at the first need of one): the first file is
smaller, and so is the first load."""
import ast
import json
import os
import re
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


# Sources whose messages come only after the first picture, or only to a viewer who follows a link to a
# kept show (who fetches the later words at once): a kept show's file and link, a replay's comparison
# after the show, the video's module and worker.
LATER_SOURCES = ("kept/show_file.cpp", "kept/show_link.cpp", "kept/replay_match.cpp", "kept/replaying_host.cpp", "kept/show_record.cpp",
                 "web/video_show.cpp", "web/video_worker.js")
# The page's own messages said only after a later action: a saved picture, a video, a share, a copied link,
# a replay's verdict at its end.
LATER_MESSAGES = {
    "Saved %s", "The picture could not be saved: %s", "the script did not load",
    "No video here: this browser lacks WebCodecs (or the page is not on HTTPS), so the show\u2019s file is saved instead.",
"The video was cancelled.", "The video is saved: %s, made in %s s, %s MB.",
    "No video could be made: %s.", "the video worker did not start", "A show of the cartoon Vorkandelita",
    "Shared.", "Not shared: %s.", "The link to this show is copied, and in the address bar.",
    "The link to this show is in the address bar: copy it from there.",
}
# The names and descriptions of the scenes after the first, and of the end, said seconds after the first
# picture, by when the later words, fetched at it, are there. (Their key lines and captions are not: the
# panel is sized for them from the start.)
LATER_STARTS = ("A replay: the show someone kept", "This link is too long to hold a show", "This link holds no show",
                "Playing the flight", "Playing the beam", "Playing the walk", "Playing the end", "The flight:",
                "The beam:", "The walk:", "The end:", "The show has ended",
                "This replay did not show the pictures that were kept", "No video here:")


def later(entry):
    """Whether the page can need this message only after its first picture."""
    if entry["msgid"] in LATER_MESSAGES or entry["msgid"].startswith(LATER_STARTS):
        return True
    return all(r.split(":")[0] in LATER_SOURCES for r in entry["refs"] if shown_by_page([r]))


LITERAL = r'"(?:[^"\\]|\\.)*"'


def key_details(source):
    """The scenes' keys' long descriptions in SOURCE (show/scene_keys.cpp): the window's key help shows
    them, the page never (it is handed a key's keys, words and touch words only)."""
    text = re.sub(r'"\s*\n\s*"', "", open(source, encoding="utf-8").read())  # "a " "b" as one literal
    details = re.findall(r"Key\{[^}]*\},\s*N_\((" + LITERAL + r")\)", text)
    for start in (m.end() for m in re.finditer(r"with_detail\(", text)):
        depth, at = 1, start
        while depth:  # to the call's closing parenthesis, past the literals
            literal = re.compile(LITERAL).match(text, at)
            if literal:
                at = literal.end()
                continue
            depth += {"(": 1, ")": -1}.get(text[at], 0)
            at += 1
        details += re.findall(r"N_\((" + LITERAL + r")\)", text[start:at])[-1:]
    # A text that is also another field ("ends the demo": its words too) is shown.
    return {ast.literal_eval(d) for d in details if text.count("N_(" + d + ")") == 1}


def write(path, words):
    temporary = path + ".part"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(json.dumps(words, ensure_ascii=False, sort_keys=True, separators=(",", ":")) + "\n")
    os.replace(temporary, path)


def main():
    po_dir, out_dir = sys.argv[1:3]
    unused = key_details(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "show", "scene_keys.cpp"))
    with open(os.path.join(po_dir, "LINGUAS"), encoding="utf-8") as linguas:
        languages = [l.strip() for l in linguas if l.strip() and not l.startswith("#")]
    for lang in languages:
        shown = [
            e
            for e in entries(os.path.join(po_dir, lang + ".po"))
            if e["msgid"] and e["msgstr"] and "fuzzy" not in e["flags"] and shown_by_page(e["refs"])
            and not (e["msgid"] in unused and all(r.startswith("show/scene_keys.cpp") for r in e["refs"]))
        ]
        write(os.path.join(out_dir, "words-" + lang + ".json"), {e["msgid"]: e["msgstr"] for e in shown if not later(e)})
        write(os.path.join(out_dir, "words-" + lang + "-later.json"), {e["msgid"]: e["msgstr"] for e in shown if later(e)})


main()
