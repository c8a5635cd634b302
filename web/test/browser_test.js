// Plays the cartoon's web page in Debian's chromium as viewers would: with the keyboard after tabbing
// through the buttons, by touch alone on a phone, with a gamepad; the canvas's pixels read back and
// checked, from the title to the end and another show. Besides: the layout at every size a viewer is
// likely to have, the sharpness of the scaled picture, the pause (by key and by a hidden tab), the saved
// picture, the words for a screen reader, the offline copy, and loads that fail.
//
//   node browser_test.js SITE_DIR NODE_MODULES_DIR SHOTS_DIR
//
// Screenshots of the page are left in SHOTS_DIR; phone.png and laptop.png are the ones the README shows.
"use strict";

const fs = require("fs");
const path = require("path");
const { serve, launchBrowser, readCanvas, canvasState, decodePng, COLOURS } = require("./driver");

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

// The key lines and on-screen keys the page must show, as the program's table words them.
const KEY_LINES = {
  title: "any key moves on \u00b7 ? credit",
  flight: "Esc lands the saucer \u00b7 Shift+B ends the flight \u00b7 \u2190 stops the pulsing \u00b7 \u2192 pulses again \u00b7 ? credit",
  beam: "any key ends the beam \u00b7 ? credit",
};
const TOUCH_KEYS = {
  title: ["continue", "credit"],
  flight: ["land", "land at once", "stop pulsing", "pulse", "credit"],
  beam: ["continue", "credit"],
  closing: ["continue", "credit"],
  drift: [],
};

class Failure extends Error {}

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
  }

  // The labels of the on-screen keys on show, or null when they are hidden.
  touchLabels() {
    return this.page.evaluate(() => {
      const touch = document.getElementById("touch");
      return touch.hidden ? null : Array.from(touch.querySelectorAll("button"), (b) => b.textContent);
    });
  }

  async checkSceneWords(scene) {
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
const SIZES = [
  [320, 568],
  [390, 844],
  [844, 390],
  [780, 437],
  [1366, 657],
  [1920, 969],
  [3840, 2000],
];
const RATIOS = [1, 2, 3];

// The scale the picture should have in a stage of `width` x `height` device pixels, and whether it
// is a whole factor.
function expectedFit(width, height) {
  const exact = Math.min(width / 640, height / 480);
  const whole = Math.floor(exact);
  return whole >= 1 && whole >= 0.8 * exact ? { scale: whole, mode: "whole" } : { scale: exact, mode: "smooth" };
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
    const parts = [document.getElementById("screen"), document.querySelector("h1"), ...document.querySelectorAll("#status, #keys, #viewer-keys, #caption, #controls button, #touch button")].filter(visible);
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
    const area = (r) => r.width * r.height;
    const picture = area(boxes[0].r);
    for (const { id, r } of boxes.slice(1)) if (area(r) >= picture) return `${id} is larger than the picture`;
    for (const button of document.querySelectorAll("#touch button"))
      if (visible(button) && button.getBoundingClientRect().height < 44) return `the on-screen key ${button.textContent} is less than 44 px tall`;
    return null;
  });
}

