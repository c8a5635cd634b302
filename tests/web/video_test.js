// "Save as video" and "Share" in Debian's chromium, on a phone: a show played by touch alone is made into
// a video in the page; Debian's ffprobe and ffmpeg decode it, and its codec, size, length and frame
// moments are checked, and its pictures against the native renderer's snapshots of the same kept show
// (SSIM); the same for a link replayed in a page of its own. The share sheet is stubbed and must be given
// the video; with WebCodecs taken out of the page the button says why and gives the kept show's file.
//
//   node video_test.js SITE_DIR NODE_MODULES_DIR WORK_DIR RENDERER
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const { Failure, pageTest, waitForState } = require("./driver");

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true, acceptDownloads: true };
const WIDTH = 1280;
const HEIGHT = 960;
const LEAST_SSIM = 0.995;
const MOMENTS = 10;


// The share sheet, stubbed: what it was given is kept for the test, files as their names, types and sizes.
function stubShare() {
  window.vkShared = [];
  navigator.canShare = (data) => !!data;
  navigator.share = async (data) => {
    window.vkShared.push({
      title: data.title, text: data.text, url: data.url,
      files: (data.files || []).map((f) => ({ name: f.name, type: f.type, size: f.size })),
    });
  };
}

function withoutWebCodecs() {
  delete window.VideoEncoder;
  delete window.VideoFrame;
}

function run(program, args) {
  const done = childProcess.spawnSync(program, args, { encoding: "utf8", maxBuffer: 64 << 20 });
  if (done.status !== 0) throw new Failure(`${path.basename(program)} ${args.join(" ").slice(0, 200)} ended with ${done.status}: ${done.stderr.slice(-2000)}`);
  return done.stdout;
}

async function state(page) {
  return page.evaluate(() => {
    const c = document.getElementById("screen");
    const visible = (id) => { const e = document.getElementById(id); return !!e && !e.hidden; };
    const touch = document.getElementById("touch");
    return {
      show: c.dataset.show, scene: c.dataset.scene || null, replay: c.dataset.replay, video: c.dataset.video,
      codec: c.dataset.videoCodec, frames: c.dataset.videoFrames, length: c.dataset.videoLength, time: c.dataset.videoTime,
      note: (document.getElementById("replay-note") || {}).textContent || "",
      videoButton: visible("save-video") ? document.getElementById("save-video").textContent : null,
      share: visible("share"), link: visible("copy-link"),
      keys: touch.hidden ? [] : Array.from(touch.querySelectorAll("button"), (b) => b.textContent),
    };
  });
}

const waitFor = (page, what, test, seconds) => waitForState(page, state, what, test, seconds);

// A show by touch alone: taps on the picture and the on-screen keys, each scene's way on.
async function playByTouch(page, url) {
  await page.goto(url);
  await waitFor(page, "the show playing", (s) => s.show === "playing", 30);
  const tapKey = async (label, scene) => {
    await waitFor(page, `the key "${label}" in ${scene}`, (s) => s.scene === scene && s.keys.includes(label), 60);
    const labels = (await state(page)).keys;
    await page.locator("#touch button").nth(labels.indexOf(label)).tap();
  };
  await page.waitForTimeout(1500);
  await page.locator("#screen").tap();
  await page.waitForTimeout(1500);
  await tapKey("continue", "title");
  await tapKey("land", "flight");
  await tapKey("continue", "beam");
  await tapKey("continue", "closing");
  return waitFor(page, "the end of the show, kept", (s) => s.show === "ended" && s.videoButton, 120);
}

// What is wrong with the page's link preview: a title and a description always; the picture, by an
// absolute address (the build's VK_SITE_URL), only where the page carries one, and then the title scene
// as built, a 4:3 PNG.
async function previewProblem(page, site) {
  const tags = await page.evaluate(() => {
    const all = {};
    for (const m of document.querySelectorAll("meta[property], meta[name]")) all[m.getAttribute("property") || m.name] = m.content;
    return all;
  });
  for (const name of ["og:title", "og:description", "twitter:card", "twitter:title", "twitter:description"])
    if (!tags[name]) return `no ${name} in ${JSON.stringify(tags)}`;
  const image = tags["og:image"];
  if (!image) return tags["twitter:card"] === "summary" && !tags["twitter:image"] ? null : `a ${tags["twitter:card"]} card without og:image`;
  if (!/^https?:\/\/.+\/preview\.png$/.test(image) || tags["twitter:image"] !== image) return `the picture's addresses ${image}, ${tags["twitter:image"]}`;
  const png = fs.readFileSync(path.join(site, "preview.png"));
  const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)];
  if (width * 3 !== height * 4 || String(width) !== tags["og:image:width"]) return `the preview picture is ${width} x ${height}, the tags say ${tags["og:image:width"]}`;
  return null;
}

