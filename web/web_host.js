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
    return Asyncify.handleAsync(() => new Promise(resolve => {
      let timer = 0;
      const done = () => { clearTimeout(timer); Module["vkWake"] = Module["vkCancel"] = null; resolve(); };
      if (ms >= 0) timer = setTimeout(done, ms);
      Module["vkWake"] = done;
      Module["vkCancel"] = () => { clearTimeout(timer); Module["vkWake"] = Module["vkCancel"] = null; };
    }));
  },

  // The sleep under way never ends: its timer goes, and no wake reaches it. For a module being dropped.
  vk_js_cancel_sleep: function() {
    if (Module["vkCancel"]) Module["vkCancel"]();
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

  // A scene begins: its name, its key line for a keyboard and for a touch screen, its on-screen keys (JSON).
  vk_js_scene_begins: function(name, line, touchLine, keys) {
    Module["vkPage"].sceneBegins(UTF8ToString(name), UTF8ToString(line), UTF8ToString(touchLine), JSON.parse(UTF8ToString(keys)));
  },

  // The build's version and commit, once before the show.
  vk_js_version: function(text) { Module["vkPage"].version(UTF8ToString(text)); },

  // Every scene's key lines and keys (JSON), once before the show.
  vk_js_key_table: function(scenes) { Module["vkPage"].keyTable(JSON.parse(UTF8ToString(scenes))); },

  // The viewer's own keys that work in the page (JSON), once.
  vk_js_viewer_keys: function(keys) { Module["vkPage"].viewerKeys(JSON.parse(UTF8ToString(keys))); },

  vk_js_pause_changed: function(paused) { Module["vkPage"].pauseChanged(!!paused); },

  // Whether the focus is on one of the page's buttons, where Enter and Space press the button.
  // The KeyboardEvent.key of the key being typed, which the page sets before it calls in with it (a call
  // through ccall would be deferred while the show sleeps, and its answer with it).
  vk_js_typed_key: function(buffer, size) { stringToUTF8(Module["vkTypedKey"] || "", buffer, size); },

  vk_js_focus_on_button: function() {
    const focused = document.activeElement;
    return !!focused && focused.tagName === "BUTTON";
  },

  // The picture as the viewer saves it: 640 x 480 colour attributes, a byte each, and the 16 colours as
  // 8-bit red, green and blue.
  vk_js_save_picture: function(attributes, colours) {
    Module["vkPage"].savePicture(HEAPU8.slice(attributes, attributes + 640 * 480), HEAPU8.slice(colours, colours + 48));
  },

  // The show has ended: the module sleeps until the page drops it for another show.
  vk_js_show_ended__deps: ['$Asyncify'],
  vk_js_show_ended: function() {
    Module["vkPage"].showEnded();
    return Asyncify.handleAsync(() => new Promise(() => {}));
  },

  // The viewer's key for another show: the page keeps this show as it stands and starts the next module.
  vk_js_start_again: function() { Module["vkPage"].startAgain(); },
});
