// Plays the cartoon's web page in Debian's chromium as viewers would: with the keyboard after tabbing
// through the buttons, by touch alone on a phone, with a gamepad; the canvas's pixels read back and
// checked, from the title to the end and another show. Besides: the layout at every size a viewer is
// likely to have, the sharpness of the scaled picture, the pause (by key and by a hidden tab), the saved
// picture, the words for a screen reader, the offline copy, and loads that fail.
//
//   node browser_test.js SITE_DIR NODE_MODULES_DIR SHOTS_DIR KEY_WORDS
//
// Screenshots of the page are left in SHOTS_DIR; phone.png and laptop.png are the ones the README shows.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const { serve, readCanvas, canvasState, decodePng, COLOURS, Failure, pageTest } = require("./driver");

const { BLACK, RAMP, DEFAULT, GROUND_DARK } = COLOURS;
const TITLE = "MORTAVELISKUNDRAPOLENTIVARSKAS";
const CREDIT = "Sia programa parase Zortenviklamas";
const PART_TWO = '(2-a dalis is ciklo "Vorkandelita")';
const LANDED = [293, 138, 317, 157]; // the rectangle of the landed saucer
const SAUCER_BODY = DEFAULT[12];
const BEAM = [300, 160, 310, 275];
const BEAM_COLOURS = new Set([5, 13, 9, 3, 11].map((a) => DEFAULT[a]));
const RAMP_COLOURS = new Set(Object.values(RAMP));
const DESKTOP = { width: 1400, height: 1100 };
const LAPTOP = { width: 1366, height: 657 };

// The key lines the page must show, for a keyboard and for a touch screen, as the program's one table
// words them (read from its key_words tool, given on the command line).
const KEY_LINES = {};
const TOUCH_LINES = {};
function readKeyLines(keyWords) {
  for (const scene of ["title", "flight", "beam", "closing"]) {
    for (const [mode, lines] of [["line", KEY_LINES], ["touch", TOUCH_LINES]]) {
      const run = childProcess.spawnSync(keyWords, [mode, scene], { encoding: "utf8" });
      if (run.status !== 0 || !run.stdout.trim()) throw new Error(`${keyWords} ${mode} ${scene} failed: ${run.stderr}`);
      lines[scene] = run.stdout.replace(/\n$/, "");
    }
  }
}
const TOUCH_KEYS = {
  title: ["continue", "credit"],
  flight: ["land", "land at once", "stop pulsing", "pulse", "credit"],
  beam: ["continue", "credit"],
  closing: ["continue", "credit"],
  drift: [],
};

function cellBox(row, column) {
  return [8 * (column - 1), 16 * (row - 1), 8 * column - 1, 16 * row - 1];
}

// Every cell of `text` holds only `ink` on black, with ink exactly where the character is not a space.
function textProblem(picture, row, firstColumn, text, ink) {
  for (let i = 0; i < text.length; i++) {
    const colours = picture.colours(...cellBox(row, firstColumn + i));
    for (const c of colours) if (c !== BLACK && c !== ink) return `cell ${firstColumn + i} of row ${row} shows ${c.toString(16)}`;
    if (colours.has(ink) === (text[i] === " ")) return `cell ${firstColumn + i} of row ${row} (${text[i]}) is wrong`;
  }
  return null;
}

const titleShown = (p) => textProblem(p, 27, 10, TITLE, RAMP[9]) === null;
const creditShown = (p) => textProblem(p, 1, 1, CREDIT, RAMP[4]) === null || textProblem(p, 1, 1, CREDIT, DEFAULT[4]) === null;
const landscapeShown = (p) => p.colours(0, 280, 639, 479).has(GROUND_DARK);
const partTwoShown = (p) => textProblem(p, 28, 23, PART_TWO, DEFAULT[7]) === null;
function beamShown(p) {
  let n = 0;
  for (const c of BEAM_COLOURS) n += p.count(c, ...BEAM);
  return n > 0.5 * 11 * 116;
}
function anyOf(set, colours) {
  for (const c of colours) if (set.has(c)) return true;
  return false;
}
const rampShown = (p) => anyOf(RAMP_COLOURS, p.colours());

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class Viewer {
  constructor(page, shotsDir, name) {
    this.page = page;
    this.shotsDir = shotsDir;
    this.name = name;
    this.errors = [];
    page.on("pageerror", (error) => this.errors.push(String(error)));
  }

  async save(name) {
    await this.page.screenshot({ path: path.join(this.shotsDir, name + ".png") });
  }

  async fail(message) {
    await this.save(`failed-at-${this.name}`).catch(() => {});
    throw new Failure(`${this.name}: ${message}`);
  }

  state() {
    return canvasState(this.page);
  }

  // Reads the canvas until `test(picture, state)` holds.
  async waitFor(what, test, seconds) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      if (this.errors.length) await this.fail(`the page failed: ${this.errors[0]}`);
      const state = await canvasState(this.page);
      if (state.message) await this.fail(`the page says: ${state.message}`);
      const picture = await readCanvas(this.page);
      if (await test(picture, state)) return picture;
      if (Date.now() > end) await this.fail(`did not see ${what} within ${seconds} s`);
      await sleep(50);
    }
  }

  async waitForScene(scene, seconds) {
    return this.waitFor(`the scene "${scene}"`, (p, s) => s.scene === scene, seconds);
  }

  async start(url) {
    await this.page.goto(url);
    await this.waitFor("the first picture of the title", (p, s) => s.frames > 0 && s.show === "playing" && s.scene === "title", 30);
    this.box = await canvasBox(this.page);
  }

  // The labels of the on-screen keys on show, or null when they are hidden.
  touchLabels() {
    return this.page.evaluate(() => {
      const touch = document.getElementById("touch");
      return touch.hidden ? null : Array.from(touch.querySelectorAll("button"), (b) => b.textContent);
    });
  }

  // The picture keeps the size and place it had at the start whatever the scene shows in the panel.
  async checkSameBox(scene) {
    const box = await canvasBox(this.page);
    if (box !== this.box) await this.fail(`in ${scene} the picture is at ${box}, at the start it was at ${this.box}`);
  }

  async checkSceneWords(scene) {
    await this.checkSameBox(scene);
    const state = await this.state();
    if (KEY_LINES[scene] !== undefined && state.keys !== KEY_LINES[scene])
      await this.fail(`in ${scene} the key line says "${state.keys}", want "${KEY_LINES[scene]}"`);
    if (!state.label || !state.label.startsWith("The " + (scene === "closing" ? "walk" : scene === "drift" ? "end" : scene)))
      await this.fail(`in ${scene} the picture's label is "${state.label}"`);
    const announced = await this.page.textContent("#announce");
    if (announced !== state.label) await this.fail(`in ${scene} the live region says "${announced}"`);
  }
}

async function newViewer(browser, shotsDir, name, options) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  return { viewer: new Viewer(page, shotsDir, name), context };
}

// ---- The layout: the canvas's size follows the window's rule, the picture is the largest thing, and
// nothing overlaps, leaves the window or makes it scroll.
// Each size at its ratios, and the least share of the largest 4:3 the picture must have (its width
// against that 4:3's). 1024 x 768 by touch reaches it only split: the show's keys and captions in a strip
// under the picture, the rest in a narrow column beside it. Lithuanian, whose words are longer, is held
// to the same share: at 320 x 568 by touch the flight's five keys just fit one row.
const SIZES = [
  { width: 320, height: 568, ratios: [1, 2, 3] },
  { width: 360, height: 640, ratios: [2] },
  { width: 390, height: 844, ratios: [1, 2, 3] },
  { width: 844, height: 390, ratios: [1, 2, 3] },
  { width: 412, height: 915, ratios: [2.625] },
  { width: 780, height: 437, ratios: [1, 2, 3] },
  { width: 768, height: 1024, ratios: [2] },
  { width: 1024, height: 768, ratios: [2] },
  { width: 820, height: 1180, ratios: [2] },
  { width: 1180, height: 820, ratios: [2] },
  { width: 1366, height: 657, ratios: [1, 2, 3] },
  { width: 1920, height: 969, ratios: [1, 2, 3] },
  { width: 3840, height: 2000, ratios: [1, 2, 3] },
];

