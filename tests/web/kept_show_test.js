// Kept shows in the page, in Debian's chromium: a show played with keys is saved ("Save this show") and
// put into a link ("Copy a link"); the link, opened in a second browser context (one that shares nothing
// with the first: no storage, cache or worker), replays that show and
// says it is a replay; its pictures match the kept ones, and the native renderer's replay of the saved file
// and of the link presents the same number of pictures with the same last one. A bad link is told in
// words, and the page plays a show of its own. "?demo" plays by itself.
//
//   node kept_show_test.js SITE_DIR NODE_MODULES_DIR WORK_DIR RENDERER
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const { readCanvas, COLOURS, Failure, pageTest, waitForState } = require("./driver");

const VIEWPORT = { width: 1400, height: 1100 };

async function keptState(page) {
  return page.evaluate(() => {
    const c = document.getElementById("screen");
    const visible = (id) => { const e = document.getElementById(id); return !!e && !e.hidden; };
    return {
      show: c.dataset.show, replay: c.dataset.replay, presents: c.dataset.keptPresents, picture: c.dataset.keptPicture,
      note: (document.getElementById("replay-note") || {}).textContent || "",
      own: visible("play-own"), save: visible("save-show"), link: visible("copy-link"),
    };
  });
}

const waitFor = (page, what, test, seconds) => waitForState(page, keptState, what, test, seconds);

// A show loaded from `url` into the flight: the monsters and the title moved on.
async function intoTheFlight(page, url) {
  await page.goto(url);
  await waitFor(page, "the show playing", (s) => s.show === "playing", 30);
  await page.waitForTimeout(1500);
  await page.keyboard.press("x");
  await page.waitForTimeout(2500);
  await page.keyboard.press("x");
  await page.waitForTimeout(2500);
}

// A short show: into the flight, the saucer landed at once.
async function playAShow(page, url) {
  await intoTheFlight(page, url);
  await page.keyboard.press("ArrowLeft");
  await page.waitForTimeout(500);
  await page.keyboard.press("Shift+B");
  return waitFor(page, "the end of the show, kept", (s) => s.show === "ended" && s.presents && s.save && s.link, 120);
}

function renderer(program, replay) {
  const done = childProcess.spawnSync(program, ["--replay", replay, "--report"], { encoding: "utf8" });
  if (done.status !== 0) throw new Failure(`the renderer's replay of ${replay.slice(0, 60)} ended with ${done.status}: ${done.stderr}`);
  return JSON.parse(done.stdout);
}

// A bad link, "Play your own" on a replay of `link`, and the demo, on `page`.
async function otherShows(page, url, link) {
  // A link that is broken: the page says so and plays a show of its own.
  // (From another page: a change of the fragment alone would not load the page again.)
  await page.goto("about:blank");
  await page.goto(url + "#show=1.zz");
  const own = await waitFor(page, "a show of the page's own", (s) => s.show === "playing", 30);
  if (own.replay || !/holds no show/.test(own.note)) throw new Failure(`a bad link was not told: ${JSON.stringify(own)}`);

  // "Play your own" on a replaying page leaves the replay for a show of the page's own.
  await page.goto("about:blank");
  await page.goto(link);
  await waitFor(page, "the replay again", (s) => s.replay === "playing" && s.own, 30);
  await page.click("#play-own");
  await waitFor(page, "a show of the page's own after Play your own", (s) => s.show === "playing" && !s.replay && !s.own, 30);
  if (page.url().includes("#")) throw new Failure(`the page's own show still has a fragment: ${page.url()}`);

  // "?demo" plays by itself: untouched, the title moves on to the landscape, which would wait for ever.
  await page.goto(url + "?demo");
  const end = Date.now() + 90 * 1000;
  for (;;) {
    const picture = await readCanvas(page);
    if (picture.colours(0, 280, 639, 479).has(COLOURS.GROUND_DARK)) break;
    if (Date.now() > end) throw new Failure("the demo did not reach the landscape within 90 s by itself");
    await page.waitForTimeout(1000);
  }
}

