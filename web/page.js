// The page around the cartoon: loads the module, puts its pictures into the canvas at the size the stage
// allows, and gives the viewer what a player gives: the scene's keys in words and under a finger, a tap and
// a gamepad as keys, pause, a saved picture, full screen, start again, captions and words for a screen
// reader.
//
// The canvas tells how the show stands in its data-show attribute: "loading", "playing", "ended" (the
// last picture is on the canvas) or "failed" (the page says why); data-scene names the scene playing,
// data-paused is there while paused; its framesPut property counts the pictures put into it. Where the
// picture is scaled smoothly the canvas holds it at a whole factor, each picture pixel a block.
(function () {
  "use strict";

  const WIDTH = 640;
  const HEIGHT = 480;
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const stage = $("stage");
  const app = $("app");
  const panel = $("panel");
  const message = $("message");
  const updateNote = $("update-note");
  const statusLine = $("status");
  const keyLine = $("keys");
  const viewerKeyLine = $("viewer-keys");
  const touchKeys = $("touch");
  const caption = $("caption");
  const announce = $("announce");
  const buttons = {
    pause: $("pause"),
    save: $("save"),
    again: $("again"),
    fullScreen: $("fullscreen"),
    captions: $("captions"),
    language: $("language"),
  };

  // ---- The page's words in the viewer's language. The catalogues (words-LANG.json, one a language, made
  // from the programs' own at build time) give each English text its translation; the saved choice, or else
  // the first of the browser's languages the page speaks, chooses one at first, the panel's language
  // button changes it, and the choice is kept for the next visit. English is the page's own and needs
  // none, so an English viewer fetches no catalogue; another's is fetched beside the module, whose show
  // starts once it is there, and the panel shows no words until then. n() marks English held in a table
  // for the catalogue; t() translates it where it is shown. The show's own texts are on the canvas and
  // are never among them.
  const WORDS = {};
  const LANGUAGES = (document.documentElement.dataset.languages || "en").split(" ");
  const LANGUAGE_NAMES = { en: "English", lt: "Lietuvi\u0161kai" };
  const LANGUAGE_KEY = "vorkandelita-language";
  const n = (english) => english;
  function storedLanguage() {
    try {
      return localStorage.getItem(LANGUAGE_KEY);
    } catch (error) {
      return null; // storage refused (a private window, a file page): the browser's language it is
    }
  }
  function firstLanguage() {
    const stored = storedLanguage();
    if (LANGUAGES.includes(stored)) return stored;
    const asked = (navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || "en"])
      .map((tag) => tag.toLowerCase().split("-")[0])
      .find((code) => LANGUAGES.includes(code));
    return asked || "en";
  }
  // The catalogue of `code`, fetched once; a catalogue that cannot be had leaves the page in English.
  const loading = new Map();
  // A file of words, or null where it cannot be had (said on the console: its words stay English).
  const fetchWords = (file) =>
    fetch(file)
      .then((response) => {
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`.trim());
        return response.json();
      })
      .catch((error) => console.warn(`${file}: ${error}`) || null);
  function loadWords(code) {
    if (code === "en" || WORDS[code]) return Promise.resolve(true);
    if (!loading.has(code)) {
      const loaded = fetchWords(`words-${code}.json`).then((words) => {
        if (words) WORDS[code] = words;
        else loading.delete(code); // asked again at the next switch
        return !!words;
      });
      loading.set(code, loaded);
    }
    return loading.get(code);
  }
  let language = "en";
  let wantedLanguage = firstLanguage();
  // Resolves once the first language's words are there (or could not be had), or after a few seconds
  // on a network that neither brings nor refuses them: the show then starts in English, and the words
  // are taken when they come, unless the viewer has chosen meanwhile.
  const WORDS_WAIT = 4000;
  let viewerChose = false; // the language button was used
  const firstWords = new Promise((resolve) => {
    const first = wantedLanguage;
    let waiting = true;
    const late = setTimeout(() => {
      waiting = false;
      wantedLanguage = language; // English for now
      resolve();
    }, WORDS_WAIT);
    // A link to a kept show has its notes said at once, in words of the later file.
    loadWords(first).then((loaded) => (/show=/.test(location.hash) ? laterWords(first).then(() => loaded) : loaded)).then((loaded) => {
      if (waiting) {
        clearTimeout(late);
        waiting = false;
        if (loaded) language = first;
        wantedLanguage = language;
        resolve();
      } else if (loaded && !viewerChose) {
        language = wantedLanguage = first;
        showLanguage();
      }
    });
  });
  const languageListeners = [];
  // A first load needs only the words up to its first picture (words-LANG.json); the rest (the later
  // scenes', the video's, the saved picture's, the kept shows' reasons after a show) are in
  // words-LANG-later.json, fetched at the first picture or at the first need of one before it; what needs
  // them is said once they are there (or could not be had: English then).
  const later = {};
  function laterWords(code = language) {
    if (!WORDS[code]) return Promise.resolve(); // English, or no words here yet
    return (later[code] = later[code] || fetchWords(`words-${code}-later.json`).then((words) => {
      WORDS[code] = Object.assign({}, WORDS[code], words); // a new object, whose patterns are found anew
      if (language === code) showLanguage();
    }));
  }
  function t(english) {
    const words = WORDS[language];
    return (words && words[english]) || english;
  }
  // A translated pattern with its values: %s (or the module's %zu, %c) in turn, or %1$s by number where a
  // language reorders them.
  const PLACEHOLDER = /%(?:\d\$)?(?:zu|s|c)/;
  function fill(pattern, ...values) {
    let next = 0;
    return pattern.replace(/%(?:(\d)\$)?(?:zu|s|c)/g, (_, number) => String(values[number ? number - 1 : next++]));
  }
  // A message composed in English from the catalogue's patterns, as the module's reasons are ("the link:
  // %s" around "the link ends before %s" around "the version"), in the viewer's language: the pattern that
  // matches is translated, and so is each value it holds. The patterns with the longest English before
  // their first value are tried first, so "the link: %s" comes before "%s is no number". A text that no
  // pattern matches (the browser's own words) stays as it is.
  const patternsOf = new Map();
  function patterns(words) {
    if (!patternsOf.has(words)) {
      const escape = (part) => part.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
      const list = Object.keys(words)
        .filter((english) => PLACEHOLDER.test(english))
        .map((english) => ({
          english,
          at: english.search(PLACEHOLDER),
          regex: new RegExp("^" + english.split(/%(?:\d\$)?(?:zu|s|c)/).map(escape).join("(.+?)") + "$", "s"),
        }))
        .sort((a, b) => b.at - a.at || b.english.length - a.english.length);
      patternsOf.set(words, list);
    }
    return patternsOf.get(words);
  }
  function composed(text) {
    const words = WORDS[language];
    if (!words || !text) return text;
    if (words[text]) return words[text];
    for (const { english, regex } of patterns(words)) {
      const match = regex.exec(text);
      if (match) return fill(words[english], ...match.slice(1).map(composed));
    }
    return text;
  }
  // A key line as the module words it ("Esc lands the saucer \u00b7 ? credit"), from the scene's keys.
  const keyLineOf = (keys) => keys.map((k) => t(k.keys) + " " + t(k.words)).join(" \u00b7 ");
  // The tapping line the module gives, each of its parts one of the table's phrases.
  const touchLineOf = (line) => (line ? line.split(" \u00b7 ").map(t).join(" \u00b7 ") : "");

  // The words for each scene: the canvas's label, what a screen reader hears when it begins, and the
  // caption of the Lithuanian text it shows.
  const SCENES = {
    title: {
      name: n("the title"),
      status: n("Playing the title"),
      label: n("The title: glowing monsters pop up over a night sky in blue-grey, with a small grinning face; then the title and a swaying warning line. Any key goes on."),
      caption: n("The swaying line says: \u201cIf you are feeling faint, step away from the screen\u2026\u201d"),
    },
    flight: {
      name: n("the flight"),
      status: n("Playing the flight"),
      label: n("The flight: a saucer cruises over a night landscape. Escape lands it."),
    },
    beam: {
      name: n("the beam"),
      status: n("Playing the beam"),
      label: n("The beam: shimmering light falls from the landed saucer to the hill. Any key goes on."),
    },
    closing: {
      name: n("the walk"),
      status: n("Playing the walk"),
      label: n("The walk: twenty small green figures walk away from under the saucer; then the part-two line. Any key goes on."),
    },
    drift: {
      name: n("the end"),
      status: n("Playing the end"),
      label: n("The end: the saucer vanishes and the stars rise off the top of the screen."),
      caption: n("The bottom line says: \u201c(Part 2 of the series \u2018Vorkandelita\u2019)\u201d"),
    },
  };
  const ENDED = {
    label: n("The show has ended: the stars have risen, and the part-two line stays. Play again plays it once more."),
    caption: SCENES.drift.caption,
    status: n("The show has ended"),
    line: n("Play again or Ctrl+R plays it once more."),
    touchLine: n("Play again plays it once more."),
  };
  const PLAY_AGAIN = n("Play again");
  const CREDIT_CAPTION = n("The top line says: \u201cThis program was written by Zortenviklamas\u201d");

  // The gamepad's buttons in the standard mapping and the keys they are: A any key, B Esc, X Shift+B,
  // the pad's left and right the arrows, Start "?".
  const PAD = [
    { button: 0, code: 32, scan: 0 },
    { button: 1, code: 27, scan: 0 },
    { button: 2, code: 66, scan: 0 },
    { button: 14, code: 0, scan: 75 },
    { button: 15, code: 0, scan: 77 },
    { button: 9, code: 63, scan: 0 },
  ];
  const ANY_KEY = { code: 32, scan: 0 };
  const CREDIT_KEY = 63;

  const context = canvas.getContext("2d", { alpha: false });

  let module = null;        // the running module, once it has started
  let picture = null;       // the module's RGBA picture, an ImageData over its memory
  let dirty = null;         // what changed since the canvas was last put: {left, top, right, bottom}, inclusive
  let frameRequested = false;
  let frames = 0;
  let factor = 1;           // device pixels of the canvas per picture pixel; above 1 only when scaled smoothly
  let endWaiting = false;   // the show has ended; say so once its last picture is on the canvas
  let scene = null;
  let sceneKeys = [];
  let creditShown = false;  // "?" was given to the show and no key since: the credit line is up
  let autoPaused = false;   // paused because the tab was hidden, not by the viewer
  let captionsOn = false;
  let viewerKeys = [];      // the viewer's own keys, as the module gives them

  // Says why the cartoon cannot play; the first reason is the one that counts.
  function say(text) {
    if (canvas.dataset.show === "failed") return;
    message.textContent = text;
    message.hidden = false;
    canvas.dataset.show = "failed";
    statusLine.textContent = t("Cannot play");
    canvas.setAttribute("aria-label", fill(t("The cartoon cannot play. %s"), text));
    for (const b of [buttons.pause, buttons.save, buttons.again]) b.disabled = true;
    arrange(true); // the message takes room of its own
  }

  // ---- The page's layout, once per viewport: the panel beside the picture or under it, whichever
  // leaves the larger picture, sized for the panel at its fullest (the longest key line, the most
  // on-screen keys, captions on, the notes), so nothing that changes during the show moves the picture.
  // Where the panel's words do not fit at their size, they are tried smaller.
  const EDGE = 4; // #app's padding
  const GAP = 4;
  const NARROWEST_PANEL = 120;
  const NARROWEST_SPLIT = 72;
  // The panel's ways of setting its words, roomiest first: the first that leaves the picture 90 % of
  // the largest 4:3 is taken (page.css: .compact, then .tight as well, both at 12 CSS px).
  const DENSITIES = ["", "compact", "compact tight"];
  // The longest of the kept show's notes (kept_show.js), which the panel keeps room for besides the update's.
  const LONGEST_NOTE = n("A replay: the show someone kept. Any key of the show takes it over.");
  let keyTable = [];
  let arranged = "";
  let reservedNote = ""; // the notes the panel keeps room for, while the show plays and after it
  let reservedEndNote = "";

  const longest = (texts) => texts.reduce((a, t) => (t.length > a.length ? t : a), "");
  const touching = () => document.body.classList.contains("touch");

  function keyButton(label) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = t(label);
    return b;
  }

  // What the panel holds in each state of the show: the scenes' key lines, on-screen keys and captions
  // (with the credit's where "?" can call it up), and after the show its one key and the kept show's
  // buttons.
  function panelStates() {
    const touch = touching();
    const states = keyTable.map((k) => ({
      line: touch ? touchLineOf(k.touchLine) : keyLineOf(k.keys),
      keys: touch ? k.keys.map((key) => key.label) : [],
      captions: [t(CREDIT_CAPTION)].concat(SCENES[k.scene] && SCENES[k.scene].caption ? [t(SCENES[k.scene].caption)] : []),
      ended: false,
    }));
    states.push({ line: t(touch ? ENDED.touchLine : ENDED.line), keys: [PLAY_AGAIN], captions: [t(ENDED.caption)], ended: true });
    return states;
  }

  // The panel at its fullest, in a hidden copy: the {height, width} it needs in the state of the show
  // that needs the most, `width` CSS pixels wide; or, split, those of its column `side` pixels wide and of
  // its strip under a picture `width` pixels wide ({side, strip}).
  function fullestPanel(width, density, side) {
    const split = side !== undefined;
    const copy = panel.cloneNode(true);
    const holder = document.createElement("div");
    holder.className = ["probe", density, split ? "split" : ""].join(" ").trim();
    holder.style.width = (split ? width + GAP + side : width) + "px";
    if (split) {
      holder.style.setProperty("--strip-width", width + "px");
      holder.style.setProperty("--side-width", side + "px");
    }
    holder.appendChild(copy);
    const part = (id) => copy.querySelector("#" + id);
    fillFullest(part);
    app.appendChild(holder);
    const needed = { height: 0, width: 0, side: { height: 0, width: 0 }, strip: { height: 0, width: 0 } };
    const grow = (into, element) => {
      const box = element.getBoundingClientRect();
      into.height = Math.max(into.height, box.height);
      into.width = Math.max(into.width, box.width, element.scrollWidth);
    };
    for (const state of panelStates()) {
      showState(part, copy, state);
      if (!split) grow(needed, copy);
      else {
        grow(needed.side, part("side"));
        grow(needed.strip, part("strip"));
      }
    }
    holder.remove();
    return split ? { side: needed.side, strip: needed.strip } : needed;
  }

  // The words that are there in every state at their longest: the notes, the caption, the status, the
  // full-screen button's longer name.
  function fillFullest(part) {
    part("caption").hidden = false;
    part("update-note").hidden = false;
    let note = part("replay-note");
    if (!note) {
      note = document.createElement("p");
      part("notes").appendChild(note);
    }
    note.hidden = false;
    note.id = "replay-note";
    // A bad link's note goes when its show ends; a replay's stays.
    reservedNote = longest([t(LONGEST_NOTE), note.textContent]);
    reservedEndNote = canvas.dataset.replay ? reservedNote : t(LONGEST_NOTE);
    part("fullscreen").textContent = t("Leave full screen");
    part("status").textContent = t(ENDED.status);
  }

  // The copy of the panel as it stands in `state` of the show.
  function showState(part, copy, state) {
    part("keys").textContent = state.line;
    part("touch").replaceChildren(...state.keys.map(keyButton));
    part("touch").hidden = state.keys.length === 0;
    part("caption").textContent = state.captions.join("\n");
    // "Share" stands in for "Copy a link" where the browser has a share sheet: never both at once.
    const sheet = typeof navigator.share === "function";
    for (const b of copy.querySelectorAll("#controls button")) {
      const kept = /^(save-show|copy-link|save-video|share)$/.test(b.id);
      const other = b.id === (sheet ? "copy-link" : "share");
      b.hidden = kept && (!state.ended || other);
    }
    part("again").hidden = state.ended;
    part("pause").hidden = state.ended;
    part("replay-note").textContent = state.ended ? reservedEndNote : reservedNote;
    const ownButton = part("play-own");
    if (ownButton) ownButton.hidden = false;
  }

  // The room for the picture in each way of laying out the page; the best one is applied.
  function arrange(again) {
    const width = app.clientWidth - 2 * EDGE;
    const height = app.clientHeight - 2 * EDGE;
    const key = [width, height, touching(), keyTable.length, !!document.fullscreenElement].join();
    if (width <= 0 || height <= 0 || (key === arranged && !again)) return;
    arranged = key;
    const largest = Math.min(width + 2 * EDGE, ((height + 2 * EDGE) * 4) / 3);
    let best = null;
    const consider = (layout) => {
      layout.picture = Math.min(layout.room[0], (layout.room[1] * 4) / 3);
      if (layout.room[1] > 0 && (!best || layout.picture > best.picture + 0.5)) best = layout;
    };
    const enough = () => best && best.picture >= 0.9 * largest;
    for (const density of DENSITIES) {
      const under = fullestPanel(width, density);
      if (under.width <= width + 0.5) consider({ how: "under", density, room: [width, height - GAP - under.height], panel: under.height });
      for (let side = Math.max(NARROWEST_PANEL, width - GAP - (height * 4) / 3); side <= width / 2; side += 4) {
        const beside = fullestPanel(side, density);
        if (beside.height > height || beside.width > side + 0.5) continue;
        consider({ how: "beside", density, room: [width - GAP - side, height], panel: side });
        break;
      }
      if (!enough()) considerSplit(width, height, density, consider);
      if (enough()) break;
    }
    if (!best) best = { how: "under", density: DENSITIES[DENSITIES.length - 1], room: [width, (width * 3) / 4], panel: 0, picture: width };
    for (const how of ["under", "beside", "split"]) app.classList.toggle(how, best.how === how);
    app.classList.toggle("compact", best.density !== "");
    app.classList.toggle("tight", best.density.includes("tight"));
    const stageWidth = best.how === "beside" ? best.picture : best.room[0];
    const stageHeight = best.how === "beside" ? height : (best.picture * 3) / 4;
    app.style.setProperty("--stage-width", stageWidth + "px");
    app.style.setProperty("--stage-height", stageHeight + "px");
    app.style.setProperty("--panel-size", (best.how === "under" ? best.panel : width - GAP - stageWidth) + "px");
    app.style.setProperty("--strip-size", Math.max(0, height - GAP - stageHeight) + "px");
    fit();
  }

  // The split layout: the narrowest column beside the picture that holds its part of the panel, with
  // the strip under the picture as tall as its part needs.
  function considerSplit(width, height, density, consider) {
    for (let side = NARROWEST_SPLIT; side <= width / 4; side += 4) {
      const pictureWidth = width - GAP - side;
      const needed = fullestPanel(pictureWidth, density, side);
      if (needed.side.height > height + 0.5 || needed.side.width > side + 0.5 || needed.strip.width > pictureWidth + 0.5) continue;
      consider({ how: "split", density, room: [pictureWidth, height - GAP - needed.strip.height], panel: side });
      return;
    }
  }

  // ---- The picture's size, in device pixels: the largest whole factor while it fills at least 95 % of
  // the stage's limiting side and 90 % of the width of the largest 4:3 the window holds, each picture
  // pixel a block of whole device pixels.
  // Otherwise the picture is drawn at the next whole factor and scaled down smoothly, so each picture
  // pixel is a flat block with at most one blended row and column; below one device pixel per picture
  // pixel a smooth downscale is all there is.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const box = stage.getBoundingClientRect();
    const width = Math.floor(box.width * ratio);
    const height = Math.floor(box.height * ratio);
    if (width <= 0 || height <= 0) return;
    const exact = Math.min(width / WIDTH, height / HEIGHT);
    const whole = Math.floor(exact);
    const largest = Math.min(window.innerWidth, (window.innerHeight * 4) / 3) * ratio;
    const sharp = whole >= 1 && whole >= 0.95 * exact && WIDTH * whole >= 0.9 * largest;
    const shown = sharp ? whole : exact;
    const shownWidth = sharp ? WIDTH * whole : Math.min(width, Math.round(WIDTH * exact));
    const shownHeight = sharp ? HEIGHT * whole : Math.min(height, Math.round(HEIGHT * exact));
    const wanted = sharp ? 1 : Math.max(1, whole + 1);
    canvas.style.width = shownWidth / ratio + "px";
    canvas.style.height = shownHeight / ratio + "px";
    // On whole device pixels, so a sharp picture stays sharp; at a whole ratio on whole CSS pixels too, as
    // the browser blurs a smoothly scaled canvas placed half a CSS pixel off.
    const step = Number.isInteger(ratio) ? ratio : 1;
    const offset = (room, size) => (Math.floor((room - size) / 2 / step) * step) / ratio + "px";
    canvas.style.left = offset(width, shownWidth);
    canvas.style.top = offset(height, shownHeight);
    canvas.classList.toggle("smooth", !sharp);
    canvas.dataset.scale = String(Number(shown.toFixed(4)));
    canvas.dataset.mode = sharp ? "whole" : "smooth";
    if (wanted !== factor) {
      factor = wanted;
      canvas.width = WIDTH * factor;
      canvas.height = HEIGHT * factor;
      if (picture) {
        dirty = { left: 0, top: 0, right: WIDTH - 1, bottom: HEIGHT - 1 };
        requestFrame();
      }
    }
  }

  // The rectangle of the picture at `factor` times its size, each pixel a block; the buffer is kept for
  // the next rectangle of the same size.
  let block = null;
  function enlarged(left, top, w, h) {
    if (!block || block.width !== w * factor || block.height !== h * factor) block = new ImageData(w * factor, h * factor);
    const from = new Uint32Array(picture.data.buffer, picture.data.byteOffset, WIDTH * HEIGHT);
    const to = new Uint32Array(block.data.buffer);
    const width = w * factor;
    for (let y = 0; y < h; y++) {
      const row = (top + y) * WIDTH + left;
      const first = y * factor * width;
      for (let x = 0; x < w; x++) {
        const colour = from[row + x];
        for (let i = 0; i < factor; i++) to[first + x * factor + i] = colour;
      }
      for (let i = 1; i < factor; i++) to.copyWithin(first + i * width, first, first + width);
    }
    return block;
  }

  // Puts the changed rectangle into the canvas, once per display frame however often the show presented.
  function putFrame() {
    frameRequested = false;
    if (dirty && picture) {
      const { left, top, right, bottom } = dirty;
      const w = right - left + 1;
      const h = bottom - top + 1;
      if (factor === 1) context.putImageData(picture, 0, 0, left, top, w, h);
      else context.putImageData(enlarged(left, top, w, h), left * factor, top * factor);
      dirty = null;
      frames += 1;
      // A plain property, not an attribute: changing an attribute each frame would restyle the page.
      canvas.framesPut = frames;
      if (frames === 1) {
        canvas.dataset.firstPicture = performance.now().toFixed(1); // since navigation began
        laterWords(); // the later scenes' words, there before they begin
      }
    }
    if (endWaiting) {
      endWaiting = false;
      canvas.dataset.show = "ended";
      showScene(null);
    }
  }

  function requestFrame() {
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(putFrame);
    }
  }

  // ---- What the viewer is told: the status, the key line, the on-screen keys, the label and captions.
  function showScene(name) {
    scene = name;
    const words = name === null ? ENDED : SCENES[name] || { name, label: n("The cartoon.") };
    if (name === null) {
      canvas.removeAttribute("data-scene");
      sceneKeys = [];
    } else {
      canvas.dataset.scene = name;
    }
    canvas.setAttribute("aria-label", t(words.label));
    announce.textContent = t(words.label); // said once, politely, when the scene begins
    creditShown = false;
    showKeyLine();
    makeTouchKeys();
    showStatus();
    showCaption();
  }

  // The build's version as the module words it ("vorkandelita 1.0.0, commit 1a2b3c4 of 2026-12-31").
  let versionLine = "";
  n("%s %s, commit %s of %s");
  const showVersion = () => ($("version-text").textContent = composed(versionLine));

  function showViewerKeys() {
    viewerKeyLine.textContent = viewerKeys.map((k) => k.keys + " " + t(k.words)).join(" \u00b7 ");
    arrange(true);
  }

  // The words the page carries in its HTML, by element: its text and its label.
  const TEXTS = [
    ["save", n("Save picture")],
    ["again", n("Start again")],
    ["captions", n("Captions")],
    ["update-note", n("A new version is ready: reload to play it.")],
  ];
  const LABELS = [
    ["panel", n("Keys and controls")],
    ["touch", n("The show's keys")],
    ["controls", n("The page")],
  ];

  // Every word on the page again, in `language`.
  function showLanguage() {
    document.documentElement.lang = language;
    caption.lang = language;
    for (const [id, english] of TEXTS) $(id).textContent = t(english);
    for (const [id, english] of LABELS) $(id).setAttribute("aria-label", t(english));
    buttons.pause.textContent = canvas.dataset.paused !== undefined ? t("Go on") : t("Pause");
    buttons.fullScreen.textContent = document.fullscreenElement ? t("Leave full screen") : t("Full screen");
    // The button names the language it switches to, in that language: its code, short enough to share
    // the version's line, and its name for the pointer; a screen reader hears both.
    const other = LANGUAGES[(LANGUAGES.indexOf(language) + 1) % LANGUAGES.length];
    buttons.language.textContent = other.toUpperCase();
    buttons.language.lang = other;
    buttons.language.title = LANGUAGE_NAMES[other] || other;
    buttons.language.setAttribute("aria-label", `${other.toUpperCase()} (${LANGUAGE_NAMES[other] || other})`);
    buttons.language.hidden = LANGUAGES.length < 2;
    if (canvas.dataset.show === "loading") canvas.setAttribute("aria-label", t("The cartoon is loading."));
    else if (canvas.dataset.show !== "failed") {
      const words = scene === null ? (canvas.dataset.show === "ended" ? ENDED : null) : SCENES[scene];
      if (words) canvas.setAttribute("aria-label", t(words.label));
    }
    if (canvas.dataset.show !== "loading") showKeyLine();
    showViewerKeys();
    showVersion();
    showStatus();
    showCaption();
    makeTouchKeys();
    for (const listener of languageListeners) listener();
    arrange(true);
    if (frames) laterWords(); // a language taken after the first picture
  }

  // The next language, kept at once for the next visit and shown once its words are there; a second
  // click while they load goes on from the one asked for.
  function switchLanguage() {
    const next = LANGUAGES[(LANGUAGES.indexOf(wantedLanguage) + 1) % LANGUAGES.length];
    wantedLanguage = next;
    viewerChose = true;
    try {
      localStorage.setItem(LANGUAGE_KEY, next);
    } catch (error) {
      // not kept: the next visit asks the browser's languages again
    }
    loadWords(next).then((loaded) => {
      if (wantedLanguage !== next) return;
      if (loaded) language = next;
      wantedLanguage = language;
      showLanguage();
    });
  }

  function showStatus() {
    const paused = canvas.dataset.paused !== undefined;
    statusLine.classList.toggle("paused", paused);
    if (paused) statusLine.textContent = t("Paused");
    else if (canvas.dataset.show === "ended") statusLine.textContent = t(ENDED.status);
    else if (scene && SCENES[scene]) statusLine.textContent = t(SCENES[scene].status);
    else if (canvas.dataset.show === "loading") statusLine.textContent = t("Loading");
  }

  function showCaption() {
    caption.hidden = !captionsOn;
    const lines = [];
    if (creditShown) lines.push(t(CREDIT_CAPTION));
    const words = scene === null && canvas.dataset.show === "ended" ? ENDED : SCENES[scene];
    if (words && words.caption) lines.push(t(words.caption));
    caption.textContent = lines.join("\n");
  }

  // The scene's key line, in the words of the keyboard or of a finger.
  let lines = { line: "", touchLine: "" };
  function showKeyLine() {
    if (canvas.dataset.show === "ended") keyLine.textContent = t(touching() ? ENDED.touchLine : ENDED.line);
    else keyLine.textContent = (touching() ? touchLineOf(lines.touchLine) : keyLineOf(sceneKeys)) || t("No keys in this scene");
  }

  function makeTouchKeys() {
    touchKeys.replaceChildren();
    for (const key of sceneKeys) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = t(key.label);
      button.title = t(key.keys) + " " + t(key.words);
      button.addEventListener("click", (event) => {
        if (event.detail > 0) button.blur();
        giveKey(key.code, key.scan);
      });
      touchKeys.appendChild(button);
    }
    // After the show, one key for everyone: another show.
    const ended = scene === null && canvas.dataset.show === "ended";
    if (ended) {
      const again = keyButton(PLAY_AGAIN);
      again.id = "play-again";
      onClick(again, startAgain);
      touchKeys.appendChild(again);
    }
    buttons.again.hidden = ended; // Play again says it, where the show's keys were
    buttons.pause.hidden = ended; // nothing is left to pause
    touchKeys.hidden = !ended && (!touching() || sceneKeys.length === 0);
  }

  // A key for the show from a finger, a click on the picture or the gamepad.
  function giveKey(code, scan) {
    if (!module || canvas.dataset.paused !== undefined) return;
    noteKey(code);
    module._vk_page_queue_key(code, scan);
  }

  // The credit line's caption follows the keys: "?" calls the line up in every scene that reads keys,
  // and the next key takes it away.
  function noteKey(code) {
    const was = creditShown;
    creditShown = !was && code === CREDIT_KEY && sceneKeys.length > 0;
    if (was !== creditShown) showCaption();
  }

  function useTouch() {
    if (document.body.classList.contains("touch")) return;
    document.body.classList.add("touch");
    makeTouchKeys();
    showKeyLine();
    arrange();
  }

  // ---- Full screen: the whole page, so a finger still has its keys; a phone is asked for landscape.
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    if (!app.requestFullscreen) return;
    app
      .requestFullscreen()
      .then(() => {
        // In full screen the browser would take Escape to leave it; where it can, the page keeps Escape
        // for the show (the saucer's landing), and holding it down leaves full screen instead.
        if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(["Escape"]).catch(() => {});
        if (document.body.classList.contains("touch") && screen.orientation && screen.orientation.lock)
          screen.orientation.lock("landscape").catch(() => {});
      })
      .catch(() => {});
  }

  // ---- The saved picture, written as a PNG by a script of its own (save_picture.js), fetched the first
  // time a picture is saved: most viewers never save one.
  let pngWriter = null;
  function loadPngWriter() {
    if (!pngWriter) {
      pngWriter = new Promise((resolve, reject) => {
        const script = document.createElement("script");
        script.src = "save_picture.js";
        script.onload = () => (window.vkIndexedPng ? resolve(window.vkIndexedPng) : reject(new Error("save_picture.js")));
        script.onerror = () => {
          pngWriter = null; // tried again at the next save
          reject(new Error(t("the script did not load")));
        };
        document.head.appendChild(script);
      });
    }
    return pngWriter;
  }
  function pictureName(now) {
    const two = (n) => String(n).padStart(2, "0");
    return `vorkandelita-${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}-${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}.png`;
  }
  function savePicture(attributes, colours) {
    const name = pictureName(new Date());
    const words = laterWords(); // those it says after
    loadPngWriter()
      .then((indexedPng) => indexedPng(attributes, colours))
      .then(
      (blob) => {
        const link = document.createElement("a");
        link.href = URL.createObjectURL(blob);
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
        words.then(() => {
          statusLine.textContent = fill(t("Saved %s"), name);
          setTimeout(showStatus, 2000);
        });
      },
      (error) => words.then(() => (statusLine.textContent = fill(t("The picture could not be saved: %s"), error))),
    );
  }

  // ---- The gamepad, read each display frame while one is connected; a button held counts once.
  let padsDown = new Map();
  let padPolling = false;
  function pollPads() {
    const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()).filter((p) => p && p.connected !== false) : [];
    if (pads.length === 0) {
      padPolling = false;
      padsDown = new Map();
      return;
    }
    for (const pad of pads) {
      if (pad.mapping !== "standard") continue;
      const before = padsDown.get(pad.index) || new Set();
      const now = new Set();
      for (const { button, code, scan } of PAD) {
        const b = pad.buttons[button];
        if (!b || !(b.pressed || b.value > 0.5)) continue;
        now.add(button);
        if (!before.has(button)) giveKey(code, scan);
      }
      padsDown.set(pad.index, now);
    }
    requestAnimationFrame(pollPads);
  }
  window.addEventListener("gamepadconnected", () => {
    if (padPolling) return;
    padPolling = true;
    requestAnimationFrame(pollPads);
  });

  // ---- What the module calls.
  const page = {
    present(image, left, top, right, bottom) {
      picture = image;
      dirty = dirty
        ? {
            left: Math.min(dirty.left, left),
            top: Math.min(dirty.top, top),
            right: Math.max(dirty.right, right),
            bottom: Math.max(dirty.bottom, bottom),
          }
        : { left, top, right, bottom };
      requestFrame();
    },
    toggleFullScreen,
    showBegins() {
      canvas.dataset.show = "playing";
      for (const b of [buttons.pause, buttons.save, buttons.again]) b.disabled = false;
    },
    sceneBegins(name, line, touchLine, keys) {
      sceneKeys = keys;
      lines = { line, touchLine };
      showScene(name);
    },
    // Each show's module tells these three again; they are the build's, the same each time.
    version(text) {
      if (versionLine) return;
      versionLine = text;
      showVersion();
    },
    keyTable(scenes) {
      if (keyTable.length) return;
      keyTable = scenes;
      arrange();
    },
    viewerKeys(keys) {
      if (viewerKeys.length) return;
      viewerKeys = keys;
      showViewerKeys();
      arrange(true);
    },
    pauseChanged(pausedNow) {
      const paused = !!pausedNow;
      if (paused) canvas.dataset.paused = "";
      else canvas.removeAttribute("data-paused");
      if (!paused) autoPaused = false;
      buttons.pause.setAttribute("aria-pressed", String(paused));
      buttons.pause.textContent = paused ? t("Go on") : t("Pause");
      showStatus();
    },
    savePicture,
    showEnded() {
      endWaiting = true;
      buttons.pause.disabled = true;
      requestFrame();
    },
    startAgain: () => startAgain(),
  };

  // A button clicked with a pointer keeps no focus, so Enter and Space typed afterwards are the show's
  // keys, not another click; one pressed from the keyboard keeps it, so Tab goes on from there.
  function onClick(button, action) {
    button.addEventListener("click", (event) => {
      if (event.detail > 0) button.blur();
      action();
    });
  }
  const call = (name, ...args) => module && module[name](...args);
  onClick(buttons.fullScreen, toggleFullScreen);
  onClick(buttons.pause, () => call("_vk_page_set_paused", canvas.dataset.paused === undefined ? 1 : 0));
  onClick(buttons.save, () => call("_vk_page_save_picture"));
  onClick(buttons.again, startAgain);
  onClick(buttons.language, switchLanguage);
  onClick(buttons.captions, () => {
    captionsOn = !captionsOn;
    buttons.captions.setAttribute("aria-pressed", String(captionsOn));
    document.body.classList.toggle("captions", captionsOn);
    showCaption();
  });

  // Keys typed on the keyboard: the module's key table does what each one does, first, as a capturing
  // listener would, and says whether the key is the show's; then the show's count for the credit's
  // caption here.
  window.addEventListener("keydown", (event) => {
    if (!module) return;
    module.vkTypedKey = event.key;
    const meaning = module._vk_page_key_down(+event.repeat, +event.altKey, +event.ctrlKey, +event.metaKey);
    if (meaning & 1) event.preventDefault();
    if (event.repeat || canvas.dataset.paused !== undefined || !(meaning & 2)) return;
    const onButton = document.activeElement && document.activeElement.tagName === "BUTTON";
    if (onButton && (event.key === "Enter" || event.key === " ")) return;
    noteKey(event.key === "?" ? CREDIT_KEY : 0);
  });

  // A tap or a click on the picture is the show's "any key"; a finger also brings the on-screen keys.
  stage.addEventListener("pointerdown", (event) => {
    if (event.pointerType === "touch") useTouch();
    if (event.button !== 0) return;
    giveKey(ANY_KEY.code, ANY_KEY.scan);
  });
  window.addEventListener("touchstart", useTouch, { passive: true, once: true });
  if (window.matchMedia && window.matchMedia("(pointer: coarse)").matches) useTouch();

  // A hidden tab pauses by itself and goes on when shown again, unless the viewer paused it.
  document.addEventListener("visibilitychange", () => {
    if (!module) return;
    const paused = canvas.dataset.paused !== undefined;
    if (document.hidden && !paused && canvas.dataset.show === "playing") {
      module._vk_page_set_paused(1);
      autoPaused = true;
    } else if (!document.hidden && autoPaused) {
      module._vk_page_set_paused(0);
    }
  });

  // The full-screen button says what it does now.
  document.addEventListener("fullscreenchange", () => {
    buttons.fullScreen.textContent = document.fullscreenElement ? t("Leave full screen") : t("Full screen");
    arrange();
  });
  window.addEventListener("resize", () => arrange());
  // What the page's other script (the kept shows) needs to speak the same language.
  window.vkLanguage = { t, fill, composed, listen: (listener) => languageListeners.push(listener) };
  // A note longer than the one the panel keeps room for (a bad link's reason, a video's failure) takes
  // the room it needs.
  window.vkPanel = { noteShown: (text) => text.length > reservedNote.length && arrange(true) };
  showLanguage();
  if (window.ResizeObserver) new ResizeObserver(fit).observe(stage);
  arrange();
  // The panel shows its words once they are in the viewer's language (page.css hides it until then).
  firstWords.then(() => {
    if (language !== "en") showLanguage();
    document.documentElement.dataset.words = language;
  });

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    say(t("This browser does not run WebAssembly, which the cartoon needs. A current Firefox, Chrome, Edge or Safari plays it."));
    return;
  }

  const fromFile = location.protocol === "file:";
  function cannotLoad(what, why) {
    say(
      fromFile
        ? fill(t("The cartoon could not be loaded: this page was opened as a file, and the browser does not let such a page load its program (%s). Serve the page's folder over HTTP instead, for example with \u201cpython3 -m http.server\u201d in it, and open http://localhost:8000/."), what)
        : fill(t("The cartoon could not be loaded: its program, %s, is missing, cannot be reached or does not run here (%s)."), what, why),
    );
  }

  window.addEventListener("unhandledrejection", (event) => say(fill(t("The cartoon stopped: %s"), event.reason)));
  // Each show plays in a module of its own, an instance of the program compiled once. For another show
  // the page has the module it drops keep its show as it stands (it sleeps in a wait of the show, or has
  // ended), stop listening and waiting, and starts the next: so a show is stopped with nothing unwound
  // and nothing of it left, and only the newest module reaches the page, whatever an old one still does.
  // The page's scripts talk to the module of the show on view through window.Module.
  const sides = { vkPage: page };
  window.Module = sides; // kept_show.js adds its side, vkKept, before the first module starts
  let compiled = null; // the program, compiled once: a promise of its WebAssembly.Module
  let generation = 0;
  // `side`'s calls, which reach the page only from the module of generation `mine`.
  function onlyFrom(mine, side) {
    const guarded = {};
    for (const [name, call] of Object.entries(side)) guarded[name] = (...args) => (mine === generation ? call(...args) : undefined);
    return guarded;
  }
  function startModule(first) {
    const mine = ++generation;
    const config = {
      vkPage: onlyFrom(mine, page),
      vkKept: sides.vkKept && onlyFrom(mine, sides.vkKept),
      arguments: first ? [] : ["again"],
      // The first show starts once the page can speak the viewer's language; the module loads meanwhile.
      preRun: [
        (instance) => {
          instance.addRunDependency("words");
          firstWords.then(() => instance.removeRunDependency("words"));
        },
      ],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      // The page fetches the program itself, so a failed fetch (a missing file, no network, a page opened
      // from a file) is told in words instead of leaving the page loading for ever.
      instantiateWasm(imports, receive) {
        compiled = compiled || fetch("vorkandelita.wasm")
          .then((response) => {
            if (!response.ok) throw new Error(`${response.status} ${response.statusText}`.trim());
            return response.arrayBuffer();
          })
          .then((bytes) => WebAssembly.compile(bytes));
        compiled
          .then((program) => WebAssembly.instantiate(program, imports).then((instance) => receive(instance, program)))
          .catch((error) => cannotLoad("vorkandelita.wasm", error && error.message ? error.message : String(error)));
        return {};
      },
      onRuntimeInitialized() {
        if (mine === generation) module = config;
      },
      onAbort: (what) =>
        mine === generation &&
        say(
          fill(canvas.dataset.show === "loading"
            ? t("The cartoon could not be loaded: its program, vorkandelita.wasm, is missing, cannot be reached or does not run here. (%s)")
            : t("The cartoon could not go on. (%s)"), what),
        ),
    };
    window.Module = config;
    window.Vorkandelita(config);
  }
  // Another show, at the end or before it: the show on view is kept as it stands, and its module dropped.
  function startAgain() {
    if (!module) return;
    const old = module;
    module = null;
    old._vk_page_leave();
    if (canvas.dataset.paused !== undefined) page.pauseChanged(false);
    endWaiting = false;
    startModule(false);
  }
  const script = document.createElement("script");
  script.src = "vorkandelita.js";
  script.onerror = () => cannotLoad("vorkandelita.js", t("the script did not load"));
  // The first module starts once the page's other scripts have run too (kept_show.js adds its side), which
  // the program's script, loaded apart, may come before.
  const parsed = new Promise((resolve) =>
    document.readyState === "loading" ? document.addEventListener("DOMContentLoaded", resolve, { once: true }) : resolve(),
  );
  script.onload = () => parsed.then(() => startModule(true));
  document.body.appendChild(script);

  // After one visit the page plays offline: a service worker keeps its few files. It is looked for
  // anew at each load, past the HTTP cache; a new build's worker takes over while the old build plays
  // on, and the viewer is told that the next load brings the new one.
  if ("serviceWorker" in navigator && !fromFile) {
    const returning = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener("controllerchange", () => {
      if (!returning) return;
      updateNote.hidden = false;
      canvas.dataset.update = "ready";
    });
    window.addEventListener("load", () => {
      navigator.serviceWorker
        .register("sw.js", { updateViaCache: "none" })
        .then((registration) => registration.update())
        .catch((error) => console.warn("no offline copy: " + error));
    });
  }
})();
