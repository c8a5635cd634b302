// The page around the cartoon: loads the module, puts its pictures into the canvas, keeps the canvas at
// the largest whole scale that fits, and offers full screen and, once the show has ended, another show.
//
// The canvas tells how the show stands in its data-show attribute: "loading", "playing", "ended" (the
// last picture is on the canvas) or "failed" (the page says why); its framesPut property counts the
// pictures put into it.
(function () {
  "use strict";

  const WIDTH = 640;
  const HEIGHT = 480;
  const canvas = document.getElementById("screen");
  const stage = document.getElementById("stage");
  const message = document.getElementById("message");
  const fullScreenButton = document.getElementById("fullscreen");
  const againButton = document.getElementById("again");
  const context = canvas.getContext("2d", { alpha: false });

  let picture = null;       // the module's RGBA picture, an ImageData over its memory
  let dirty = null;         // what changed since the canvas was last put: {left, top, right, bottom}, inclusive
  let frameRequested = false;
  let frames = 0;
  let endWaiting = false;   // the show has ended; say so once its last picture is on the canvas
  let startAnother = null;  // resolves the module's wait for another show

  // Says why the cartoon cannot play; the first reason is the one that counts.
  function say(text) {
    if (canvas.dataset.show === "failed") return;
    message.textContent = text;
    message.hidden = false;
    canvas.dataset.show = "failed";
  }

  // The largest whole number of device pixels per picture pixel that fits the stage, so every pixel of
  // the picture is the same size on the display.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const width = stage.clientWidth * ratio;
    const height = stage.clientHeight * ratio;
    const scale = Math.max(1, Math.floor(Math.min(width / WIDTH, height / HEIGHT)));
    canvas.style.width = (WIDTH * scale) / ratio + "px";
    canvas.style.height = (HEIGHT * scale) / ratio + "px";
    canvas.dataset.scale = String(scale);
  }

  // Puts the changed rectangle into the canvas, once per display frame however often the show presented.
  function putFrame() {
    frameRequested = false;
    if (dirty && picture) {
      const { left, top, right, bottom } = dirty;
      context.putImageData(picture, 0, 0, left, top, right - left + 1, bottom - top + 1);
      dirty = null;
      frames += 1;
      // A plain property, not an attribute: changing an attribute each frame would restyle the page.
      canvas.framesPut = frames;
      if (frames === 1) canvas.dataset.firstPicture = performance.now().toFixed(1); // since navigation began
    }
    if (endWaiting) {
      endWaiting = false;
      canvas.dataset.show = "ended";
      againButton.hidden = false;
    }
  }

  function requestFrame() {
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(putFrame);
    }
  }

  // In full screen the browser would take Escape to leave it; where it can, the page keeps Escape for
  // the show (the saucer's landing), and holding it down leaves full screen instead.
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage
        .requestFullscreen()
        .then(() => navigator.keyboard && navigator.keyboard.lock && navigator.keyboard.lock(["Escape"]))
        .catch(() => {});
    }
  }

  // What the module calls.
  const page = {
    present(image, left, top, right, bottom) {
      picture = image;
      dirty = dirty
        ? {
            left: Math.min(dirty.left, left),
            top: Math.min(dirty.top, top),
            right: Math.max(dirty.right, right),
            bottom: Math.max(dirty.bottom, bottom),
          }
        : { left, top, right, bottom };
      requestFrame();
    },
    toggleFullScreen,
    showBegins() {
      againButton.hidden = true;
      canvas.dataset.show = "playing";
    },
    showEnded() {
      return new Promise((resolve) => {
        startAnother = resolve;
        endWaiting = true;
        requestFrame();
      });
    },
  };

  // A button keeps no focus, so Enter and Space typed afterwards are the show's keys, not a click.
  function onClick(button, action) {
    button.addEventListener("click", () => {
      button.blur();
      action();
    });
  }
  onClick(fullScreenButton, toggleFullScreen);
  onClick(againButton, () => {
    if (!startAnother) return;
    const resolve = startAnother;
    startAnother = null;
    againButton.hidden = true;
    resolve();
  });

  window.addEventListener("resize", fit);
  document.addEventListener("fullscreenchange", fit);
  fit();

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    say("This browser does not run WebAssembly, which the cartoon needs. A current Firefox, Chrome, Edge or Safari plays it.");
    return;
  }
  window.addEventListener("unhandledrejection", (event) => say("The cartoon stopped: " + event.reason));
  window.Module = {
    vkPage: page,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) =>
      say(
        (canvas.dataset.show === "loading"
          ? "The cartoon could not be loaded: its program, vorkandelita.wasm, is missing, cannot be reached or does not run here. "
          : "The cartoon could not go on. ") + "(" + what + ")",
      ),
  };
  const script = document.createElement("script");
  script.src = "vorkandelita.js";
  script.onerror = () => say("The cartoon could not be loaded: vorkandelita.js is missing or cannot be reached.");
  document.body.appendChild(script);
})();
