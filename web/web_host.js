// The page's side of the web host (web/web_host.cpp): what the host asks of the browser and of the page's
// own script (web/page.js, as Module["vkPage"]). Linked into vorkandelita.js with --js-library; the two
// that sleep are Asyncify imports (web/web.cmake), so the module's stack unwinds while they wait.
mergeInto(LibraryManager.library, {
  // Milliseconds since local midnight by the browser's clock.
  vk_js_local_time_of_day_ms: function() {
    const now = new Date();
    return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 1000 + now.getMilliseconds();
  },

  // Sleeps for `ms` milliseconds, or without a time limit when `ms` is negative, until vk_js_wake.
  vk_js_sleep_or_key__deps: ['$Asyncify'],
  vk_js_sleep_or_key: function(ms) {
    return Asyncify.handleAsync(async () => {
      await new Promise(resolve => {
        let timer = 0;
        const done = () => { clearTimeout(timer); Module["vkWake"] = null; resolve(); };
        if (ms >= 0) timer = setTimeout(done, ms);
        Module["vkWake"] = done;
      });
    });
  },

  // Ends a sleep of vk_js_sleep_or_key; its continuation runs only after the current event handler.
  vk_js_wake: function() {
    if (Module["vkWake"]) Module["vkWake"]();
  },

  // Hands the page the picture (RGBA, 640 x 480, at `pixels`) and the rectangle that changed, both
  // corners included.
  vk_js_present: function(pixels, left, top, right, bottom) {
    let picture = Module["vkPicture"];
    if (!picture || picture.data.buffer !== HEAPU8.buffer || picture.data.byteOffset !== pixels) {
      picture = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, 640 * 480 * 4), 640, 480);
      Module["vkPicture"] = picture;
    }
    Module["vkPage"].present(picture, left, top, right, bottom);
  },

  vk_js_toggle_fullscreen: function() { Module["vkPage"].toggleFullScreen(); },

  vk_js_show_begins: function() { Module["vkPage"].showBegins(); },

  // Resolves once the page's "play again" button was pressed.
  vk_js_show_ended__deps: ['$Asyncify'],
  vk_js_show_ended: function() {
    return Asyncify.handleAsync(async () => { await Module["vkPage"].showEnded(); });
  },
});