// Makes the video of the page's kept show and saves it to `file`; the page's state once made.
async function saveVideo(page, file) {
  const [download] = await Promise.all([page.waitForEvent("download", { timeout: 180000 }), page.locator("#save-video").tap()]);
  await download.saveAs(file);
  return waitFor(page, "the video made", (s) => s.video === "made", 10);
}

// The video's stream and frames as ffprobe decodes them.
function probe(file) {
  const out = JSON.parse(run("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries",
    "stream=codec_name,width,height:format=duration:frame=pts_time,duration_time", "-of", "json", file]));
  const frames = out.frames.map((f) => Number(f.pts_time));
  return { codec: out.streams[0].codec_name, width: out.streams[0].width, height: out.streams[0].height, duration: Number(out.format.duration), frames };
}

// Frame `index` of the video and the renderer's snapshot between its moment and the next one's (the
// picture on show then), compared at the video's size; the SSIM.
function ssimAt(video, index, snapshot, work) {
  const frame = path.join(work, `video-frame-${index}.png`);
  run("ffmpeg", ["-v", "error", "-y", "-i", video, "-vf", `select=eq(n\\,${index})`, "-frames:v", "1", frame]);
  const out = childProcess.spawnSync("ffmpeg", ["-v", "info", "-i", frame, "-i", snapshot, "-lavfi",
    `[1:v]scale=${WIDTH}:${HEIGHT}:flags=neighbor,format=yuv420p[ref];[0:v]format=yuv420p[got];[got][ref]ssim`, "-f", "null", "-"], { encoding: "utf8" });
  const found = /SSIM .* All:([0-9.]+)/.exec(out.stderr);
  if (!found) throw new Failure(`ffmpeg gave no SSIM for frame ${index}: ${out.stderr.slice(-1000)}`);
  return Number(found[1]);
}

// Checks the video in `file` against the renderer's replay of the kept show `given` (a file or a link).
function checkVideo(file, made, given, renderer, work, what) {
  const report = JSON.parse(run(renderer, ["--replay", given, "--report"]));
  const length = report.time;
  const v = probe(file);
  const problems = [];
  const want = made.codec === "h264" ? "h264" : "vp9";
  if (v.codec !== want) problems.push(`codec ${v.codec}, the page said ${made.codec}`);
  if (v.width !== WIDTH || v.height !== HEIGHT) problems.push(`${v.width} x ${v.height}, want ${WIDTH} x ${HEIGHT}`);
  // To the frame: the show's pictures come at least 1/60 s apart.
  if (Math.abs(v.duration - length) > 1 / 120) problems.push(`${v.duration} s long, the show ${length} s`);
  if (v.frames[0] !== 0) problems.push(`the first frame at ${v.frames[0]} s`);
  for (let i = 1; i < v.frames.length; i++)
    if (!(v.frames[i] > v.frames[i - 1])) { problems.push(`frame ${i} at ${v.frames[i]} s, after ${v.frames[i - 1]} s`); break; }
  // Sparse moments across the show, each halfway to the next frame, where the renderer's snapshot is
  // the picture of that frame only if the frame came at its picture's moment.
  const indices = [];
  for (let k = 0; k < MOMENTS; k++) indices.push(Math.min(v.frames.length - 2, Math.round(((k + 0.5) / MOMENTS) * (v.frames.length - 1))));
  const moments = indices.map((i) => (v.frames[i] + v.frames[i + 1]) / 2);
  const snaps = path.join(work, `snaps-${what.replace(/[^a-z]+/g, "-")}`);
  fs.rmSync(snaps, { recursive: true, force: true });
  fs.mkdirSync(snaps);
  run(renderer, ["--replay", given, "--snap", moments.map((t) => t.toFixed(6)).join(","), "--out", snaps]);
  const names = fs.readdirSync(snaps).filter((n) => n.endsWith(".png")).sort();
  if (names.length !== MOMENTS) problems.push(`the renderer wrote ${names.length} snapshots`);
  const ssims = [];
  names.forEach((name, k) => {
    const ssim = ssimAt(file, indices[k], path.join(snaps, name), work);
    ssims.push(ssim.toFixed(4));
    if (ssim < LEAST_SSIM) problems.push(`frame ${indices[k]} (${moments[k].toFixed(3)} s): SSIM ${ssim} against the renderer's`);
  });
  if (problems.length) throw new Failure(`the video of ${what}: ${problems.join("; ")}`);
  return { ...v, length, ssims };
}

