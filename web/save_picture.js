// The page's saved picture: the 640 x 480 picture itself as an indexed PNG, four bits a pixel, from the
// module's colour attributes and its palette. Fetched by page.js the first time a picture is saved, and
// kept by the service worker with the rest.
(function () {
  "use strict";

  const WIDTH = 640;
  const HEIGHT = 480;
  const CRC_TABLE = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    CRC_TABLE[n] = c >>> 0;
  }
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  }
  // A zlib stream of `bytes`: compressed where the browser can, else in stored blocks.
  async function zlibStream(bytes) {
    if (typeof CompressionStream === "function") {
      const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate"));
      return new Uint8Array(await new Response(stream).arrayBuffer());
    }
    const blocks = Math.max(1, Math.ceil(bytes.length / 65535));
    const out = new Uint8Array(2 + bytes.length + 5 * blocks + 4);
    out.set([0x78, 0x01]);
    let at = 2;
    for (let i = 0; i < blocks; i++) {
      const part = bytes.subarray(i * 65535, Math.min(bytes.length, (i + 1) * 65535));
      out[at] = i === blocks - 1 ? 1 : 0;
      out[at + 1] = part.length & 0xff;
      out[at + 2] = part.length >> 8;
      out[at + 3] = ~part.length & 0xff;
      out[at + 4] = (~part.length >> 8) & 0xff;
      out.set(part, at + 5);
      at += 5 + part.length;
    }
    let a = 1, b = 0;
    for (let i = 0; i < bytes.length; i++) {
      a = (a + bytes[i]) % 65521;
      b = (b + a) % 65521;
    }
    new DataView(out.buffer).setUint32(at, ((b << 16) | a) >>> 0);
    return out;
  }
  async function indexedPng(attributes, colours) {
    const rows = new Uint8Array(HEIGHT * (1 + WIDTH / 2));
    for (let y = 0, at = 0; y < HEIGHT; y++) {
      rows[at++] = 0; // no filter
      for (let x = 0; x < WIDTH; x += 2, at++) rows[at] = (attributes[y * WIDTH + x] << 4) | attributes[y * WIDTH + x + 1];
    }
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, WIDTH);
    view.setUint32(4, HEIGHT);
    header.set([4, 3, 0, 0, 0], 8); // 4 bits, indexed colour, deflate, adaptive filters, no interlace
    const signature = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);
    const parts = [signature, chunk("IHDR", header), chunk("PLTE", colours), chunk("IDAT", await zlibStream(rows)), chunk("IEND", new Uint8Array(0))];
    return new Blob(parts, { type: "image/png" });
  }

  window.vkIndexedPng = indexedPng;
})();