// The scale the picture should have in a stage of `width` x `height` device pixels, and whether it
// is a whole factor, in a window whose largest 4:3 is `largest` device pixels wide.
function expectedFit(width, height, largest) {
  const exact = Math.min(width / 640, height / 480);
  const whole = Math.floor(exact);
  return whole >= 1 && whole >= 0.95 * exact && 640 * whole >= 0.9 * largest ? { scale: whole, mode: "whole" } : { scale: exact, mode: "smooth" };
}

const canvasBox = (page) =>
  page.evaluate(() => {
    const r = document.getElementById("screen").getBoundingClientRect();
    return [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 100) / 100).join(",");
  });

// Each note of the page beside or under the picture, never under it: its box apart from the canvas's,
// and the note itself the element at its centre.
function notesProblem(page) {
  return page.evaluate(() => {
    const c = document.getElementById("screen").getBoundingClientRect();
    for (const note of document.querySelectorAll("#notes p, #caption")) {
      const r = note.getBoundingClientRect();
      if (note.hidden || r.width === 0) continue;
      const apart = r.right <= c.left + 0.5 || r.left >= c.right - 0.5 || r.bottom <= c.top + 0.5 || r.top >= c.bottom - 0.5;
      if (!apart) return `the note "${note.textContent}" is under the picture`;
      const at = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      if (!at || !note.contains(at)) return `at the centre of the note "${note.textContent}" is ${at && (at.id || at.tagName)}`;
    }
    return null;
  });
}

async function layoutProblem(page) {
  return page.evaluate(() => {
    const viewport = { width: window.innerWidth, height: window.innerHeight };
    const root = document.scrollingElement || document.documentElement;
    if (root.scrollWidth > viewport.width || root.scrollHeight > viewport.height)
      return `the page scrolls: ${root.scrollWidth} x ${root.scrollHeight} in ${viewport.width} x ${viewport.height}`;
    const visible = (e) => {
      const r = e.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== "hidden";
    };
    const parts = [document.getElementById("screen"), document.querySelector("h1"), ...document.querySelectorAll("#status, #keys, #viewer-keys, #caption, #notes p, #version, #controls button, #touch button")].filter(visible);
    const boxes = parts.map((e) => ({ id: e.id || e.textContent.trim() || e.tagName, r: e.getBoundingClientRect() }));
    for (const { id, r } of boxes) {
      if (r.left < -0.5 || r.top < -0.5 || r.right > viewport.width + 0.5 || r.bottom > viewport.height + 0.5)
        return `${id} leaves the window: ${r.left},${r.top} to ${r.right},${r.bottom}`;
    }
    for (let i = 0; i < boxes.length; i++) {
      for (let j = i + 1; j < boxes.length; j++) {
        const a = boxes[i].r, b = boxes[j].r;
        const overlap = Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
        if (overlap) return `${boxes[i].id} and ${boxes[j].id} overlap`;
      }
    }
    // Every word readable: none under 12 CSS pixels, however closely the panel is set.
    for (const e of parts.slice(1)) {
      const size = parseFloat(getComputedStyle(e).fontSize);
      if (size < 12) return `${e.id || e.textContent.trim() || e.tagName} is set at ${size} CSS pixels, under 12`;
    }
    const area = (r) => r.width * r.height;
    const picture = area(boxes[0].r);
    for (const { id, r } of boxes.slice(1)) if (area(r) >= picture) return `${id} is larger than the picture`;
    for (const button of document.querySelectorAll("#touch button"))
      if (visible(button) && button.getBoundingClientRect().height < 44) return `the on-screen key ${button.textContent} is less than 44 px tall`;
    const language = document.getElementById("language").getBoundingClientRect();
    if (document.body.classList.contains("touch") && (language.width < 44 || language.height < 44))
      return `the language switch is ${language.width} x ${language.height} px under a finger, less than 44 x 44`;
    return null;
  });
}

// The picture's scale follows the window's rule in the stage it has, and its share of the largest 4:3 is
// at least `least`; returns that share in words.
async function checkFit(viewer, width, height, ratio, least) {
  const page = viewer.page;
  const stage = await page.evaluate(() => {
    const r = document.getElementById("stage").getBoundingClientRect();
    return { width: r.width, height: r.height };
  });
  const want = expectedFit(Math.floor(stage.width * ratio), Math.floor(stage.height * ratio), Math.min(width, (height * 4) / 3) * ratio);
  const state = await viewer.state();
  if (state.mode !== want.mode || Math.abs(state.scale - want.scale) > 0.001)
    await viewer.fail(`the picture is at ${state.mode} scale ${state.scale} in a stage of ${stage.width} x ${stage.height}: want ${want.mode} ${want.scale}`);
  const shownWidth = state.width * ratio;
  if (Math.abs(shownWidth - 640 * want.scale) > 1.01) await viewer.fail(`the picture is ${shownWidth} device pixels wide, want ${640 * want.scale}`);
  const largest = Math.min(width, (height * 4) / 3);
  const share = state.width / largest;
  if (share < least - 1e-9) await viewer.fail(`the picture is ${state.width} CSS pixels wide, ${(100 * share).toFixed(1)} % of the largest 4:3's ${largest}: want ${100 * least} %`);
  return `${state.mode} ${state.scale}, ${Math.round(100 * share)} % of the width, ${Math.round(100 * share * share)} % of the area`;
}

async function layouts(browser, url, shotsDir) {
  const fills = [];
  for (const { width, height, ratios, least = 0.9 } of SIZES) {
    for (const ratio of ratios) {
      const phone = width < 1200 && ratio > 1;
      const { viewer, context } = await newViewer(browser, shotsDir, `layout ${width} x ${height} at ${ratio}${phone ? ", touch" : ""}`, {
        viewport: { width, height },
        deviceScaleFactor: ratio,
        hasTouch: phone,
        isMobile: phone,
      });
      try {
        // A bad link brings a note of its own, and the update's note is shown too: the panel's two.
        await viewer.start(url + "#show=not-a-show");
        const page = viewer.page;
        await page.evaluate(() => (document.getElementById("update-note").hidden = false));
        if (phone && (await viewer.touchLabels()) === null) await viewer.fail("a touch screen shows no on-screen keys");
        // English, captions off then on; then Lithuanian, whose longer words are where layouts break, on
        // the same page switched by its button, captions on then off.
        for (const lang of ["en", "lt"]) {
          if (lang === "lt") {
            await page.click("#language");
            await page.waitForFunction(() => document.documentElement.lang === "lt", null, { timeout: 10000 })
              .catch(() => viewer.fail("the language button never brought the Lithuanian words"));
            await sleep(100);
          }
          const share = await checkFit(viewer, width, height, ratio, least);
          fills.push(`${width} x ${height} at ${ratio}${lang === "lt" ? ", in Lithuanian" : ""}: ${share}`);
          const first = await canvasBox(page);
          for (const captions of lang === "en" ? [false, true] : [true, false]) {
            if (lang === "en" && captions) {
              await page.click("#captions");
              await page.keyboard.press("?"); // the credit's caption as well
              await sleep(100);
            } else if (lang === "lt" && !captions) {
              await page.click("#captions");
              await sleep(100);
            }
            const problem = (await layoutProblem(page)) || (await notesProblem(page));
            if (problem) await viewer.fail(`${lang}${captions ? ", with captions" : ""}: ${problem}`);
            if ((await canvasBox(page)) !== first) await viewer.fail(`${captions ? "captions" : "the notes"} moved the picture from ${first} to ${await canvasBox(page)}`);
          }
          if (ratio === ratios[ratios.length - 1]) await viewer.save(`size-${width}x${height}${lang === "lt" ? "-lt" : ""}`);
        }
      } finally {
        await context.close();
      }
    }
  }
  return fills;
}

