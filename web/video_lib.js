// What the video module (web/video_show.cpp) calls in the video worker (web/video_worker.js, as
// Module["vkVideo"]). Linked into vorkandelita-video.js with --js-library.
mergeInto(LibraryManager.library, {
  // A distinct picture: its colour attributes, its palette (16 RGB triples), its moment in microseconds,
  // and how far the run has come (this present of the kept show's count). The module's stack unwinds
  // until the worker has taken it, so the encoder's queue stays short.
  vk_js_video_picture__deps: ['$Asyncify'],
  vk_js_video_picture: function(pixels, colours, moment, present, presents) {
    return Asyncify.handleAsync(async () => {
      await Module["vkVideo"].picture(HEAPU8.subarray(pixels, pixels + 640 * 480), HEAPU8.subarray(colours, colours + 48),
                                      moment, present, presents);
    });
  },

  // Why the kept show could not be played (UTF-8, `length` bytes).
  vk_js_video_failed: function(why, length) {
    Module["vkVideo"].failed(new TextDecoder().decode(HEAPU8.subarray(why, why + length)));
  },
});
