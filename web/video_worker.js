// Makes a video of a kept show, away from the page: the video module (vorkandelita-video.js) plays the
// show again on its virtual clock, and each distinct picture is encoded by WebCodecs at its moment
// (variable frame rate), at a whole scale, into an MP4 (H.264) or, where the browser has no H.264
// encoder, a WebM (VP9), by the muxers from npm (mp4-muxer, webm-muxer).
//
// The page posts {json, scale}; the worker posts {progress} (0..1), then {done, bytes, type, codec,
// frames, length} or {failed}.
"use strict";

// Marks English the page says again in the viewer's language (its catalogue has it).
const n = (english) => english;
const WIDTH = 640;
const HEIGHT = 480;
const H264 = "avc1.640028"; // High profile, level 4.0: up to 2048 x 1024
const VP9 = "vp09.00.40.08";
const KEY_EVERY = 2e6; // a key frame at least every 2 s of the show, so a player can seek

// The encoder for a video of width x height: H.264 where the browser has it, else VP9.
async function chooseCodec(width, height) {
  for (const codec of [H264, VP9]) {
    const config = { codec, width, height, bitrate: 8e6, framerate: 60 };
    if (codec === H264) config.avc = { format: "avc" };
    const support = await VideoEncoder.isConfigSupported(config).catch(() => ({ supported: false }));
    if (support.supported) return config;
  }
  return null;
}

function muxerFor(config) {
  const video = { width: config.width, height: config.height };
  if (config.codec === H264) {
    importScripts("mp4-muxer.js");
    const target = new Mp4Muxer.ArrayBufferTarget();
    const muxer = new Mp4Muxer.Muxer({ target, video: { codec: "avc", ...video }, fastStart: "in-memory", firstTimestampBehavior: "strict" });
    return { muxer, target, type: "video/mp4", codec: "h264" };
  }
  importScripts("webm-muxer.js");
  const target = new WebMMuxer.ArrayBufferTarget();
  const muxer = new WebMMuxer.Muxer({ target, video: { codec: "V_VP9", ...video }, firstTimestampBehavior: "strict" });
  return { muxer, target, type: "video/webm", codec: "vp9" };
}

// The picture at `scale`, each picture pixel a block, as RGBX.
function enlarge(pixels, colours, scale, into) {
  const table = new Uint32Array(16);
  for (let i = 0; i < 16; i++) table[i] = colours[3 * i] | (colours[3 * i + 1] << 8) | (colours[3 * i + 2] << 16) | 0xff000000;
  const out = new Uint32Array(into.buffer);
  const width = WIDTH * scale;
  for (let y = 0; y < HEIGHT; y++) {
    const first = y * scale * width;
    for (let x = 0; x < WIDTH; x++) {
      const colour = table[pixels[y * WIDTH + x]];
      for (let i = 0; i < scale; i++) out[first + x * scale + i] = colour;
    }
    for (let i = 1; i < scale; i++) out.copyWithin(first + i * width, first, first + width);
  }
}

// An encoder into the muxer `out` for frames of config's size; encode(rgbx, moment, duration) returns
// once the encoder's queue is short again, and throws the encoder's error, if any.
function encoderFor(config, out) {
  let failure = null;
  const encoder = new VideoEncoder({
    output: (chunk, meta) => out.muxer.addVideoChunk(chunk, meta),
    error: (error) => { failure = failure || error; },
  });
  encoder.configure(config);
  let lastKey = -Infinity;
  let frames = 0;
  const drained = () => new Promise((resolve) => encoder.addEventListener("dequeue", resolve, { once: true }));
  return {
    async encode(buffer, moment, duration) {
      if (failure) throw failure;
      const frame = new VideoFrame(buffer, { format: "RGBX", codedWidth: config.width, codedHeight: config.height, timestamp: moment, duration });
      const keyFrame = moment - lastKey >= KEY_EVERY;
      if (keyFrame) lastKey = moment;
      encoder.encode(frame, { keyFrame });
      frame.close();
      frames += 1;
      while (encoder.encodeQueueSize > 2 && !failure) await drained();
    },
    async finish() {
      await encoder.flush();
      if (failure) throw failure;
      encoder.close();
      return frames;
    },
  };
}

async function makeVideo(json, scale) {
  const width = WIDTH * scale;
  const height = HEIGHT * scale;
  const config = await chooseCodec(width, height);
  if (!config) throw new Error(n("this browser encodes neither H.264 nor VP9 video"));
  const out = muxerFor(config);
  const encoder = encoderFor(config, out);
  let failure = null;
  // The previous picture waits for the next one, which gives its duration. The screen is black until
  // the show's first picture, as the renderer's video begins.
  const buffers = [new Uint8Array(width * height * 4), new Uint8Array(width * height * 4)];
  new Uint32Array(buffers[0].buffer).fill(0xff000000);
  let held = { buffer: buffers[0], moment: 0 };
  let lastProgress = -1;
  self.Module.vkVideo = {
    async picture(pixels, colours, moment, present, presents) {
      // A picture at the held one's moment replaces it.
      if (moment > held.moment) await encoder.encode(held.buffer, held.moment, moment - held.moment);
      const buffer = held.buffer === buffers[0] ? buffers[1] : buffers[0];
      enlarge(pixels, colours, scale, buffer);
      held = { buffer, moment };
      const progress = presents > 0 ? Math.min(1, present / presents) : 0;
      if (progress - lastProgress >= 0.01) {
        lastProgress = progress;
        postMessage({ progress });
      }
    },
    failed(why) { failure = new Error(why); },
  };
  const bytes = new TextEncoder().encode(json);
  const at = self.Module._malloc(bytes.length);
  self.Module.HEAPU8.set(bytes, at);
  const end = await runShow(at, bytes.length);
  self.Module._free(at);
  if (failure) throw failure;
  const length = Math.max(end, held.moment + 1);
  await encoder.encode(held.buffer, held.moment, length - held.moment);
  // A WebM's length is its last frame's moment, in whole milliseconds: the last picture once more, at
  // the show's end, holds it there, unless it came in the show's last millisecond.
  if (out.codec === "vp9" && Math.floor(length / 1000) > Math.floor(held.moment / 1000)) await encoder.encode(held.buffer, length, 0);
  const frames = await encoder.finish();
  out.muxer.finalize();
  return { bytes: out.target.buffer, type: out.type, codec: out.codec, frames, length };
}

// The module's exported run, which returns a promise while Asyncify has its stack unwound.
function runShow(at, length) {
  const result = self.Module.ccall("vk_video_play", "number", ["number", "number"], [at, length], { async: true });
  return Promise.resolve(result);
}

function loadModule() {
  return new Promise((resolve, reject) => {
    self.Module = { onRuntimeInitialized: resolve, onAbort: (what) => reject(new Error(String(what))) };
    importScripts("vorkandelita-video.js");
  });
}

self.onmessage = async (event) => {
  try {
    await loadModule();
    const video = await makeVideo(event.data.json, event.data.scale);
    postMessage({ done: true, ...video }, [video.bytes]);
  } catch (error) {
    postMessage({ failed: error && error.message ? error.message : String(error) });
  }
};
