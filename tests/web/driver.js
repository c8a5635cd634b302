// What the browser test and the page's benchmark share: a static server for the built page on
// 127.0.0.1, Debian's chromium driven by Playwright, and the canvas read back as the show's colours.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
};

// The policy the page must play under, as a strict host sends it.
const POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

// Serves the files of `root` and nothing else, under POLICY; resolves to {url, close, setRoot}.
// `caching(name)` gives a file's Cache-Control (default: none kept); setRoot serves another folder from
// then on, as a host does when a new release is put up; `requested(name)`, when given, hears the name of
// every file asked for, found or not.
function serve(root, { caching = () => "no-store", policy = POLICY, requested = () => {} } = {}) {
  let base = fs.realpathSync(root);
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    if (name.endsWith("/")) name += "index.html";
    requested(name.replace(/^\//, ""));
    const file = path.join(base, path.normalize(name));
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found\n");
      return;
    }
    const headers = {
      "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
      "Cache-Control": caching(path.basename(file)),
    };
    if (policy) headers["Content-Security-Policy"] = policy;
    response.writeHead(200, headers);
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
        setRoot: (dir) => {
          base = fs.realpathSync(dir);
        },
      });
    });
  });
}

// Flags for a machine on a closed network: nothing in the background that would try to reach out.
const CHROMIUM_FLAGS = [
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

function chromiumPath() {
  const found = childProcess.spawnSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" });
  const where = found.stdout.trim();
  if (found.status !== 0 || !where) throw new Error("chromium is not installed (cmake/install-packages --tests installs it)");
  return where;
}

// Starts chromium, headless, for pages in contexts of their own (a phone's, a laptop's); resolves to the
// browser.
async function launchBrowser(playwright) {
  return playwright.chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: typeof process.getuid === "function" && process.getuid() !== 0,
    args: CHROMIUM_FLAGS,
  });
}

// Starts chromium, headless, on a fresh profile under `workDir`; resolves to {context, page, close}.
// `options`: more of the browser's settings (a locale: the language it asks pages in).
async function openBrowser(playwright, workDir, viewport, options = {}) {
  fs.mkdirSync(workDir, { recursive: true });
  const profile = fs.mkdtempSync(path.join(workDir, "profile-"));
  const context = await playwright.chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    // The sandbox cannot start for root; Playwright then passes --no-sandbox itself.
    chromiumSandbox: typeof process.getuid === "function" && process.getuid() !== 0,
    args: CHROMIUM_FLAGS,
    viewport,
    ...options,
  });
  const page = context.pages()[0] || (await context.newPage());
  return {
    context,
    page,
    close: async () => {
      await context.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// ---- The show's colours as the canvas shows them (8-bit components from the screen's 6-bit ones).
function to8bit(v) {
  return Math.floor((v * 255 + 31) / 63);
}
function rgb(r, g, b) {
  return (to8bit(r) << 16) | (to8bit(g) << 8) | to8bit(b);
}
function defaultColour(a) {
  if (a === 6) return rgb(42, 21, 0);
  const base = a >= 8 ? 21 : 0;
  return rgb(base + 42 * ((a >> 2) & 1), base + 42 * ((a >> 1) & 1), base + 42 * (a & 1));
}
const BLACK = 0;
const RAMP = {};
for (let a = 1; a < 15; a++) RAMP[a] = rgb(a + 10, a + 10, a + 14);
RAMP[15] = rgb(40, 50, 62);
const DEFAULT = {};
for (let a = 0; a < 16; a++) DEFAULT[a] = defaultColour(a);
const COLOURS = {
  BLACK,
  RAMP,
  DEFAULT,
  GROUND_DARK: rgb(12, 11, 10), // attribute 6 once the landscape is shown
};

// The canvas's 640 x 480 picture as 0xRRGGBB numbers.
class Picture {
  constructor(bytes) {
    this.width = 640;
    this.height = 480;
    this.pixels = new Uint32Array(640 * 480);
    for (let i = 0, p = 0; i < this.pixels.length; i++, p += 4)
      this.pixels[i] = (bytes[p] << 16) | (bytes[p + 1] << 8) | bytes[p + 2];
  }
  at(x, y) {
    return this.pixels[y * 640 + x];
  }
  colours(left = 0, top = 0, right = 639, bottom = 479) {
    const found = new Set();
    for (let y = top; y <= bottom; y++) for (let x = left; x <= right; x++) found.add(this.at(x, y));
    return found;
  }
  count(colour, left, top, right, bottom) {
    let n = 0;
    for (let y = top; y <= bottom; y++) for (let x = left; x <= right; x++) if (this.at(x, y) === colour) n++;
    return n;
  }
}

// The picture itself, 640 x 480, from the canvas, which may hold it at a whole factor: one pixel of
// each block.
async function readCanvas(page) {
  const encoded = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const f = canvas.width / 640;
    const all = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let data = all;
    if (f !== 1) {
      data = new Uint8Array(640 * 480 * 4);
      for (let y = 0; y < 480; y++)
        for (let x = 0; x < 640; x++) data.set(all.subarray(4 * (y * f * canvas.width + x * f), 4 * (y * f * canvas.width + x * f) + 4), 4 * (y * 640 + x));
    }
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return new Picture(Buffer.from(encoded, "base64"));
}

async function canvasState(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("screen");
    return {
      show: canvas.dataset.show,
      frames: canvas.framesPut || 0,
      firstPicture: canvas.dataset.firstPicture === undefined ? null : Number(canvas.dataset.firstPicture),
      scale: Number(canvas.dataset.scale || 0),
      mode: canvas.dataset.mode,
      scene: canvas.dataset.scene || null,
      paused: canvas.dataset.paused !== undefined,
      keys: document.getElementById("keys").textContent,
      status: document.getElementById("status").textContent,
      label: canvas.getAttribute("aria-label"),
      width: canvas.getBoundingClientRect().width,
      height: canvas.getBoundingClientRect().height,
      message: document.getElementById("message").hidden ? null : document.getElementById("message").textContent,
      again: !document.getElementById("again").disabled,
    };
  });
}