// ---- Sharpness: on the screen, each picture pixel is a flat block of its exact colour, with at most
// one blended row and one blended column where the picture is scaled smoothly.
async function sharpness(browser, url, shotsDir) {
  const cases = [
    { viewport: LAPTOP, ratio: 1 },
    { viewport: { width: 780, height: 437 }, ratio: 2 },
    { viewport: { width: 1920, height: 969 }, ratio: 1 },
  ];
  for (const { viewport, ratio } of cases) {
    const { viewer, context } = await newViewer(browser, shotsDir, `sharpness at ${viewport.width} x ${viewport.height} at ${ratio}`, { viewport, deviceScaleFactor: ratio });
    try {
      await viewer.start(url);
      const page = viewer.page;
      await viewer.waitFor("monsters", rampShown, 30);
      await page.keyboard.press("Pause"); // a still picture to compare with
      await viewer.waitFor("the pause", (p, s) => s.paused, 10);
      await sleep(300);
      const picture = await readCanvas(page);
      const box = await page.evaluate(() => {
        const r = document.getElementById("screen").getBoundingClientRect();
        return { x: r.left, y: r.top, width: r.width, height: r.height };
      });
      const shot = decodePng(await page.screenshot({ clip: box, scale: "device" }));
      const state = await viewer.state();
      // Device pixel d covers picture coordinates [d / s, (d + 1) / s), on each axis by its own scale.
      const sx = shot.width / 640, sy = shot.height / 480;
      if (Math.abs(sx - state.scale) > 0.01 || Math.abs(sy - state.scale) > 0.01)
        await viewer.fail(`the picture is shown ${shot.width} x ${shot.height} device pixels at scale ${state.scale}`);
      const blendedRows = new Map();
      const blendedColumns = new Map();
      let wrong = 0;
      const near = (d, s, p) => (d + 1) / s - p < 1 / s + 1e-6 || p + 1 - d / s < 1 / s + 1e-6;
      for (let Y = 0; Y < shot.height; Y++) {
        for (let X = 0; X < shot.width; X++) {
          const x0 = Math.floor(X / sx), x1 = Math.floor((X + 1 - 1e-6) / sx);
          const y0 = Math.floor(Y / sy), y1 = Math.floor((Y + 1 - 1e-6) / sy);
          if (x1 > 639 || y1 > 479) continue;
          const within = x0 === x1 && y0 === y1;
          if (!within || shot.rgb(X, Y) === picture.at(x0, y0)) continue;
          // Inside one picture pixel, but blended with a neighbour: allowed on one row and one column
          // of the block, next to its edge.
          const nearX = near(X, sx, x0), nearY = near(Y, sy, y0);
          if (!nearX && !nearY) wrong++;
          if (nearY) blendedRows.set(`${x0},${y0},${Y}`, true);
          if (nearX) blendedColumns.set(`${x0},${y0},${X}`, true);
        }
      }
      if (state.mode === "whole" && (blendedRows.size || blendedColumns.size || wrong))
        await viewer.fail(`at a whole factor ${wrong + blendedRows.size + blendedColumns.size} device pixels are not their picture pixel's colour`);
      if (wrong) await viewer.fail(`${wrong} device pixels inside picture pixels are blended: the picture is blurred, not sharp`);
      const perBlock = (blended) => {
        const counts = new Map();
        for (const key of blended.keys()) {
          const [x, y, line] = key.split(",");
          const block = `${x},${y}`;
          counts.set(block, (counts.get(block) || new Set()).add(line));
        }
        let most = 0;
        for (const lines of counts.values()) most = Math.max(most, lines.size);
        return most;
      };
      const rows = perBlock(blendedRows), columns = perBlock(blendedColumns);
      if (rows > 1 || columns > 1) await viewer.fail(`a picture pixel has ${rows} blended rows and ${columns} blended columns`);
      if (state.mode !== "whole" && state.mode !== "smooth") await viewer.fail(`unknown mode ${state.mode}`);
    } finally {
      await context.close();
    }
  }
}

// ---- Pages that cannot play say so in words.
async function failures(browser, site, shotsDir) {
  const broken = path.join(shotsDir, "broken");
  fs.mkdirSync(broken, { recursive: true });
  for (const file of ["index.html", "page.css", "page.js", "vorkandelita.js"]) fs.copyFileSync(path.join(site, file), path.join(broken, file));
  const cases = [
    { what: "a missing .wasm", url: null, dir: broken, want: /could not be loaded: its program, vorkandelita\.wasm, is missing/ },
    { what: "a page opened as a file", url: "file://" + path.join(site, "index.html"), want: /opened as a file.*http\.server/ },
    { what: "a browser without WebAssembly", url: null, dir: site, noWasm: true, want: /does not run WebAssembly/ },
  ];
  for (const c of cases) {
    const { viewer, context } = await newViewer(browser, shotsDir, `failure: ${c.what}`, { viewport: DESKTOP });
    const server = c.dir ? await serve(c.dir) : null;
    try {
      if (c.noWasm)
        await viewer.page.addInitScript(() => {
          delete window.WebAssembly;
        });
      await viewer.page.goto(c.url || server.url);
      await viewer.page
        .waitForFunction(() => document.getElementById("screen").dataset.show === "failed", null, { timeout: 10000 })
        .catch(() => viewer.fail("still not told after 10 s"));
      const state = await viewer.state();
      if (!c.want.test(state.message)) await viewer.fail(`was told: ${state.message}`);
      if (!/cannot play/i.test(state.label)) await viewer.fail(`the picture's label is "${state.label}"`);
    } finally {
      await context.close();
      if (server) await server.close();
    }
  }
}

// Enters and leaves full screen by `how`.
async function toggleFullScreen(viewer, how, press) {
  const fullScreen = () => viewer.page.evaluate(() => document.fullscreenElement !== null);
  for (const want of [true, false]) {
    await press();
    const end = Date.now() + 10000;
    while ((await fullScreen()) !== want) {
      if (Date.now() > end) await viewer.fail(`${how} did not ${want ? "enter" : "leave"} full screen`);
      await sleep(50);
    }
    // The button is renamed at the browser's fullscreenchange, which may come a frame later.
    const name = want ? "Leave full screen" : "Full screen";
    await viewer.page
      .waitForFunction((n) => document.getElementById("fullscreen").textContent === n, name, { timeout: 5000 })
      .catch(async () => viewer.fail(`${want ? "in" : "out of"} full screen the button says "${await viewer.page.textContent("#fullscreen")}"`));
  }
}

// The saved picture is the 640 x 480 picture itself, indexed, named by date and time.
async function checkSaved(viewer, save) {
  const page = viewer.page;
  const [download] = await Promise.all([page.waitForEvent("download", { timeout: 10000 }), save()]);
  const name = download.suggestedFilename();
  if (!/^vorkandelita-\d{4}-\d\d-\d\d-\d{6}\.png$/.test(name)) await viewer.fail(`the saved picture is named ${name}`);
  const file = await download.path();
  const png = decodePng(fs.readFileSync(file));
  if (png.width !== 640 || png.height !== 480 || png.colourType !== 3 || png.bitDepth !== 4 || png.palette.length !== 48)
    await viewer.fail(`the saved picture is ${png.width} x ${png.height}, colour type ${png.colourType}, ${png.bitDepth} bits`);
  const shown = await readCanvas(page);
  let differ = 0;
  for (let y = 0; y < 480; y++) for (let x = 0; x < 640; x++) if (png.rgb(x, y) !== shown.at(x, y)) differ++;
  if (differ) await viewer.fail(`${differ} pixels of the saved picture differ from the picture on show`);
}

