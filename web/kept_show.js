// Kept shows in the page: once a show has ended, "Save this show" downloads its file (the one the
// desktop program and the renderer replay) and "Copy a link" puts the show into the address's fragment
// and onto the clipboard, so the link replays that very show in any browser. A replaying page says so and
// offers "Play your own".
//
// The canvas tells the tests what was kept in its data-kept-presents and data-kept-picture attributes
// (the count of pictures and the hash of the last one) and, for a replay, data-replay: "playing",
// "matched", "different" or "taken over".
(function () {
  "use strict";

  if (!window.Module) return; // the page could not start the cartoon at all
  const canvas = document.getElementById("screen");
  // The page's language, and its switch (page.js); English where that is missing.
  const language = window.vkLanguage || { t: (english) => english, fill: (text) => text, listen() {} };
  const t = language.t;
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
    controls.appendChild(b);
    return b;
  }
  const saveButton = button("save-show", n("Save this show"));
  const linkButton = button("copy-link", n("Copy a link"));
  const ownButton = button("play-own", n("Play your own"));
  const note = document.createElement("p");
  note.id = "replay-note";
  note.hidden = true;
  notes.appendChild(note);

  let kept = null; // {json, link}

  // `text` in English, with the values of its %s; said again in the language the viewer switches to.
  let said = [""];
  function say(text, ...values) {
    said = [text, ...values];
    note.textContent = text ? language.fill(t(text), ...values) : "";
    note.hidden = !text;
  }
  language.listen(() => say(...said));

  window.Module.vkKept = {
    // 0: the page's own show, 1: a replay of the link, 2: the demo; `why` a bad link's problem.
    kind(kind, why) {
      saveButton.hidden = linkButton.hidden = true;
      ownButton.hidden = kind !== 1;
      const demoAsked = /(^\?|&)demo(=|&|$)/.test(location.search);
      if (kind === 1) {
        canvas.dataset.replay = "playing";
        say(
          demoAsked
            ? n("A replay: the show someone kept. Any key of the show takes it over. The address asks for the demo too; its show plays instead.")
            : n("A replay: the show someone kept. Any key of the show takes it over."),
        );
      } else if (kind === 0 && !why && /show=/.test(location.hash)) {
        // A link the module would not even read: far longer than any show's keys make.
        delete canvas.dataset.replay;
        say(n("This link is too long to hold a show (%s characters); here is a show of its own."), location.hash.length - 1);
      } else {
        delete canvas.dataset.replay;
        say(why);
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
      }
      saveButton.hidden = linkButton.hidden = false;
    },
  };

  saveButton.addEventListener("click", () => {
    if (!kept) return;
    const url = URL.createObjectURL(new Blob([kept.json], { type: "application/json" }));
    const a = document.createElement("a");
    a.href = url;
    a.download = "vorkandelita-show.json";
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  });

  linkButton.addEventListener("click", () => {
    if (!kept) return;
    const address = location.origin + location.pathname + location.search + "#" + kept.link;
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