// Reads a page's state (`read(page)`) every 200 ms until `test` holds of it, and returns it; after
// `seconds` fails with the last state read, so a failure says what the page showed instead.
async function waitForState(page, read, what, test, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const state = await read(page);
    if (test(state)) return state;
    if (Date.now() > end) throw new Failure(`did not see ${what} within ${seconds} s: ${JSON.stringify(state)}`);
    await page.waitForTimeout(200);
  }
}

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A test's own failure, said in its words alone; any other error is said with its stack.
class Failure extends Error {}

// What each of the page's tests does around its own part: takes its four arguments (SITE_DIR,
// NODE_MODULES_DIR, a folder for what it leaves, and one of its own), loads Playwright from the second,
// empties the folder (`keep` leaves what is in it), serves the site and starts Debian's chromium; then
// runs `part({site, nodeModules, dir, extra, playwright, server, browser})`, says the line it resolves to
// and exits 0, or says "NAME FAILED: why (WHERE DIR)" and exits 1; 2 for a wrong call. The browser and
// the server are closed whatever happens.
function pageTest({ name, usage, where, keep = false }, part) {
  const main = async () => {
    if (process.argv.length !== 6) {
      console.error(`usage: node ${path.basename(process.argv[1])} ${usage}`);
      return 2;
    }
    const [site, nodeModules, dir, extra] = process.argv.slice(2).map((p) => path.resolve(p));
    const playwright = require(path.join(nodeModules, "playwright-core"));
    if (!keep) fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(dir, { recursive: true });
    const server = await serve(site);
    let browser = null;
    try {
      browser = await launchBrowser(playwright);
      console.log(await part({ site, nodeModules, dir, extra, playwright, server, browser }));
      return 0;
    } catch (error) {
      console.error(`${name} FAILED: ${error instanceof Failure ? error.message : error.stack} (${where} ${dir})`);
      return 1;
    } finally {
      if (browser) await browser.close();
      await server.close();
    }
  };
  main().then((status) => process.exit(status), (error) => {
    console.error(error);
    process.exit(1);
  });
}

module.exports = { serve, openBrowser, launchBrowser, readCanvas, canvasState, COLOURS, Picture, tempDir, Failure, pageTest,
                   waitForState };

// ---- PNG files, decoded: Playwright's screenshots (8-bit RGB or RGBA) and the page's saved picture
// (indexed, 4 bits a pixel). Resolves to {width, height, bitDepth, colourType, palette, rgb(x, y)}.
function decodePng(bytes) {
  const zlib = require("zlib");
  const signature = [137, 80, 78, 71, 13, 10, 26, 10];
  if (!signature.every((b, i) => bytes[i] === b)) throw new Error("not a PNG file");
  let at = 8;
  let header = null;
  let palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR")
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), bitDepth: body[8], colourType: body[9], interlace: body[12] };
    else if (type === "PLTE") palette = body;
    else if (type === "IDAT") data.push(body);
    else if (type === "IEND") break;
    at += 12 + length;
  }
  if (!header || header.interlace !== 0) throw new Error("no header, or interlaced");
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[header.colourType];
  const bitsPerPixel = channels * header.bitDepth;
  const stride = Math.ceil((header.width * bitsPerPixel) / 8);
  const step = Math.max(1, bitsPerPixel / 8);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const rows = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const above = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= step ? out[i - step] : 0;
      const b = above[i];
      const c = i >= step ? above[i - step] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = v & 0xff;
    }
  }
  return {
    ...header,
    palette,
    index(x, y) {
      const bit = x * bitsPerPixel;
      const byte = rows[y * stride + (bit >> 3)];
      return header.bitDepth === 8 ? byte : (byte >> (8 - header.bitDepth - (bit & 7))) & ((1 << header.bitDepth) - 1);
    },
    // 0xRRGGBB
    rgb(x, y) {
      if (header.colourType === 3) {
        const i = this.index(x, y);
        return (palette[3 * i] << 16) | (palette[3 * i + 1] << 8) | palette[3 * i + 2];
      }
      const p = y * stride + x * step;
      return (rows[p] << 16) | (rows[p + 1] << 8) | rows[p + 2];
    },
  };
}

module.exports.decodePng = decodePng;