// A show the viewer stops by starting again is kept as it stood, in the wait it was stopped in, as a quit:
// the page is handed it (heard here on its way to the kept shows' script) before the next show begins,
// and its link replays to that very picture, and stops there, on the page and in the renderer.
async function stoppedShow(page, url, program) {
  await page.goto("about:blank");
  await intoTheFlight(page, url);
  await page.evaluate(() => {
    const side = window.Module.vkKept;
    const kept = side.kept;
    side.kept = (json, link, matched, picture, presents) => {
      window.stoppedShow = { json, link, picture, presents: String(presents) };
      kept(json, link, matched, picture, presents);
    };
  });
  await page.click("#again");
  const stopped = await (await page.waitForFunction(() => window.stoppedShow, null, { timeout: 10000 })).jsonValue();
  const next = await waitFor(page, "the next show", (s) => s.show === "playing", 30);
  const record = JSON.parse(stopped.json);
  if (record.ended !== "quit" || record.stopped_in !== "wait" || !/^show=2\.[0-9a-z]+\.[0-9a-z]+\.qw\./.test(stopped.link))
    throw new Failure(`the stopped show was kept as ${record.ended} in ${record.stopped_in}: ${stopped.link.slice(0, 60)}`);
  if (next.presents !== stopped.presents || next.picture !== stopped.picture || Number(stopped.presents) < 10)
    throw new Failure(`the page shows ${next.presents} pictures, ${next.picture} kept; it was handed ${stopped.presents}, ${stopped.picture}`);

  await page.goto("about:blank");
  await page.goto(url + "#" + stopped.link);
  const replayed = await waitFor(page, "the stopped show's replay, to its stop", (s) => s.show === "ended" && s.replay !== "playing", 120);
  if (replayed.replay !== "matched" || replayed.presents !== stopped.presents || replayed.picture !== stopped.picture)
    throw new Failure(`the page's replay of the stopped show: ${JSON.stringify(replayed)} against ${JSON.stringify(stopped)}`);
  const report = renderer(program, url + "#" + stopped.link);
  if (!report.replay || !report.replay.matched || String(report.presents) !== stopped.presents || report.replay.last_picture !== stopped.picture)
    throw new Failure(`the renderer's replay of the stopped show differs: ${JSON.stringify(report)}`);
}

// A replay that goes astray from its kept show (one whose count of waits was cut to its last kept wait,
// so the show waits more often than the link says) stops there: the page says it did not show what was
// kept, and plays on no further, without failing.
async function astrayReplay(page, link) {
  const fragment = link.slice(link.indexOf("#") + 1);
  const fields = fragment.split(".");
  const lastKept = fields.slice(7).join(".").split("_").reduce((sum, wait) => sum + parseInt(wait.split("-")[0], 36), 0);
  fields[4] = lastKept.toString(36);
  await page.goto("about:blank");
  await page.goto(link.slice(0, link.indexOf("#") + 1) + fields.join("."));
  const astray = await waitFor(page, "the astray replay's stop", (s) => s.show === "ended" || s.show === "failed", 120);
  if (astray.show !== "ended" || astray.replay !== "different" || !/did not show the pictures/.test(astray.note))
    throw new Failure(`a replay gone astray: ${JSON.stringify(astray)}`);
}

pageTest({ name: "kept show test", usage: "SITE_DIR NODE_MODULES_DIR WORK_DIR RENDERER", where: "files in" }, async ({ dir: work, extra: program, server, browser }) => {
  // Each viewer in a context of its own, which shares nothing (storage, cache, workers) with another.
  const viewer = async () => {
    const context = await browser.newContext({ viewport: VIEWPORT, acceptDownloads: true });
    return { context, page: await context.newPage() };
  };
  const first = await viewer();
  const page = first.page;
  const kept = await playAShow(page, server.url);

  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-show")]);
  const file = path.join(work, "kept.json");
  await download.saveAs(file);
  const record = JSON.parse(fs.readFileSync(file, "utf8"));
  if (record.presents !== Number(kept.presents) || record.last_picture !== kept.picture)
    throw new Failure(`the saved file says ${record.presents} pictures, ${record.last_picture}; the page ${kept.presents}, ${kept.picture}`);

  await page.click("#copy-link");
  await page.waitForFunction(() => location.hash.startsWith("#show=2."));
  const link = page.url();
  const fragment = link.slice(link.indexOf("#") + 1);
  if (!/^[A-Za-z0-9._~=-]+$/.test(fragment)) throw new Failure(`the link's fragment is not URL-safe: ${fragment}`);

  // The link in another viewer's browser, with nothing of the first.
  const second = await viewer();
  await second.page.goto(link);
  const playing = await waitFor(second.page, "the replay playing", (s) => s.show === "playing" && s.replay === "playing", 30);
  if (!/a replay/i.test(playing.note) || !playing.own) throw new Failure(`a replaying page does not say so: ${JSON.stringify(playing)}`);
  const replayed = await waitFor(second.page, "the replay's end", (s) => s.show === "ended" && s.presents, 120);
  if (replayed.replay !== "matched" || replayed.presents !== kept.presents || replayed.picture !== kept.picture)
    throw new Failure(`the replay in the second browser did not match: ${JSON.stringify(replayed)} against ${JSON.stringify(kept)}`);

  for (const given of [file, link]) {
    const report = renderer(program, given);
    if (!report.replay || !report.replay.matched || String(report.presents) !== kept.presents || report.replay.last_picture !== kept.picture)
      throw new Failure(`the renderer's replay of ${given === file ? "the file" : "the link"} differs: ${JSON.stringify(report)}`);
  }

  await otherShows(second.page, server.url, link);
  await stoppedShow(second.page, server.url, program);
  await astrayReplay(second.page, link);

  return `kept show test passed: ${kept.presents} pictures, the file of ${fs.statSync(file).size} bytes and a link of ${fragment.length} characters replay them in a second browser and in the renderer`;
});
