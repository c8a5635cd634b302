// Plays the cartoon's web page in Debian's chromium as a viewer would: real key presses, and the canvas's
// pixels read back and checked, from the title to the end and a second show.
//
//   node browser_test.js SITE_DIR NODE_MODULES_DIR SHOTS_DIR
//
// Screenshots of the page are left in SHOTS_DIR; page.png is the one the README shows.
"use strict";

const fs = require("fs");
const path = require("path");
const { serve, openBrowser, readCanvas, canvasState, COLOURS } = require("./driver");

const { BLACK, RAMP, DEFAULT, GROUND_DARK } = COLOURS;
const TITLE = "MORTAVELISKUNDRAPOLENTIVARSKAS";
const CREDIT = "Sia programa parase Zortenviklamas";
const PART_TWO = '(2-a dalis is ciklo "Vorkandelita")';
const LANDED = [293, 138, 317, 157]; // the rectangle of the landed saucer
const SAUCER_BODY = DEFAULT[12];
const BEAM = [300, 160, 310, 275];
const BEAM_COLOURS = new Set([5, 13, 9, 3, 11].map((a) => DEFAULT[a]));
const RAMP_COLOURS = new Set(Object.values(RAMP));
const VIEWPORT = { width: 1400, height: 1100 };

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
const creditShown = (p) => textProblem(p, 1, 1, CREDIT, RAMP[4]) === null;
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

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class Viewer {
  constructor(page, shotsDir) {
    this.page = page;
    this.shotsDir = shotsDir;
    this.errors = [];
    page.on("pageerror", (error) => this.errors.push(String(error)));
  }

  async save(name) {
    await this.page.screenshot({ path: path.join(this.shotsDir, name + ".png") });
  }

  async fail(message) {
    await this.save("failed-at").catch(() => {});
    throw new Failure(message);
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
}

async function play(viewer, url) {
  const page = viewer.page;
  viewer.errors = []; // the failing pages before had theirs
  await page.goto(url);
  await viewer.waitFor("the first picture", (p, s) => s.frames > 0 && s.show === "playing", 30);
  const state = await canvasState(page);
  const stage = await page.evaluate(() => {
    const s = document.getElementById("stage");
    return { width: s.clientWidth, height: s.clientHeight, ratio: window.devicePixelRatio };
  });
  const expected = Math.max(1, Math.floor(Math.min((stage.width * stage.ratio) / 640, (stage.height * stage.ratio) / 480)));
  if (state.scale !== expected || Math.round(state.width * stage.ratio) !== 640 * expected)
    await viewer.fail(`the canvas is at scale ${state.scale}, ${state.width} px wide, in a stage of ${stage.width} x ${stage.height}: want scale ${expected}`);
  if (expected < 2) await viewer.fail(`the viewport of ${VIEWPORT.width} x ${VIEWPORT.height} should fit scale 2`);
  await page.setViewportSize({ width: 900, height: 700 });
  await viewer.waitFor("the canvas at scale 1 in a smaller window", (p, s) => s.scale === 1 && s.width === 640, 10);
  await page.setViewportSize(VIEWPORT);
  await viewer.waitFor("the canvas back at its scale", (p, s) => s.scale === expected, 10);

  // The monsters pop up; a key held down (its auto-repeat included) ends them, and only them.
  await viewer.waitFor("the title scene's first colours", (p) => anyOf(RAMP_COLOURS, p.colours()), 30);
  await page.keyboard.down("x");
  for (let i = 0; i < 6; i++) await page.keyboard.down("x"); // repeat: true
  await page.keyboard.up("x");
  const title = await viewer.waitFor("the title on row 27", titleShown, 60);
  const colours = title.colours();
  for (const c of colours)
    if (c !== BLACK && !RAMP_COLOURS.has(c)) await viewer.fail(`the title scene shows ${c.toString(16)}, outside its ramp`);
  if (colours.size < 10) await viewer.fail(`the title scene shows only ${colours.size} colours`);
  await viewer.save("1-title");
  await sleep(2000);
  const still = await readCanvas(page);
  if (!titleShown(still) || landscapeShown(still)) await viewer.fail("a held key counted more than once: the title ended");

  // Alt+Enter and the button toggle full screen; Alt+Enter is no key of the show.
  const fullScreen = () => page.evaluate(() => document.fullscreenElement === document.getElementById("stage"));
  const waitFullScreen = async (want, how) => {
    const end = Date.now() + 10000;
    while ((await fullScreen()) !== want) {
      if (Date.now() > end) await viewer.fail(`${how} did not ${want ? "enter" : "leave"} full screen`);
      await sleep(50);
    }
  };
  await page.keyboard.press("Alt+Enter");
  await waitFullScreen(true, "Alt+Enter");
  await page.keyboard.press("Alt+Enter");
  await waitFullScreen(false, "Alt+Enter again");
  await page.click("#fullscreen");
  await waitFullScreen(true, "the full-screen button");
  if (await page.evaluate(() => document.activeElement === document.getElementById("fullscreen")))
    await viewer.fail("the full-screen button kept the focus, so Enter would press it again");
  await page.keyboard.press("Alt+Enter");
  await waitFullScreen(false, "Alt+Enter after the button");
  const afterToggles = await readCanvas(page);
  if (!titleShown(afterToggles) || landscapeShown(afterToggles)) await viewer.fail("Alt+Enter counted as a key of the show");

  // "?" calls up the credit line in the ramp's colour 4.
  await page.keyboard.press("?");
  await viewer.waitFor("the credit line after ?", creditShown, 30);
  await viewer.save("2-credit");

  // Further keys end the title; the night landscape appears.
  await page.keyboard.press("x");
  const first = await viewer.waitFor(
    "the night landscape",
    (p) => {
      const c = p.colours();
      return !(c.size === 1 && c.has(BLACK)) && !anyOf(RAMP_COLOURS, c);
    },
    60,
  );
  if (!landscapeShown(first)) await viewer.fail("the first picture after the title is not the night landscape");
  await viewer.save("3-flight");

  // Escape lands the saucer: its lights on row 150 from x 293 to 317, and the beam falls from it.
  await page.keyboard.press("Escape");
  const beam = await viewer.waitFor("the beam after Escape", beamShown, 60);
  const lights = new Set();
  for (let x = 293; x <= 317; x++) {
    if (beam.at(x, 150) === BLACK) await viewer.fail(`the landed saucer has no light at (${x}, 150)`);
    lights.add(beam.at(x, 150));
  }
  if (lights.size < 4) await viewer.fail(`the landed saucer's 25 lights show only ${lights.size} colours`);
  if (beam.count(SAUCER_BODY, ...LANDED) < 50) await viewer.fail("no landed saucer body at the landing spot");
  await viewer.save("page");

  // The walk, the part-two line, the end: the last picture stays and the show says it has ended.
  await viewer.waitFor("the walking figures", (p) => p.count(DEFAULT[2], 0, 200, 639, 479) > 20, 60);
  await viewer.waitFor("the part-two line on row 28", partTwoShown, 90);
  await viewer.save("4-part-two");
  const last = await viewer.waitFor("the show's end", (p, s) => s.show === "ended", 120);
  const ended = await canvasState(page);
  if (!ended.again) await viewer.fail("no play-again button after the show's end");
  if (!partTwoShown(last)) await viewer.fail("the part-two line did not stay to the end");
  if (last.count(SAUCER_BODY, ...LANDED) > 0) await viewer.fail("the landed saucer did not vanish at the end");
  // The canvas gets only the rectangle that changed each frame; at the end nothing of it may be stale.
  const stale = await page.evaluate(() => {
    const shown = document.getElementById("screen").getContext("2d").getImageData(0, 0, 640, 480).data;
    const held = window.Module.vkPicture.data;
    let n = 0;
    for (let i = 0; i < shown.length; i += 4) if (shown[i] !== held[i] || shown[i + 1] !== held[i + 1] || shown[i + 2] !== held[i + 2]) n++;
    return n;
  });
  if (stale) await viewer.fail(`${stale} pixels of the ended show's canvas differ from the picture the show presented`);
  await viewer.save("5-ended");

  // Play again: a new show starts with its title scene.
  const framesBefore = ended.frames;
  await page.click("#again");
  await viewer.waitFor(
    "a new show after play again",
    (p, s) => s.show === "playing" && s.frames > framesBefore && anyOf(RAMP_COLOURS, p.colours()) && !partTwoShown(p),
    30,
  );
  if ((await canvasState(page)).again) await viewer.fail("the play-again button stayed during the new show");
  await viewer.save("6-again");
}

// Pages that cannot play say so in words.
async function failures(viewer, site, serveDir) {
  const broken = path.join(serveDir, "broken");
  fs.mkdirSync(broken, { recursive: true });
  for (const file of ["index.html", "page.css", "page.js", "vorkandelita.js"])
    fs.copyFileSync(path.join(site, file), path.join(broken, file));
  const server = await serve(broken);
  try {
    await viewer.page.goto(server.url);
    await viewer.page.waitForFunction(() => document.getElementById("screen").dataset.show === "failed", null, { timeout: 30000 });
    const state = await canvasState(viewer.page);
    if (!state.message || !/could not/.test(state.message)) await viewer.fail(`a missing .wasm gave the message ${state.message}`);
  } finally {
    await server.close();
  }
  const site2 = await serve(site);
  const context = viewer.page.context();
  const page = await context.newPage();
  try {
    await page.addInitScript(() => {
      delete window.WebAssembly;
    });
    await page.goto(site2.url);
    await page.waitForFunction(() => document.getElementById("screen").dataset.show === "failed", null, { timeout: 30000 });
    const text = await page.textContent("#message");
    if (!/WebAssembly/.test(text)) await viewer.fail(`a browser without WebAssembly was told: ${text}`);
  } finally {
    await page.close();
    await site2.close();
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
  const browser = await openBrowser(playwright, shotsDir, VIEWPORT);
  const viewer = new Viewer(browser.page, shotsDir);
  try {
    await failures(viewer, site, shotsDir);
    await play(viewer, server.url);
  } catch (error) {
    console.error(`browser test FAILED: ${error instanceof Failure ? error.message : error.stack} (screenshots in ${shotsDir})`);
    return 1;
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`browser test passed: failures told in words, scale and resize, held key once, full screen, title, credit, landscape, landing with its lights, beam, part-two line, end, play again; screenshots in ${shotsDir}`);
  return 0;
}

main().then((status) => process.exit(status), (error) => {
  console.error(error);
  process.exit(1);
});