async function layouts(browser, url, shotsDir) {
  const fills = [];
  for (const [width, height] of SIZES) {
    for (const ratio of RATIOS) {
      const phone = width < 900 && ratio > 1;
      const { viewer, context } = await newViewer(browser, shotsDir, `layout ${width} x ${height} at ${ratio}${phone ? ", touch" : ""}`, {
        viewport: { width, height },
        deviceScaleFactor: ratio,
        hasTouch: phone,
        isMobile: phone,
      });
      try {
        await viewer.start(url);
        const page = viewer.page;
        const stage = await page.evaluate(() => {
          const r = document.getElementById("stage").getBoundingClientRect();
          return { width: r.width, height: r.height };
        });
        const want = expectedFit(Math.floor(stage.width * ratio), Math.floor(stage.height * ratio));
        const state = await viewer.state();
        if (state.mode !== want.mode || Math.abs(state.scale - want.scale) > 0.001)
          await viewer.fail(`the picture is at ${state.mode} scale ${state.scale} in a stage of ${stage.width} x ${stage.height}: want ${want.mode} ${want.scale}`);
        const shownWidth = state.width * ratio;
        if (Math.abs(shownWidth - 640 * want.scale) > 1.01) await viewer.fail(`the picture is ${shownWidth} device pixels wide, want ${640 * want.scale}`);
        if (phone && (await viewer.touchLabels()) === null) await viewer.fail("a touch screen shows no on-screen keys");
        const s = await viewer.state();
        const largest = Math.min(width, (height * 4) / 3);
        fills.push(`${width} x ${height} at ${ratio}: ${s.mode} ${s.scale}, ${Math.round((100 * s.width * s.height) / (largest * largest * 0.75))} %`);
        for (const captions of [false, true]) {
          if (captions) {
            await page.click("#captions");
            await sleep(100);
          }
          const problem = await layoutProblem(page);
          if (problem) await viewer.fail(`${captions ? "with captions: " : ""}${problem}`);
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
      await page.addScriptTag({ content: axe });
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
    if (!/has ended/.test(ended.keys)) await viewer.fail(`at the end the key line says "${ended.keys}"`);
    if (!/has ended/.test(ended.label)) await viewer.fail(`at the end the picture's label is "${ended.label}"`);
    if (!ended.again) await viewer.fail("no start-again button after the show's end");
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

    // Start again: a new show starts with its title scene.
    const framesBefore = ended.frames;
    await page.click("#again");
    await viewer.waitFor("a new show after start again", (p, s) => s.show === "playing" && s.frames > framesBefore && rampShown(p) && !partTwoShown(p), 30);
    await viewer.save("6-again");
  } finally {
    await context.close();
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
    if ((await viewer.touchLabels()) !== null) await viewer.fail("on-screen keys stayed after the end");
    await page.locator("#again").tap();
    await viewer.waitFor("a new title", (p, s) => s.show === "playing" && s.scene === "title" && rampShown(p), 30);
    await page.setViewportSize(portrait);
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
    const cache = /const CACHE = "([^"]+)"/.exec(fs.readFileSync(path.join(site, "sw.js"), "utf8"))[1];
    const names = await page.evaluate(() => caches.keys());
    if (JSON.stringify(names) !== JSON.stringify([cache])) await viewer.fail(`the caches are ${names}, want ${cache}`);
    await context.setOffline(true);
    await page.reload();
    await viewer.waitFor("the first picture offline", (p, s) => s.frames > 0 && s.show === "playing", 10);
    const first = (await viewer.state()).firstPicture;
    await viewer.waitFor("monsters offline", rampShown, 30);
    await page.keyboard.press("x");
    await viewer.waitFor("the title offline", titleShown, 60);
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
};
async function language(browser, url, shotsDir) {
  const { viewer, context } = await newViewer(browser, shotsDir, "language", { viewport: LAPTOP, locale: "lt-LT" });
  const page = viewer.page;
  const words = () =>
    page.evaluate(() => ({
      lang: document.documentElement.lang,
      keys: document.getElementById("keys").textContent,
      status: document.getElementById("status").textContent,
      save: document.getElementById("save").textContent,
      label: document.getElementById("screen").getAttribute("aria-label"),
      switchTo: document.getElementById("language").title,
    }));
  try {
    await viewer.start(url);
    let now = await words();
    if (now.lang !== "lt") await viewer.fail(`a Lithuanian browser gets the page in "${now.lang}"`);
    for (const field of ["keys", "status", "save"])
      if (now[field] !== LITHUANIAN[field]) await viewer.fail(`in Lithuanian the ${field} says "${now[field]}", want "${LITHUANIAN[field]}"`);
    if (!now.label.startsWith(LITHUANIAN.label)) await viewer.fail(`in Lithuanian the picture's label is "${now.label}"`);
    if (now.switchTo !== "English") await viewer.fail(`the language button says "${now.switchTo}", want "English"`);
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
  } finally {
    await context.close();
  }
}

async function main() {
  if (process.argv.length !== 5) {
    console.error("usage: node browser_test.js SITE_DIR NODE_MODULES_DIR SHOTS_DIR");
    return 2;
  }
  const [site, nodeModules, shotsDir] = process.argv.slice(2).map((p) => path.resolve(p));
  if (!fs.existsSync(path.join(site, "vorkandelita.wasm"))) {
    console.error(`browser test: no built page in ${site} (build the web preset first)`);
    return 1;
  }
  const playwright = require(path.join(nodeModules, "playwright-core"));
  fs.mkdirSync(shotsDir, { recursive: true });
  const server = await serve(site);
  const browser = await launchBrowser(playwright);
  const only = process.env.VK_BROWSER_TEST_ONLY; // one part, while working on it
  const parts = {
    failures: () => failures(browser, site, shotsDir),
    layout: async () => console.log("picture's share of the largest 4:3 in the window:\n  " + (await layouts(browser, server.url, shotsDir)).join("\n  ")),
    sharpness: () => sharpness(browser, server.url, shotsDir),
    keyboard: () => keyboardPlay(browser, server.url, shotsDir, nodeModules),
    touch: () => touchPlay(browser, server.url, shotsDir),
    gamepad: () => gamepadPlay(browser, server.url, shotsDir),
    language: () => language(browser, server.url, shotsDir),
    offline: async () => console.log(`offline reload: first picture ${await offline(browser, server.url, site, shotsDir)} ms after navigation`),
  };
  try {
    for (const [name, run] of Object.entries(parts)) {
      if (only && !only.split(",").includes(name)) continue;
      const began = Date.now();
      await run();
      console.log(`${name}: passed in ${((Date.now() - began) / 1000).toFixed(1)} s`);
    }
  } catch (error) {
    console.error(`browser test FAILED: ${error instanceof Failure ? error.message : error.stack} (screenshots in ${shotsDir})`);
    return 1;
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`browser test passed; screenshots in ${shotsDir}`);
  return 0;
}

main().then((status) => process.exit(status), (error) => {
  console.error(error);
  process.exit(1);
});