// Without WebCodecs the button says so, and gives the kept show's file instead; the page at `url`.
async function withoutVideo(browser, url) {
  const old = await browser.newContext(PHONE);
  await old.addInitScript(withoutWebCodecs);
  const oldPage = await old.newPage();
  const oldEnd = await playByTouch(oldPage, url);
  if (!/file/.test(oldEnd.videoButton)) throw new Failure(`without WebCodecs the button says "${oldEnd.videoButton}"`);
  const [fallback] = await Promise.all([oldPage.waitForEvent("download"), oldPage.locator("#save-video").tap()]);
  const unsupported = await waitFor(oldPage, "the page saying why", (s) => s.video === "unsupported", 10);
  if (!/WebCodecs/.test(unsupported.note) || !fallback.suggestedFilename().endsWith(".json"))
    throw new Failure(`without WebCodecs the page said "${unsupported.note}" and gave ${fallback.suggestedFilename()}`);
  await old.close();
  return `without WebCodecs: "${unsupported.videoButton}", the file ${fallback.suggestedFilename()}`;
}

pageTest({ name: "video test", usage: "SITE_DIR NODE_MODULES_DIR WORK_DIR RENDERER", where: "files in" }, async ({ site, dir: work, extra: renderer, server, browser }) => {
  const lines = [];
  // The page's own show, by touch; its video; the video shared.
  const phone = await browser.newContext(PHONE);
  await phone.addInitScript(stubShare);
  const page = phone.pages()[0] || (await phone.newPage());
  const ended = await playByTouch(page, server.url);
  const problem = await previewProblem(page, site);
  if (problem) throw new Failure(`the link preview: ${problem}`);
  if (!ended.share || ended.link) throw new Failure(`with a share sheet the page offers ${JSON.stringify(ended)}, want Share and no Copy a link`);
  // Before any video is made, Share gives the link.
  const shared = async () => {
    await page.locator("#share").tap();
    const all = await page.waitForFunction((n) => window.vkShared.length > n && window.vkShared, lines.length).then((h) => h.jsonValue());
    return all[all.length - 1];
  };
  const first = await shared();
  lines.push("shared first: the link");
  if (first.files.length || !/#show=2\./.test(first.url || "")) throw new Failure(`Share before a video gave ${JSON.stringify(first)}, want the show's link`);
  const [keptDownload] = await Promise.all([page.waitForEvent("download"), page.locator("#save-show").tap()]);
  const kept = path.join(work, "kept.json");
  await keptDownload.saveAs(kept);
  const own = path.join(work, "own-video");
  const made = await saveVideo(page, own);
  const checked = checkVideo(own, made, kept, renderer, work, "the page's own show");
  const second = await shared();
  const file = second.files[0];
  if (!file || file.size !== fs.statSync(own).size || !/^video\/(mp4|webm)$/.test(file.type))
    throw new Failure(`Share after the video gave the share sheet ${JSON.stringify(second)}, want the video of ${fs.statSync(own).size} bytes`);
  lines[lines.length - 1] = `own show: ${made.codec}, ${checked.frames.length} frames, ${checked.duration.toFixed(3)} s, ${fs.statSync(own).size} bytes, made in ${made.time} s; SSIM ${checked.ssims.join(" ")}; shared as the link, then as the video`;
  await phone.close();

  // The link on a phone of its own: the replay, and its video, against the renderer's replay of the link.
  const linked = await browser.newContext(PHONE);
  await linked.addInitScript(stubShare);
  const other = await linked.newPage();
  await other.goto(first.url);
  await waitFor(other, "the replay's end", (s) => s.show === "ended" && s.replay === "matched" && s.videoButton, 120);
  const replayed = path.join(work, "replay-video");
  const madeAgain = await saveVideo(other, replayed);
  const link = first.url.slice(first.url.indexOf("#") + 1);
  const again = checkVideo(replayed, madeAgain, link, renderer, work, "the replayed link");
  lines.push(`replayed link: ${madeAgain.codec}, ${again.frames.length} frames, ${again.duration.toFixed(3)} s, ${fs.statSync(replayed).size} bytes, made in ${madeAgain.time} s; SSIM ${again.ssims.join(" ")}`);

  // Cancel while the video is made: nothing is saved, and the page says so.
  let saved = false;
  other.on("download", () => { saved = true; });
  await other.locator("#save-video").tap();
  await other.locator("#cancel-video").tap();
  const cancelled = await waitFor(other, "the video cancelled", (s) => s.video !== "making", 10);
  if (cancelled.video !== "cancelled" || !/cancelled/.test(cancelled.note)) throw new Failure(`Cancel left ${JSON.stringify(cancelled)}`);
  await other.waitForTimeout(3000); // any download the worker would still have given
  if (saved) throw new Failure("a cancelled video was saved all the same");
  await linked.close();

  lines.push(await withoutVideo(browser, first.url.slice(0, first.url.indexOf("#"))));
  return "video test passed:\n  " + lines.join("\n  ");
});