// ---- The keyboard: tabbing through the buttons, then the whole show, pause, full screen, the saved
// picture, start again; the words for a screen reader and axe-core's check on the way.
async function keyboardPlay(browser, url, shotsDir, nodeModules) {
  const { viewer, context } = await newViewer(browser, shotsDir, "keyboard", { viewport: DESKTOP });
  const page = viewer.page;
  try {
    await viewer.start(url);
    await viewer.checkSceneWords("title");
    if ((await viewer.touchLabels()) !== null) await viewer.fail("a mouse and keyboard get on-screen keys");
    const axe = fs.readFileSync(path.join(nodeModules, "axe-core", "axe.min.js"), "utf8");
    const checkAxe = async (when) => {
      // Run by the browser's debugger, which the page's policy against inline scripts does not stop.
      await page.evaluate(axe);
      const violations = await page.evaluate(async () => (await window.axe.run(document)).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`));
      if (violations.length) await viewer.fail(`axe-core ${when}: ${violations.join("; ")}`);
    };
    await checkAxe("in the title");
    const tree = await page.locator("body").ariaSnapshot();
    for (const want of ['main:', 'img "The title:', 'button "Pause"', 'button "Start again"', 'button "Captions"', 'heading "Vorkandelita"'])
      if (!tree.includes(want)) await viewer.fail(`the accessibility tree lacks ${want}:\n${tree}`);

    // A held key (its auto-repeat included) ends the monsters, and only them.
    await viewer.waitFor("the title scene's first colours", rampShown, 30);
    await page.keyboard.down("x");
    for (let i = 0; i < 6; i++) await page.keyboard.down("x");
    await page.keyboard.up("x");
    await viewer.waitFor("the title on row 27", titleShown, 60);
    await viewer.save("1-title");

    // Tab and Shift+Tab go round the picture and the buttons with a visible ring; Enter and Space on
    // a button press it and do not reach the show.
    const order = ["screen", "pause", "save", "again", "fullscreen", "captions"];
    const focused = () => page.evaluate(() => document.activeElement && document.activeElement.id);
    for (const id of order) {
      await page.keyboard.press("Tab");
      if ((await focused()) !== id) await viewer.fail(`Tab went to ${await focused()}, want ${id}`);
      const ring = await page.evaluate(() => {
        const s = getComputedStyle(document.activeElement);
        return s.outlineStyle !== "none" && parseFloat(s.outlineWidth) >= 1;
      });
      if (!ring) await viewer.fail(`${id} has the focus but no visible ring`);
    }
    await page.keyboard.press("Shift+Tab");
    if ((await focused()) !== "fullscreen") await viewer.fail(`Shift+Tab went to ${await focused()}`);
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    if ((await page.getAttribute("#captions", "aria-pressed")) !== "true") await viewer.fail("Enter on Captions did not switch them on");
    if (!/step away from the screen/.test(await page.textContent("#caption"))) await viewer.fail(`the title's caption says "${await page.textContent("#caption")}"`);
    for (let i = 0; i < 4; i++) await page.keyboard.press("Shift+Tab");
    if ((await focused()) !== "pause") await viewer.fail(`four Shift+Tabs went to ${await focused()}`);
    await page.keyboard.press(" ");
    await viewer.waitFor("the pause after Space on the button", (p, s) => s.paused && /paused/i.test(s.status), 10);
    await page.keyboard.press("Enter");
    await viewer.waitFor("going on after Enter on the button", (p, s) => !s.paused, 10);
    await sleep(1500);
    const still = await readCanvas(page);
    if (!titleShown(still) || landscapeShown(still)) await viewer.fail("a held key, Enter or Space on a button reached the show: the title ended");

    // Pause and Ctrl+P: the picture stands still, a key typed meanwhile is dropped.
    await page.keyboard.press("Pause");
    await viewer.waitFor("the pause after the Pause key", (p, s) => s.paused, 10);
    const framesPaused = (await viewer.state()).frames;
    await page.keyboard.press("x");
    await sleep(1000);
    if ((await viewer.state()).frames !== framesPaused) await viewer.fail("the picture changed while paused");
    await page.keyboard.press("Control+p");
    await viewer.waitFor("going on after Ctrl+P", (p, s) => !s.paused && s.frames > framesPaused, 10);
    await sleep(1500);
    if (landscapeShown(await readCanvas(page))) await viewer.fail("a key typed while paused reached the show");

    // F11, Alt+Enter and the button toggle full screen, and are no keys of the show.
    await page.locator("#screen").focus();
    await toggleFullScreen(viewer, "F11", () => page.keyboard.press("F11"));
    await toggleFullScreen(viewer, "Alt+Enter", () => page.keyboard.press("Alt+Enter"));
    await toggleFullScreen(viewer, "the button", async () => {
      if (await page.evaluate(() => document.fullscreenElement !== null)) await page.keyboard.press("F11");
      else await page.click("#fullscreen");
    });
    if (await page.evaluate(() => document.activeElement === document.getElementById("fullscreen")))
      await viewer.fail("the full-screen button kept the focus after a click, so Enter would press it again");
    const afterToggles = await readCanvas(page);
    if (!titleShown(afterToggles) || landscapeShown(afterToggles)) await viewer.fail("F11 or Alt+Enter counted as a key of the show");

    // "?" calls up the credit line, and its caption; the next key takes both away and ends the title.
    await page.keyboard.press("?");
    await viewer.waitFor("the credit line after ?", creditShown, 30);
    if (!/written by Zortenviklamas/.test(await page.textContent("#caption"))) await viewer.fail("no caption for the credit line");
    await viewer.save("2-credit");
    await page.keyboard.press("x");
    const first = await viewer.waitFor("the night landscape", (p, s) => s.scene === "flight" && landscapeShown(p), 60);
    if (anyOf(RAMP_COLOURS, first.colours())) await viewer.fail("the flight shows the title's colours");
    if (/Zortenviklamas/.test(await page.textContent("#caption"))) await viewer.fail("the credit's caption stayed after the key that took the line away");
    await viewer.checkSceneWords("flight");
    await checkAxe("in the flight");
    await viewer.save("3-flight");

    // Start again in the flight: a new show from its title.
    await page.click("#again");
    await viewer.waitFor("a new title after Start again", (p, s) => s.scene === "title" && rampShown(p) && !landscapeShown(p), 30);
    await page.keyboard.press("x");
    await viewer.waitFor("the title on row 27", titleShown, 60);
    await page.keyboard.press("x");
    await viewer.waitForScene("flight", 30);
    // Ctrl+R, where a browser would reload, starts again too.
    await page.keyboard.press("Control+r");
    await viewer.waitFor("a new title after Ctrl+R", (p, s) => s.scene === "title" && rampShown(p), 30);
    if (!(await page.evaluate(() => performance.getEntriesByType("navigation").length === 1 && document.getElementById("screen").framesPut > 0)))
      await viewer.fail("Ctrl+R reloaded the page");
    await page.keyboard.press("x");
    await viewer.waitFor("the title on row 27", titleShown, 60);
    await page.keyboard.press("x");
    await viewer.waitForScene("flight", 30);

    // Escape lands the saucer: its lights on row 150 from x 293 to 317, and the beam falls from it.
    await page.keyboard.press("Escape");
    const beam = await viewer.waitFor("the beam after Escape", (p, s) => s.scene === "beam" && beamShown(p), 60);
    const beamBegan = Date.now();
    const lights = new Set();
    for (let x = 293; x <= 317; x++) {
      if (beam.at(x, 150) === BLACK) await viewer.fail(`the landed saucer has no light at (${x}, 150)`);
      lights.add(beam.at(x, 150));
    }
    if (lights.size < 4) await viewer.fail(`the landed saucer's 25 lights show only ${lights.size} colours`);
    if (beam.count(SAUCER_BODY, ...LANDED) < 50) await viewer.fail("no landed saucer body at the landing spot");
    await viewer.checkSceneWords("beam");
    await viewer.save("page");

    // A pause of 3 s in the beam: the beam still shines for its 10 s of show time, and the saved
    // picture is the one standing still.
    await sleep(2000);
    const pauseBegan = Date.now();
    await page.keyboard.press("Pause");
    await viewer.waitFor("the pause in the beam", (p, s) => s.paused, 5);
    await checkSaved(viewer, () => page.click("#save"));
    await sleep(Math.max(0, 3000 - (Date.now() - pauseBegan)));
    const pauseEnded = Date.now();
    await page.keyboard.press("Pause");
    await viewer.waitFor("going on in the beam", (p, s) => !s.paused, 5);
    await viewer.waitForScene("closing", 30);
    const beamLasted = (Date.now() - beamBegan) / 1000;
    const paused = (pauseEnded - pauseBegan) / 1000;
    if (Math.abs(beamLasted - paused - 10) > 0.7)
      await viewer.fail(`with a pause of ${paused.toFixed(2)} s the beam lasted ${beamLasted.toFixed(2)} s, want 10 s more than the pause`);

    // The walk, the part-two line, the end: the last picture stays and the page says the show has ended.
    await viewer.waitFor("the walking figures", (p) => p.count(DEFAULT[2], 0, 200, 639, 479) > 20, 60);
    await viewer.checkSceneWords("closing");
    await page.keyboard.press("x");
    await viewer.waitFor("the part-two line on row 28", partTwoShown, 90);
    await viewer.save("4-part-two");
    const last = await viewer.waitFor("the show's end", (p, s) => s.show === "ended", 120);
    const ended = await viewer.state();
    await viewer.checkSameBox("the end");
    if (ended.status !== "The show has ended") await viewer.fail(`at the end the status says "${ended.status}"`);
    if (!/Play again/.test(ended.keys)) await viewer.fail(`at the end the key line says "${ended.keys}"`);
    if (JSON.stringify(await viewer.touchLabels()) !== '["Play again"]') await viewer.fail(`at the end the keys are ${await viewer.touchLabels()}, want Play again`);
    if (!/has ended/.test(ended.label)) await viewer.fail(`at the end the picture's label is "${ended.label}"`);
    if (!(await page.isVisible("#play-again"))) await viewer.fail("no Play again after the show's end");
    if (!/Part 2 of the series/.test(await page.textContent("#caption"))) await viewer.fail("no caption for the part-two line at the end");
    if (!partTwoShown(last)) await viewer.fail("the part-two line did not stay to the end");
    if (last.count(SAUCER_BODY, ...LANDED) > 0) await viewer.fail("the landed saucer did not vanish at the end");
    // The canvas gets only the rectangle that changed each frame; at the end nothing of it may be stale.
    // The shown canvas holds the picture at a whole factor: one pixel of each block is compared.
    const stale = await page.evaluate(() => {
      const canvas = document.getElementById("screen");
      const f = canvas.width / 640;
      const shown = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const held = window.Module.vkPicture.data;
      let n = 0;
      for (let y = 0; y < 480; y++) {
        for (let x = 0; x < 640; x++) {
          const i = 4 * (y * 640 + x), j = 4 * (y * f * canvas.width + x * f);
          if (shown[j] !== held[i] || shown[j + 1] !== held[i + 1] || shown[j + 2] !== held[i + 2]) n++;
        }
      }
      return n;
    });
    if (stale) await viewer.fail(`${stale} pixels of the ended show's canvas differ from the picture the show presented`);
    await checkSaved(viewer, () => page.keyboard.press("Control+s"));
    await page.keyboard.press("Pause");
    await sleep(300);
    if ((await viewer.state()).paused) await viewer.fail("an ended show was paused");
    await checkAxe("at the end");
    await viewer.save("5-ended");
    await page.click("#copy-link");
    await page.waitForFunction(() => /#show=/.test(location.hash), null, { timeout: 5000 }).catch(() => viewer.fail("Copy a link put no link in the address"));
    await viewer.checkSameBox("after a copied link");
    await viewer.save("5-link-copied");
    keptLink = await page.evaluate(() => location.hash);

    // Start again: a new show starts with its title scene.
    const framesBefore = ended.frames;
    await page.click("#play-again");
    await viewer.waitFor("a new show after Play again", (p, s) => s.show === "playing" && s.frames > framesBefore && rampShown(p) && !partTwoShown(p), 30);
    await viewer.save("6-again");
  } finally {
    await context.close();
  }
}

// ---- Links given to the page: set on the open page, inside the demo's address, too long, or bad; each
// plays at once or says what it is, in words.
let keptLink = null; // a link the keyboard's show copied
async function links(browser, url, shotsDir) {
  const cases = [
    { what: "a link set on the open page", later: keptLink, replay: "playing", note: /^A replay/ },
    { what: "the demo's address with a link", address: "?demo" + keptLink, replay: "playing", note: /demo too/ },
    { what: "a link of 300 KB", address: "#show=" + "A".repeat(300 << 10), note: /too long to hold a show \(307205 characters\)/ },
    { what: "a bad link", address: "#show=not-a-show", note: /holds no show/ },
  ];
  for (const c of cases) {
    const { viewer, context } = await newViewer(browser, shotsDir, `links: ${c.what}`, { viewport: LAPTOP });
    const page = viewer.page;
    try {
      await viewer.start(url + (c.address || ""));
      if (c.later) {
        const loaded = page.waitForEvent("load", { timeout: 10000 });
        await page.evaluate((link) => (location.hash = link), c.later).catch(() => {}); // the page goes meanwhile
        await loaded.catch(() => viewer.fail("the link set on the open page did not start it anew"));
        await viewer.waitFor("the page to play the link", (p, s) => s.frames > 0 && s.show === "playing", 30);
      }
      const told = () => page.evaluate(() => ({ replay: document.getElementById("screen").dataset.replay, note: document.getElementById("replay-note").textContent }));
      const end = Date.now() + 10000;
      let now = await told();
      while ((now.replay !== c.replay || !c.note.test(now.note)) && Date.now() < end) {
        await sleep(100);
        now = await told();
      }
      if (now.replay !== c.replay || !c.note.test(now.note)) await viewer.fail(`the replay is ${now.replay}, the note says "${now.note}"`);
    } finally {
      await context.close();
    }
  }
}

// ---- A phone, by touch alone: a tap on the picture, the on-screen keys, portrait and landscape.
async function touchPlay(browser, url, shotsDir) {
  const portrait = { width: 390, height: 844 };
  const landscape = { width: 844, height: 390 };
  const { viewer, context } = await newViewer(browser, shotsDir, "touch", { viewport: portrait, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
  const page = viewer.page;
  const tapKey = async (label) => {
    const labels = await viewer.touchLabels();
    const i = labels ? labels.indexOf(label) : -1;
    if (i < 0) await viewer.fail(`no on-screen key "${label}" among ${labels}`);
    await page.locator("#touch button").nth(i).tap();
  };
  const checkKeys = async (scene) => {
    await viewer.checkSameBox(scene);
    const line = (await viewer.state()).keys;
    if (TOUCH_LINES[scene] !== undefined && line !== TOUCH_LINES[scene]) await viewer.fail(`in ${scene} the key line says "${line}", want "${TOUCH_LINES[scene]}"`);
    if (/Esc|Shift/.test(line)) await viewer.fail(`in ${scene} a touch screen is told of keys it has not: "${line}"`);
    const labels = await viewer.touchLabels();
    if (JSON.stringify(labels || []) !== JSON.stringify(TOUCH_KEYS[scene])) await viewer.fail(`in ${scene} the on-screen keys are ${labels}, want ${TOUCH_KEYS[scene]}`);
  };
  // Where the on-screen keys sit: "below" or "beside" the picture, never over it.
  const placement = () =>
    page.evaluate(() => {
      const c = document.getElementById("screen").getBoundingClientRect();
      const t = document.getElementById("touch").getBoundingClientRect();
      return t.top >= c.bottom - 0.5 ? "below" : t.left >= c.right - 0.5 ? "beside" : "over";
    });
  try {
    await viewer.start(url);
    await checkKeys("title");
    if ((await placement()) !== "below") await viewer.fail(`in portrait the keys are ${await placement()} the picture`);
    await viewer.waitFor("monsters", rampShown, 30);
    await page.locator("#screen").tap();
    await viewer.waitFor("the title on row 27", titleShown, 60);
    await tapKey("continue");
    await viewer.waitFor("the night landscape", (p, s) => s.scene === "flight" && landscapeShown(p), 60);
    await checkKeys("flight");
    await viewer.save("phone");
    await page.setViewportSize(landscape);
    await sleep(300);
    viewer.box = await canvasBox(page); // a new viewport, a new size
    if ((await placement()) !== "beside") await viewer.fail(`in landscape the keys are ${await placement()} the picture`);
    const problem = await layoutProblem(page);
    if (problem) await viewer.fail(`in landscape in the flight: ${problem}`);
    await viewer.save("phone-landscape");
    await tapKey("stop pulsing");
    await tapKey("pulse");
    await tapKey("land");
    await viewer.waitFor("the beam", (p, s) => s.scene === "beam" && beamShown(p), 60);
    await checkKeys("beam");
    await tapKey("continue");
    await viewer.waitForScene("closing", 30);
    await checkKeys("closing");
    await viewer.waitFor("the walking figures", (p) => p.count(DEFAULT[2], 0, 200, 639, 479) > 20, 60);
    await tapKey("continue");
    await viewer.waitFor("the part-two line", partTwoShown, 30);
    await viewer.waitFor("the show's end", (p, s) => s.show === "ended", 60);
    if (JSON.stringify(await viewer.touchLabels()) !== '["Play again"]') await viewer.fail(`after the end the on-screen keys are ${await viewer.touchLabels()}`);
    if ((await viewer.state()).status !== "The show has ended") await viewer.fail(`after the end the status says "${(await viewer.state()).status}"`);
    await tapKey("Play again");
    await viewer.waitFor("a new title", (p, s) => s.show === "playing" && s.scene === "title" && rampShown(p), 30);
    await page.setViewportSize(portrait);
    await sleep(300);
    await tapKey("continue");
    await viewer.waitFor("the title on row 27", titleShown, 60);
  } finally {
    await context.close();
  }
}

// ---- A gamepad (navigator.getGamepads stubbed, the standard mapping), and a hidden tab in the beam.
async function gamepadPlay(browser, url, shotsDir) {
  const { viewer, context } = await newViewer(browser, shotsDir, "gamepad", { viewport: LAPTOP });
  const page = viewer.page;
  await page.addInitScript(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
    const pad = { id: "stub pad", index: 0, connected: true, mapping: "standard", axes: [0, 0, 0, 0], buttons, timestamp: 0 };
    navigator.getGamepads = () => [pad, null, null, null];
    window.vkPad = (button, down) => {
      buttons[button] = { pressed: down, touched: down, value: down ? 1 : 0 };
      pad.timestamp = performance.now();
    };
    window.addEventListener("load", () => window.dispatchEvent(new Event("gamepadconnected")));
  });
  const hold = (button, down) => page.evaluate(([b, d]) => window.vkPad(b, d), [button, down]);
  const press = async (button) => {
    await hold(button, true);
    await sleep(150);
    await hold(button, false);
    await sleep(150);
  };
  const A = 0, B = 1, X = 2, START = 9, LEFT = 14, RIGHT = 15;
  // Headless chromium keeps every page visible, whatever is in front or minimised; the tab's hiding is
  // told to the page as a browser tells it: visibilityState and the visibilitychange event.
  await page.addInitScript(() => {
    let hidden = false;
    Object.defineProperty(Document.prototype, "visibilityState", { get: () => (hidden ? "hidden" : "visible"), configurable: true });
    Object.defineProperty(Document.prototype, "hidden", { get: () => hidden, configurable: true });
    window.vkHideTab = (hide) => {
      hidden = hide;
      document.dispatchEvent(new Event("visibilitychange"));
    };
  });
  const hideTab = (hidden) => page.evaluate((h) => window.vkHideTab(h), hidden);
  try {
    await viewer.start(url);
    await viewer.waitFor("monsters", rampShown, 30);
    // A held button counts once: the monsters end, the swaying line stays.
    await hold(A, true);
    await viewer.waitFor("the title on row 27", titleShown, 60);
    await sleep(1500);
    await hold(A, false);
    if (landscapeShown(await readCanvas(page))) await viewer.fail("a held A counted more than once");
    // A hidden tab pauses, and goes on when shown.
    await hideTab(true);
    await viewer.waitFor("the pause of a hidden tab", (p, s) => s.paused, 5);
    await hideTab(false);
    await viewer.waitFor("going on when shown", (p, s) => !s.paused, 5);
    await press(A);
    await viewer.waitFor("the night landscape", (p, s) => s.scene === "flight" && landscapeShown(p), 60);
    await press(LEFT);
    await press(RIGHT);
    await press(X);
    await viewer.waitFor("the beam after X", (p, s) => s.scene === "beam" && beamShown(p), 30);
    const beamBegan = Date.now();
    await viewer.save("laptop");
    // The tab hidden for 3 s in the beam: the show's clock stands still meanwhile.
    await sleep(1000);
    await hideTab(true);
    await sleep(3000);
    await hideTab(false);
    await viewer.waitForScene("closing", 30);
    const beamLasted = (Date.now() - beamBegan) / 1000;
    if (beamLasted < 12.5 || beamLasted > 14.5) await viewer.fail(`with the tab hidden for 3 s the beam lasted ${beamLasted.toFixed(2)} s, want 13 s`);
    await viewer.waitFor("the walking figures", (p) => p.count(DEFAULT[2], 0, 200, 639, 479) > 20, 60);
    await press(START);
    await viewer.waitFor("the credit line after Start", creditShown, 10);
    await press(A);
    await viewer.waitFor("the credit line gone", (p) => !creditShown(p), 10);
    await press(B);
    await viewer.waitFor("the part-two line after B", partTwoShown, 30);
    await viewer.waitFor("the show's end", (p, s) => s.show === "ended", 60);
  } finally {
    await context.close();
  }
}

// ---- After one visit the page plays with the network gone, from a cache named by the build.
async function offline(browser, url, site, shotsDir) {
  const { viewer, context } = await newViewer(browser, shotsDir, "offline", { viewport: LAPTOP });
  const page = viewer.page;
  try {
    await viewer.start(url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 }).catch(() => viewer.fail("the service worker never took the page"));
    const cache = /const CACHE ?= ?"([^"]+)"/.exec(fs.readFileSync(path.join(site, "sw.js"), "utf8"))[1];
    const names = await page.evaluate(() => caches.keys());
    if (JSON.stringify(names) !== JSON.stringify([cache])) await viewer.fail(`the caches are ${names}, want ${cache}`);
    await context.setOffline(true);
    await page.reload();
    await viewer.waitFor("the first picture offline", (p, s) => s.frames > 0 && s.show === "playing", 10);
    const first = (await viewer.state()).firstPicture;
    await viewer.waitFor("monsters offline", rampShown, 30);
    await page.keyboard.press("x");
    await viewer.waitFor("the title offline", titleShown, 60);
    // The Lithuanian words, which an English visit never fetched, are in the offline copy too.
    await page.click("#language");
    await page.waitForFunction(() => document.documentElement.lang === "lt", null, { timeout: 10000 })
      .catch(() => viewer.fail("offline, the language button never brought the Lithuanian words"));
    const status = await page.evaluate(() => document.getElementById("status").textContent);
    if (status !== LITHUANIAN.status) await viewer.fail(`offline, in Lithuanian the status says "${status}"`);
    return first;
  } finally {
    await context.close();
  }
}

// ---- The page's own words in the browser's language: Lithuanian for a Lithuanian browser, with the
// panel's switch back to English (kept for the next visit); the show's own texts stay as they are.
const LITHUANIAN = {
  keys: "bet kuris klavi\u0161as t\u0119sia \u00b7 ? autorius",
  status: "Rodomas pavadinimas",
  save: "\u012era\u0161yti vaizd\u0105",
  label: "Pavadinimas:",
  viewerKeys: "Pause, Ctrl+P pristabdo ir t\u0119sia",
};
// Notes the page composes of a sentence and the module's reason, itself composed ("the link: %s" around
// "the link ends before %s" around "the start"): each part in the viewer's language, and again in the
// other one after the switch.
const COMPOSED_NOTES = [
  {
    address: "#show=2.zz",
    lt: "Nuorodoje n\u0117ra seanso (nuoroda: nuoroda baigiasi per anksti, tr\u016bksta: prad\u017eia); \u0161tai naujas.",
    en: "This link holds no show (the link: the link ends before the start); here is a show of its own.",
  },
  {
    address: "#show=" + "A".repeat(300 << 10),
    lt: "\u0160i nuoroda per ilga, kad joje b\u016bt\u0173 seansas (\u017eenkl\u0173: 307205); \u0161tai naujas seansas.",
    en: "This link is too long to hold a show (307205 characters); here is a show of its own.",
  },
];

async function language(browser, url, shotsDir) {
  await englishFetchesNoWords(browser, url, shotsDir);
  await wordsLate(browser, url, shotsDir);
  await laterWordsAfterFirstPicture(browser, url, shotsDir);
  const { viewer, context } = await newViewer(browser, shotsDir, "language", { viewport: LAPTOP, locale: "lt-LT" });
  const page = viewer.page;
  // The status line in every frame painted with the panel shown, up to the show's first scene: never
  // English, not even while the words load.
  await page.addInitScript(() => {
    window.vkStatusesShown = [];
    const look = () => {
      const panel = document.getElementById("panel");
      const canvas = document.getElementById("screen");
      if (panel && getComputedStyle(panel).visibility !== "hidden") window.vkStatusesShown.push(document.getElementById("status").textContent);
      if (!canvas || canvas.dataset.scene === undefined) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  const words = () =>
    page.evaluate(() => ({
      lang: document.documentElement.lang,
      keys: document.getElementById("keys").textContent,
      status: document.getElementById("status").textContent,
      save: document.getElementById("save").textContent,
      label: document.getElementById("screen").getAttribute("aria-label"),
      switchTo: document.getElementById("language").title,
      viewerKeys: document.getElementById("viewer-keys").textContent,
    }));
  try {
    await viewer.start(url);
    const english = (await page.evaluate(() => window.vkStatusesShown)).filter((status) => /^(Loading|Playing)/.test(status));
    if (english.length > 0) await viewer.fail(`a Lithuanian browser was shown the status "${english[0]}" first`);
    let now = await words();
    if (now.lang !== "lt") await viewer.fail(`a Lithuanian browser gets the page in "${now.lang}"`);
    for (const field of ["keys", "status", "save"])
      if (now[field] !== LITHUANIAN[field]) await viewer.fail(`in Lithuanian the ${field} says "${now[field]}", want "${LITHUANIAN[field]}"`);
    if (!now.label.startsWith(LITHUANIAN.label)) await viewer.fail(`in Lithuanian the picture's label is "${now.label}"`);
    if (now.switchTo !== "English") await viewer.fail(`the language button says "${now.switchTo}", want "English"`);
    if (!now.viewerKeys.includes(LITHUANIAN.viewerKeys)) await viewer.fail(`in Lithuanian the viewer's keys say "${now.viewerKeys}"`);
    await page.keyboard.press("x");
    await viewer.waitFor("the title's own words, as the show writes them", titleShown, 60);
    await viewer.save("lithuanian");
    await page.click("#language");
    now = await words();
    if (now.lang !== "en" || now.keys !== KEY_LINES.title || now.status !== "Playing the title")
      await viewer.fail(`after the switch the page says "${now.keys}" / "${now.status}" in "${now.lang}"`);
    if (now.switchTo !== "Lietuvi\u0161kai") await viewer.fail(`after the switch the language button says "${now.switchTo}"`);
    await page.reload();
    await viewer.waitFor("the first picture again", (p, s) => s.frames > 0 && s.scene === "title", 30);
    if ((await words()).lang !== "en") await viewer.fail("the switch to English was not kept for the next visit");
    await page.click("#language"); // back to Lithuanian, kept for the notes' loads
    const note = () => page.evaluate(() => document.getElementById("replay-note").textContent);
    for (const c of COMPOSED_NOTES) {
      await page.goto("about:blank");
      await viewer.start(url + c.address);
      if ((await note()) !== c.lt) await viewer.fail(`in Lithuanian the note for ${c.address.slice(0, 20)} says "${await note()}", want "${c.lt}"`);
      await page.click("#language");
      if ((await note()) !== c.en) await viewer.fail(`in English the note for ${c.address.slice(0, 20)} says "${await note()}", want "${c.en}"`);
      await page.click("#language");
    }
  } finally {
    await context.close();
  }
}

// An English browser's first visit plays without fetching another language's words.
async function englishFetchesNoWords(browser, url, shotsDir) {
  const { viewer, context } = await newViewer(browser, shotsDir, "english", { viewport: LAPTOP, locale: "en-GB" });
  const asked = [];
  viewer.page.on("request", (request) => asked.push(new URL(request.url()).pathname));
  try {
    await viewer.start(url);
    await viewer.page.keyboard.press("x");
    await viewer.waitFor("the title's own words", titleShown, 60);
    const lang = await viewer.page.evaluate(() => document.documentElement.lang);
    if (lang !== "en") await viewer.fail(`an English browser gets the page in "${lang}"`);
    const words = asked.filter((name) => /words/.test(name));
    if (words.length > 0) await viewer.fail(`an English visit fetched ${words.join(", ")}`);
  } finally {
    await context.close();
  }
}

// A Lithuanian first load fetches the words it shows up to its first picture and no more; the rest come
// after it, and a message that needs them (the saved picture's) waits for them: it is never said in
// English, not even while they are held back.
async function laterWordsAfterFirstPicture(browser, url, shotsDir) {
  const { viewer, context } = await newViewer(browser, shotsDir, "later words", { viewport: LAPTOP, locale: "lt-LT", serviceWorkers: "block" });
  const page = viewer.page;
  const asked = [];
  page.on("request", (request) => /words/.test(request.url()) && asked.push(new URL(request.url()).pathname));
  let deliver = null;
  let askedAt = null; // the page's count of pictures when it asked for the later words
  await page.route("**/words-lt-later.json", async (route) => {
    askedAt = await page.evaluate(() => document.getElementById("screen").framesPut || 0);
    deliver = () => route.continue();
  });
  await page.addInitScript(() => {
    window.vkStatusesSaid = [];
    const status = () => document.getElementById("status");
    new MutationObserver(() => status() && window.vkStatusesSaid.push(status().textContent)).observe(document, {
      subtree: true,
      childList: true,
      characterData: true,
    });
  });
  try {
    await viewer.start(url);
    if (asked[0] !== "/words-lt.json") await viewer.fail(`a Lithuanian first load fetched ${asked.join(", ") || "no words"} first`);
    await page.waitForFunction(() => document.getElementById("screen").framesPut > 0);
    await viewer.waitFor("the page to ask for its later words", () => deliver !== null, 10);
    if (!(askedAt > 0)) await viewer.fail(`the later words were asked for before the first picture (${askedAt} pictures put)`);
    // The picture is saved while the words are held back; its message waits for them.
    await Promise.all([page.waitForEvent("download", { timeout: 20000 }), page.click("#save")]);
    const held = await page.evaluate(() => document.getElementById("status").textContent);
    if (/^Saved /.test(held)) await viewer.fail(`with the later words held back the status says "${held}"`);
    deliver();
    await page.waitForFunction(() => /^\u012era\u0161yta: vorkandelita-/.test(document.getElementById("status").textContent), null, { timeout: 10000 })
      .catch(() => viewer.fail("the saved picture was never said in Lithuanian"));
    const english = (await page.evaluate(() => window.vkStatusesSaid)).filter((status) => /^Saved /.test(status));
    if (english.length > 0) await viewer.fail(`a Lithuanian viewer was told "${english[0]}"`);
  } finally {
    await context.close();
  }
}

// Lithuanian words that neither come nor fail hold the show only a few seconds: it starts in English,
// and takes them when they come.
async function wordsLate(browser, url, shotsDir) {
  const { viewer, context } = await newViewer(browser, shotsDir, "words late", { viewport: LAPTOP, locale: "lt-LT", serviceWorkers: "block" });
  const page = viewer.page;
  let deliver = null;
  await page.route("**/words-lt.json", (route) => (deliver = () => route.continue()));
  try {
    await viewer.start(url);
    const before = await page.evaluate(() => [document.documentElement.lang, document.getElementById("status").textContent]);
    if (before.join() !== "en,Playing the title") await viewer.fail(`with the words held back the page says ${before}`);
    if (!deliver) await viewer.fail("the page never asked for the Lithuanian words");
    deliver();
    await page.waitForFunction(() => document.documentElement.lang === "lt", null, { timeout: 10000 })
      .catch(() => viewer.fail("the words that came late were never taken"));
    const status = await page.evaluate(() => document.getElementById("status").textContent);
    if (status !== LITHUANIAN.status) await viewer.fail(`with the words come late the status says "${status}"`);
  } finally {
    await context.close();
  }
}

// ---- A new release reaches a returning viewer: served with a day's Cache-Control on everything but the
// worker, the next release shows on the first reload after it is up, and the old one says meanwhile that
// a new version is ready. A file gone from the cache is fetched and kept again.
async function release(browser, site, shotsDir) {
  const next = path.join(shotsDir, "next-release");
  fs.rmSync(next, { recursive: true, force: true });
  fs.mkdirSync(next, { recursive: true });
  for (const file of fs.readdirSync(site)) if (fs.statSync(path.join(site, file)).isFile()) fs.copyFileSync(path.join(site, file), path.join(next, file));
  fs.appendFileSync(path.join(next, "page.js"), '\ndocument.documentElement.dataset.release = "next";\n');
  const worker = path.join(next, "sw.js");
  fs.writeFileSync(worker, fs.readFileSync(worker, "utf8").replace(/const CACHE ?= ?"([^"]+)"/, 'const CACHE = "$1-next"'));
  const cacheOf = (dir) => /const CACHE ?= ?"([^"]+)"/.exec(fs.readFileSync(path.join(dir, "sw.js"), "utf8"))[1];
  const server = await serve(site, { caching: (name) => (name === "sw.js" ? "no-cache" : "max-age=86400") });
  const { viewer, context } = await newViewer(browser, shotsDir, "a new release", { viewport: LAPTOP });
  const page = viewer.page;
  const releaseShown = () => page.evaluate(() => document.documentElement.dataset.release || "first");
  const caches = () => page.evaluate(() => caches.keys());
  try {
    await viewer.start(server.url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 }).catch(() => viewer.fail("the service worker never took the page"));
    server.setRoot(next);
    await viewer.start(server.url);
    if ((await releaseShown()) !== "first") await viewer.fail("the next release showed before its worker had taken over");
    await page
      .waitForFunction(() => !document.getElementById("update-note").hidden, null, { timeout: 20000 })
      .catch(() => viewer.fail("the old release never said that a new version is ready"));
    await viewer.save("7-new-version");
    await viewer.start(server.url);
    if ((await releaseShown()) !== "next") await viewer.fail("the first reload after the new release still shows the old one");
    if (JSON.stringify(await caches()) !== JSON.stringify([cacheOf(next)])) await viewer.fail(`the caches are ${await caches()}, want ${cacheOf(next)}`);
    await page.evaluate((name) => caches.open(name).then((cache) => cache.delete("vorkandelita.wasm")), cacheOf(next));
    await viewer.start(server.url);
    const refilled = await page.evaluate((name) => caches.open(name).then((cache) => cache.match("vorkandelita.wasm")).then((r) => !!r), cacheOf(next));
    if (!refilled) await viewer.fail("the .wasm gone from the cache was not kept again");
  } finally {
    await context.close();
    await server.close();
  }
}

// Start again, over and over: each show plays in a module of its own, and the one dropped for the next
// leaves nothing behind. After twenty more, one instance of the program is alive (compiled once), with one
// memory, and the page listens and holds no more than after the first: a module kept alive by a listener,
// a timer or a pending sleep would still be counted after the collector ran.
async function restarts(browser, url, shotsDir) {
  const { viewer, context } = await newViewer(browser, shotsDir, "restarts", { viewport: DESKTOP });
  const page = viewer.page;
  try {
    const cdp = await context.newCDPSession(page);
    // Every program compiled, instance made and memory of one, held weakly: what the collector leaves.
    await page.addInitScript(() => {
      const made = (window.vkMade = { programs: [], instances: [], memories: [] });
      const { compile, instantiate } = WebAssembly;
      WebAssembly.compile = (...args) => compile(...args).then((program) => (made.programs.push(new WeakRef(program)), program));
      WebAssembly.instantiate = (...args) =>
        instantiate(...args).then((result) => {
          const instance = result instanceof WebAssembly.Instance ? result : result.instance;
          made.instances.push(new WeakRef(instance));
          const memory = Object.values(instance.exports).find((e) => e instanceof WebAssembly.Memory);
          if (memory) made.memories.push(new WeakRef(memory));
          return result;
        });
    });
    const live = (kind) => page.evaluate((k) => window.vkMade[k].filter((ref) => ref.deref()).length, kind);
    const holdings = async () => {
      await cdp.send("HeapProfiler.collectGarbage");
      const { jsEventListeners } = await cdp.send("Memory.getDOMCounters");
      const { usedSize } = await cdp.send("Runtime.getHeapUsage");
      return {
        programs: await live("programs"),
        instances: await live("instances"),
        memories: await live("memories"),
        listeners: jsEventListeners,
        heap: usedSize,
      };
    };
    // The module on view is marked, and the next one has presented its title.
    const again = async (n) => {
      await page.evaluate(() => (window.Module.dropped = true));
      await page.keyboard.press(n % 2 ? "Control+r" : "x"); // a key of the show now and then, the title moving on
      if (n % 2 === 0) await page.click("#again");
      await page
        .waitForFunction(() => !window.Module.dropped && !!window.Module.vkPicture, null, { timeout: 30000 })
        .catch(() => viewer.fail(`no new show after start again ${n}`));
      await viewer.waitFor(`the title after start again ${n}`, (p, s) => s.scene === "title" && s.show === "playing", 30);
    };
    await viewer.start(url);
    await again(0);
    const first = await holdings();
    for (let n = 1; n <= 20; n++) await again(n);
    const last = await holdings(); // in the title, as the first (each scene has on-screen keys of its own)
    const problems = [];
    if (last.programs !== 1 || last.instances !== 1 || last.memories !== 1)
      problems.push(`${last.programs} compiled programs, ${last.instances} instances and ${last.memories} memories alive, want one each`);
    if (last.listeners > first.listeners) problems.push(`${last.listeners} event listeners, ${first.listeners} after the first start again`);
    if (last.heap > first.heap + 1024 * 1024) problems.push(`the JavaScript heap grew from ${first.heap} to ${last.heap} bytes`);
    if (problems.length) await viewer.fail(`after twenty starts again: ${problems.join("; ")}`);
    // The show still plays on: the title moves on to the flight at a key.
    await page.keyboard.press("x");
    await viewer.waitFor("the title on row 27", titleShown, 60);
    await page.keyboard.press("x");
    await viewer.waitForScene("flight", 60);
  } finally {
    await context.close();
  }
}

pageTest({ name: "browser test", usage: "SITE_DIR NODE_MODULES_DIR SHOTS_DIR KEY_WORDS", where: "screenshots in", keep: true }, async ({ site, nodeModules, dir: shotsDir, extra: keyWords, server, browser }) => {
  readKeyLines(keyWords);
  if (!fs.existsSync(path.join(site, "vorkandelita.wasm"))) throw new Failure(`no built page in ${site} (build the web preset first)`);
  const only = process.env.VK_BROWSER_TEST_ONLY; // some parts, by name, comma-separated
  const parts = {
    failures: () => failures(browser, site, shotsDir),
    layout: async () => console.log("picture's share of the largest 4:3 in the window:\n  " + (await layouts(browser, server.url, shotsDir)).join("\n  ")),
    sharpness: () => sharpness(browser, server.url, shotsDir),
    keyboard: () => keyboardPlay(browser, server.url, shotsDir, nodeModules),
    touch: () => touchPlay(browser, server.url, shotsDir),
    links: () => (keptLink ? links(browser, server.url, shotsDir) : Promise.reject(new Error("the links need the keyboard's show"))),
    gamepad: () => gamepadPlay(browser, server.url, shotsDir),
    language: () => language(browser, server.url, shotsDir),
    release: () => release(browser, site, shotsDir),
    restarts: () => restarts(browser, server.url, shotsDir),
    offline: async () => console.log(`offline reload: first picture ${await offline(browser, server.url, site, shotsDir)} ms after navigation`),
  };
  // A part's name mistyped would run nothing and pass.
  const unknown = only ? only.split(",").filter((name) => !(name in parts)) : [];
  if (unknown.length > 0) throw new Failure(`no part named ${unknown.join(", ")}; the parts are ${Object.keys(parts).join(", ")}`);
  for (const [name, run] of Object.entries(parts)) {
    if (only && !only.split(",").includes(name)) continue;
    const began = Date.now();
    await run();
    console.log(`${name}: passed in ${((Date.now() - began) / 1000).toFixed(1)} s`);
  }
  return `browser test passed; screenshots in ${shotsDir}`;
});
