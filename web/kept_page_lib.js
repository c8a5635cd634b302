// The page's side of kept shows (web/kept_page.cpp): the address's parts, and what the page's own script
// for kept shows (web/kept_show.js, as Module["vkKept"]) is told. Linked into vorkandelita.js with
// --js-library. Text goes both ways as UTF-8 bytes in the module's memory, with its length.
mergeInto(LibraryManager.library, {
  // The address's fragment (`which` 0) or query (1), without its mark, into `out` (at most `size` bytes);
  // returns its whole length.
  vk_js_address_part: function(which, out, size) {
    const text = (which === 0 ? location.hash : location.search).slice(1);
    const bytes = new TextEncoder().encode(text);
    if (bytes.length <= size) HEAPU8.set(bytes, out);
    return bytes.length;
  },

  // What this show is: 0 the page's own, 1 a replay, 2 the demo; and, for a bad link, why (the reason
  // as the link's reader words it, in English).
  vk_js_show_kind: function(kind, why, length) {
    const page = Module["vkKept"];
    if (page) page.kind(kind, new TextDecoder().decode(HEAPU8.subarray(why, why + length)));
  },

  // The show just played: its file, its link, for a replay whether it matched (1), did not (0) or was
  // taken over (-1), the hash of its last picture (16 digits) and its count of pictures.
  vk_js_show_kept: function(json, jsonLength, link, linkLength, matched, hash, presents) {
    const page = Module["vkKept"];
    const text = (at, n) => new TextDecoder().decode(HEAPU8.subarray(at, at + n));
    if (page) page.kept(text(json, jsonLength), text(link, linkLength), matched, text(hash, 16), presents);
  },
});
