#!/bin/sh
# The Debian package as a user gets it: built by CPack from the finished build, unpacked into a temporary
# folder, every file in its place and nothing else, the desktop entry, the metainfo and the manual pages
# checked by Debian's own validators, the unpacked programs run (the screen saver under XScreenSaver),
# lintian without a tag but the overridden ones, and hardening-check on both programs.
#   tests/package/package_test.sh BUILD_DIR VERSION [CPACK]
build=${1:?usage: package_test.sh BUILD_DIR VERSION [CPACK]}
version=${2:?usage: package_test.sh BUILD_DIR VERSION [CPACK]}
cpack=${3:-cpack}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    echo "FAIL: cpack could not build the package"
    exit 1
}
deb="$work/out/vorkandelita_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"

# ---- The control fields: dependencies from the binaries, runtime packages only.
field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
for needed in libsdl2-2.0-0 libpng16-16 libc6; do
    echo "$depends" | grep -q "\\b$needed\\b" || fail "Depends lacks $needed: $depends"
done
echo "$depends" | grep -q -- '-dev' && fail "Depends names a -dev package: $depends"
# ffmpeg records videos only: a plain install must not pull it and its two hundred packages in.
[ "$(field Suggests)" = ffmpeg ] || fail "Suggests is '$(field Suggests)', not ffmpeg"
[ -z "$(field Recommends)" ] || fail "the package recommends '$(field Recommends)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"

# ---- Every file where it belongs, and no other.
dpkg-deb -x "$deb" "$work/root"
root="$work/root"
app_id=$(cd "$root/usr/share/metainfo" 2>/dev/null && ls | sed -n 's/\.metainfo\.xml$//p')
expected="usr/bin/vorkandelita
usr/bin/vorkandelita-render
usr/share/applications/vorkandelita.desktop
usr/share/doc/vorkandelita/changelog.gz
usr/share/doc/vorkandelita/copyright
usr/share/lintian/overrides/vorkandelita
usr/share/locale/lt/LC_MESSAGES/vorkandelita.mo
usr/share/man/man1/vorkandelita-render.1.gz
usr/share/man/man6/vorkandelita.6.gz
usr/share/man/lt/man1/vorkandelita-render.1.gz
usr/share/man/lt/man6/vorkandelita.6.gz
usr/share/metainfo/$app_id.metainfo.xml
usr/libexec/xscreensaver/vorkandelita
usr/share/xscreensaver/config/vorkandelita.xml"
for size in 16 32 48 64 128 192 256 512; do
    expected="$expected
usr/share/icons/hicolor/${size}x${size}/apps/vorkandelita.png"
done
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$work/found"
echo "$expected" | LC_ALL=C sort >"$work/expected"
diff "$work/expected" "$work/found" >"$work/diff" || { cat "$work/diff"; fail "the package's files differ from the list (< missing, > extra)"; }
[ -n "$app_id" ] || fail "no metainfo file"

# ---- The screen saver: the hack is the program, and its entry runs the demo.
[ "$(readlink -f "$root/usr/libexec/xscreensaver/vorkandelita")" = "$(readlink -f "$root/usr/bin/vorkandelita")" ] ||
    fail "/usr/libexec/xscreensaver/vorkandelita is not the program: $(ls -l "$root/usr/libexec/xscreensaver")"
python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(not (r.tag == "screensaver" and r.get("name") == "vorkandelita" and r.find("command").get("arg") == "--root"))' \
    "$root/usr/share/xscreensaver/config/vorkandelita.xml" || fail "the XScreenSaver entry does not run vorkandelita --root"
# XScreenSaver shows one description and has no language of its own: the one carries both.
python3 -c 'import sys, xml.etree.ElementTree as t; d = t.parse(sys.argv[1]).getroot().findall("_description"); sys.exit(not (len(d) == 1 and "show after show" in d[0].text and "seansas po seanso" in d[0].text))' \
    "$root/usr/share/xscreensaver/config/vorkandelita.xml" || fail "the XScreenSaver entry's one description is not in English and Lithuanian"

# Debian's XScreenSaver runs the unpacked hack with the line --help gives for ~/.xscreensaver.
python3 "$(dirname "$0")/xscreensaver_test.py" "$root" || fail "XScreenSaver did not run the hack"

for size in 16 32 48 64 128 192 256 512; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/vorkandelita.png"
    file -b "$icon" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" || fail "icon $size: $(file -b "$icon")"
done
for program in vorkandelita vorkandelita-render; do
    [ -x "$root/usr/bin/$program" ] || fail "$program is not executable"
    file -b "$root/usr/bin/$program" | grep -q 'stripped$' && ! file -b "$root/usr/bin/$program" | grep -q 'not stripped' ||
        fail "$program is not stripped"
done

# ---- Validators.
desktop-file-validate "$root/usr/share/applications/vorkandelita.desktop" >"$work/desktop.log" 2>&1
[ $? -eq 0 ] && [ ! -s "$work/desktop.log" ] || { cat "$work/desktop.log"; fail "desktop-file-validate"; }
grep -q '^Categories=Game;' "$root/usr/share/applications/vorkandelita.desktop" || fail "the desktop entry is not in Game"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$app_id.metainfo.xml" >"$work/as.log" 2>&1 ||
    { cat "$work/as.log"; fail "appstreamcli validate"; }
# No made-up address where a validator or a software centre would go to fetch it: the fields are left
# out until the project has a home on the web.
{ field Homepage; grep -o -E '<(url|image)[^>]*>[^<]*' "$root/usr/share/metainfo/$app_id.metainfo.xml"
  grep '^Source:' "$root/usr/share/doc/vorkandelita/copyright"; } | grep -E '(^|[/.@])example\.(org|com|net)' &&
    fail "the package names a placeholder address"
