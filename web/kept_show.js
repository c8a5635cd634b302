// Kept shows in the page: once a show has ended, "Save this show" downloads its file (the one the
// desktop program and the renderer replay) and "Copy a link" puts the show into the address's fragment
// and onto the clipboard, so the link replays that very show in any browser. A replaying page says so and
// offers "Play your own". "Save as video" has the video worker (video_worker.js, loaded only then) play
// the kept show again and encode it; "Share", where the browser has a share sheet, shares that video, or
// the link where files cannot be shared, and stands in for "Copy a link".
//
// The canvas tells the tests what was kept in its data-kept-presents and data-kept-picture attributes
// (the count of pictures and the hash of the last one), for a replay data-replay: "playing",
// "matched", "different" or "taken over", and in data-video how the video stands: "making", "made",
// "cancelled", "failed" or "unsupported".
(function () {
  "use strict";

  if (!window.Module) return; // the page could not start the cartoon at all
  const canvas = document.getElementById("screen");
  // The page's language, and its switch: page.js sets them before the module, so they are there.
  const language = window.vkLanguage;
  const { t, fill, composed } = language;
  const n = (english) => english;
  const controls = document.getElementById("controls");
  const notes = document.getElementById("notes");

  function button(id, text) {
    const b = document.createElement("button");
    b.id = id;
    b.type = "button";
    b.textContent = t(text);
    language.listen(() => (b.textContent = t(text)));
    b.hidden = true;
    // A button keeps no focus, so Enter and Space typed afterwards are the show's keys, not a click.
    b.addEventListener("click", () => b.blur());
    controls.insertBefore(b, document.getElementById("language"));
    return b;
  }
  const WORDS = {
    saveVideo: n("Save as video"),
    noVideo: n("Save as video: the show\u2019s file instead"),
    noVideoWhy: n("No video here: this browser lacks WebCodecs (or the page is not on HTTPS). The show\u2019s file is saved instead."),
    making: n("Making the video\u2026"),
    cancel: n("Cancel"),
    cancelled: n("The video was cancelled."),
    made: n("The video is saved: %s, made in %s s, %s MB."),
    failed: n("No video could be made: %s."),
    noWorker: n("the video worker did not start"),
    share: n("Share"),
    shareTitle: "Vorkandelita",
    shareText: n("A show of the cartoon Vorkandelita"),
    shared: n("Shared."),
    notShared: n("Not shared: %s."),
    replay: n("A replay: the show someone kept. Any key of the show takes it over."),
    replayNotDemo: n("A replay: the show someone kept. Any key of the show takes it over. The address asks for the demo too; the link\u2019s show plays instead."),
    tooLong: n("This link is too long to hold a show (%s characters); here is a show of its own."),
    badLink: n("This link holds no show (%s); here is a show of its own."),
  };
  const videoSupported = typeof VideoEncoder === "function" && typeof VideoFrame === "function" && typeof Worker === "function";
  const saveButton = button("save-show", n("Save this show"));
  const linkButton = button("copy-link", n("Copy a link"));
  const videoButton = button("save-video", videoSupported ? WORDS.saveVideo : WORDS.noVideo);
  const shareButton = button("share", WORDS.share);
  const ownButton = button("play-own", n("Play your own"));
  const canShare = typeof navigator.share === "function";
  const note = document.createElement("p");
  note.id = "replay-note";
  note.hidden = true;
  notes.appendChild(note);

  let kept = null; // {json, link}

  // `text` in English, or a pattern of the catalogue with its values (each a message the module or the
  // worker composed in English, or the browser's own words); said again in the language the viewer
  // switches to.
  let said = [""];
  language.listen(() => say(...said));
  function say(text, ...values) {
    said = [text, ...values];
    note.textContent = values.length ? fill(t(text), ...values.map(composed)) : t(text);
    note.hidden = !text;
    if (text && window.vkPanel) window.vkPanel.noteShown(note.textContent);
  }

  window.Module.vkKept = {
    // 0: the page's own show, 1: a replay of the link, 2: the demo; `why` a bad link's problem.
    kind(kind, why) {
      saveButton.hidden = linkButton.hidden = videoButton.hidden = shareButton.hidden = true;
      ownButton.hidden = kind !== 1;
      const demoAsked = /(^\?|&)demo(=|&|$)/.test(location.search);
      if (kind === 1) {
        canvas.dataset.replay = "playing";
        say(demoAsked ? WORDS.replayNotDemo : WORDS.replay);
      } else if (kind === 0 && !why && /show=/.test(location.hash)) {
        // A link the module would not even read: far longer than any show's keys make.
        delete canvas.dataset.replay;
        say(WORDS.tooLong, String(location.hash.length - 1));
      } else {
        delete canvas.dataset.replay;
        if (why) say(WORDS.badLink, why);
        else say("");
      }
    },
    kept(json, link, matched, picture, presents) {
      kept = { json, link };
      canvas.dataset.keptPresents = String(presents);
      canvas.dataset.keptPicture = picture;
      if (canvas.dataset.replay) {
        canvas.dataset.replay = matched === 1 ? "matched" : matched === 0 ? "different" : "taken over";
        if (matched === 0) say(n("This replay did not show the pictures that were kept: the link may be from another version."));
        else if (matched === -1) say("");
      } else {
        say(""); // a bad link's note has said its piece once its own show has ended
      }
      saveButton.hidden = videoButton.hidden = false;
      linkButton.hidden = canShare;
      shareButton.hidden = !canShare;
      video = null;
    },
  };

  function download(blob, name) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }
  const saveKept = () => kept && download(new Blob([kept.json], { type: "application/json" }), "vorkandelita-show.json");
  saveButton.addEventListener("click", saveKept);

  // ---- The video: made by the worker, with a progress bar and Cancel in the notes.
  const progressBox = document.createElement("div");
  progressBox.id = "video-progress";
  progressBox.hidden = true;
  const bar = document.createElement("progress");
  bar.max = 1;
  bar.value = 0;
  bar.setAttribute("aria-label", t(WORDS.making));
  const cancelButton = document.createElement("button");
  cancelButton.type = "button";
  cancelButton.id = "cancel-video";
  cancelButton.textContent = t(WORDS.cancel);
  language.listen(() => {
    bar.setAttribute("aria-label", t(WORDS.making));
    cancelButton.textContent = t(WORDS.cancel);
  });
  progressBox.append(bar, cancelButton);
  notes.appendChild(progressBox);
  let worker = null;
  let video = null; // the last video made of the kept show: a File

  function videoState(state) {
    canvas.dataset.video = state;
    progressBox.hidden = state !== "making";
    videoButton.disabled = state === "making";
  }
  function stopWorker() {
    if (worker) worker.terminate();
    worker = null;
  }
  cancelButton.addEventListener("click", () => {
    stopWorker();
    videoState("cancelled");
    say(WORDS.cancelled);
  });
  // 2: 1280 x 960, which every phone's screen and H.264's level 4.0 hold.
  const VIDEO_SCALE = 2;
  videoButton.addEventListener("click", () => {
    if (!kept || worker) return;
    if (!videoSupported) {
      videoState("unsupported");
      say(WORDS.noVideoWhy);
      saveKept();
      return;
    }
    const began = performance.now();
    const of = kept; // a show played meanwhile has a video of its own to make
    videoState("making");
    bar.value = 0;
    // The bar, labelled, stands in the note's place, in the room the panel keeps for a note.
    say("");
    worker = new Worker("video_worker.js");
    worker.onmessage = (event) => {
      const m = event.data;
      if (m.progress !== undefined) bar.value = m.progress;
      if (!m.done && !m.failed) return;
      stopWorker();
      if (m.failed) {
        videoState("failed");
        say(WORDS.failed, m.failed);
        return;
      }
      const name = "vorkandelita-show." + (m.type === "video/mp4" ? "mp4" : "webm");
      const file = new File([m.bytes], name, { type: m.type });
      if (of === kept) video = file;
      canvas.dataset.videoCodec = m.codec;
      canvas.dataset.videoFrames = String(m.frames);
      canvas.dataset.videoLength = String(m.length);
      canvas.dataset.videoTime = ((performance.now() - began) / 1000).toFixed(1);
      videoState("made");
      say(WORDS.made, m.codec === "h264" ? "MP4, H.264" : "WebM, VP9", canvas.dataset.videoTime, (m.bytes.byteLength / 1e6).toFixed(1));
      download(file, name);
    };
    worker.onerror = (event) => {
      stopWorker();
      videoState("failed");
      say(WORDS.failed, event.message || WORDS.noWorker);
    };
    worker.postMessage({ json: kept.json, scale: VIDEO_SCALE });
  });

  // ---- Share: the video once made, where the browser can share files, else the link.
  const linkAddress = () => location.origin + location.pathname + location.search + "#" + kept.link;
  shareButton.addEventListener("click", () => {
    if (!kept) return;
    const files = video ? [video] : [];
    const data = files.length && navigator.canShare && navigator.canShare({ files })
      ? { files, title: WORDS.shareTitle, text: t(WORDS.shareText) }
      : { title: WORDS.shareTitle, text: t(WORDS.shareText), url: linkAddress() };
    navigator.share(data).then(
      () => say(WORDS.shared),
      (error) => { if (!error || error.name !== "AbortError") say(WORDS.notShared, error && error.message ? error.message : String(error)); },
    );
  });

  linkButton.addEventListener("click", () => {
    if (!kept) return;
    const address = linkAddress();
    history.replaceState(null, "", address);
    const copied = navigator.clipboard && navigator.clipboard.writeText ? navigator.clipboard.writeText(address) : Promise.reject();
    copied.then(
      () => say(n("The link to this show is copied, and in the address bar.")),
      () => say(n("The link to this show is in the address bar: copy it from there.")),
    );
  });

  // A link given to the open page (pasted into the address bar, or set by a script) plays at once: the
  // page starts anew with it, as it would have from the start.
  window.addEventListener("hashchange", () => {
    if (/show=/.test(location.hash)) location.reload();
  });

  ownButton.addEventListener("click", () => {
    // The same page without the kept show in its address.
    location.replace(location.origin + location.pathname + location.search);
  });
})();