grep -q "<launchable type=\"desktop-id\">vorkandelita.desktop</launchable>" "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metainfo does not launch the desktop entry"

# ---- Manual pages: no warning from groff or man, in a UTF-8 and in the C locale.
for page in man6/vorkandelita.6.gz man1/vorkandelita-render.1.gz; do
    path="$root/usr/share/man/$page"
    for locale in C.UTF-8 C; do
        gzip -dc "$path" | LC_ALL=$locale groff -ww -z -man -Tutf8 >"$work/groff.log" 2>&1
        [ $? -eq 0 ] && [ ! -s "$work/groff.log" ] || { cat "$work/groff.log"; fail "groff warns on $page ($locale)"; }
        LC_ALL=$locale MANWIDTH=80 man --warnings -l "$path" >"$work/man.txt" 2>"$work/man.log"
        [ $? -eq 0 ] && [ ! -s "$work/man.log" ] || { cat "$work/man.log"; fail "man warns on $page ($locale)"; }
    done
done
# The Lithuanian pages are UTF-8, which man reads through preconv (groff -k), and are whole translations.
for page in lt/man6/vorkandelita.6.gz lt/man1/vorkandelita-render.1.gz; do
    path="$root/usr/share/man/$page"
    gzip -dc "$path" | LC_ALL=C.UTF-8 groff -k -ww -z -man -Tutf8 >"$work/groff.log" 2>&1
    [ $? -eq 0 ] && [ ! -s "$work/groff.log" ] || { cat "$work/groff.log"; fail "groff warns on $page"; }
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$path" >"$work/man.txt" 2>"$work/man.log"
    [ $? -eq 0 ] && [ ! -s "$work/man.log" ] || { cat "$work/man.log"; fail "man warns on $page"; }
    grep -q 'IŠĖJIMO BŪSENA' "$work/man.txt" || fail "$page is not in Lithuanian"
done
LC_ALL=C MANWIDTH=80 man -l "$root/usr/share/man/man6/vorkandelita.6.gz" | grep -q 'EXIT STATUS' ||
    fail "vorkandelita(6) has no exit status"
LC_ALL=C MANWIDTH=80 man -l "$root/usr/share/man/man1/vorkandelita-render.1.gz" | grep -q 'KEY NAMES' ||
    fail "vorkandelita-render(1) has no key names"

# ---- The copyright file: machine-readable, our licence and the font's notices as its package has them.
copyright="$root/usr/share/doc/vorkandelita/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in the machine-readable format"
grep -q '^License: Expat$' "$copyright" || fail "the copyright file lacks the project's licence"
font_package=$(dpkg-query -S /usr/share/consolefonts/Lat15-VGA16.psf.gz | cut -d: -f1)
for notice in /usr/share/doc/"$font_package"/copyright /usr/share/doc/"$font_package"/copyright.fonts*; do
    case "$notice" in *.gz) gzip -dc "$notice" ;; *) cat "$notice" ;; esac | grep -v '^[[:space:]]*$' | head -n 5 >"$work/notice"
    while IFS= read -r line; do
        grep -qF -- "$(echo "$line" | sed 's/[[:space:]]*$//')" "$copyright" || fail "the copyright file lacks '$line' of $notice"
    done <"$work/notice"
done

# ---- The unpacked programs run.
"$root/usr/bin/vorkandelita" --version | head -n 1 | grep -q "^vorkandelita $version, commit " || fail "the unpacked program's --version"
"$root/usr/bin/vorkandelita-render" --keys "0:x 0.1:x 0.5:B" --report >"$work/report" 2>&1 ||
    { cat "$work/report"; fail "the unpacked renderer did not play the show"; }
grep -q '"ended": "show"' "$work/report" || fail "the unpacked renderer's run did not end with the show"

# ---- lintian: no tag at any level, pedantic and experimental ones too, but those the package's overrides
# accept (each with its reason in data/lintian-overrides); an override that no longer matches is a tag too.
lintian -EviIL +pedantic "$deb" >"$work/lintian.log" 2>&1
status=$?
cat "$work/lintian.log"
[ "$status" -eq 0 ] || fail "lintian failed"
grep -q '^[EWIPX]: ' "$work/lintian.log" && fail "lintian reports tags"
# Built as Debian builds a package, and Debian's own check of both programs as they are shipped.
# Control-flow protection is the one check left out: its mark can only be on a program whose every object
# has it, and Debian 12's own start-up files (crt1.o, crti.o) do not, so no program of Debian 12 passes
# it (hardening-check fails /usr/bin/ls the same way). Stack-clash protection it can only say "unknown"
# of, since it looks for a probing loop that only frames of many pages get: the probes of the frames
# over one page, which the flag alone puts in, show that it was given.
for program in vorkandelita vorkandelita-render; do
    hardening-check "$root/usr/bin/$program" >"$work/hardening.log" 2>&1
    grep -v -e '^ Control flow integrity: no, not found!$' "$work/hardening.log" | grep -q -e ': no' -e 'not found' &&
        { cat "$work/hardening.log"; fail "hardening-check fails on $program"; }
    hardening-check --nocfprotection "$root/usr/bin/$program" >/dev/null || fail "hardening-check --nocfprotection fails on $program"
    objdump -d --no-show-raw-insn "$root/usr/bin/$program" | grep -qE 'orq +\$0x0,(0x[0-9a-f]+)?\(%rsp\)' ||
        fail "$program has no stack-clash probes: built without -fstack-clash-protection"
done

[ "$failures" -eq 0 ] || exit 1
echo "package: all checks passed"
