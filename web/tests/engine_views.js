// The engine's views of a panel, in Node, on BMPs laid out here, each pixel expected worked out
// by hand: the preview a whole fraction of its size (each pixel the panel's own at the middle
// of its box, red drawn red), of a panel just prepared as of its BMP, the picture as a viewer shows it (each box's mean) and the panel
// before the dither past 2048 pixels a side.
//   node engine_views.js ENGINE_DIR
const path = require("path");
const support = require("./engine_support");

const [engineDir] = process.argv.slice(2);
const createEngine = require(path.resolve(engineDir, "bmp2grey-engine.js"));

let failures = 0;
function same(what, got, wanted) {
  if (JSON.stringify(got) !== JSON.stringify(wanted)) {
    console.error(`${what}: ${JSON.stringify(got)}, wanted ${JSON.stringify(wanted)}`);
    failures += 1;
  }
}

createEngine().then((e) => {
  const c = (text) => support.cString(e, text);
  const ints = (at, count) => Array.from(e.HEAP32.subarray(at >> 2, (at >> 2) + count));
  const greys = (at, count) => Array.from(e.HEAPU8.subarray(at, at + 4 * count));

  // The preview: W B G W B / B W B R G / G W B G W (R red, light in the grey plane).
  const [W, B, G, R] = [[255, 255, 255], [0, 0, 0], [128, 128, 128], [255, 0, 0]];
  e.FS.writeFile("/panel.bmp", support.bmp([[W, B, G, W, B], [B, W, B, R, G], [G, W, B, G, W]]));
  const [w, b, g, r] = [[255, 255, 255, 255], [0, 0, 0, 255], [128, 128, 128, 255], [255, 0, 0, 255]];
  const previews = [
    // 5 x 3 within 2 a side: every third pixel, at x 1 and 4 of row 1.
    {side: 2, red: 0, size: [5, 3, 2, 1], pixels: [w, g]},
    // Within 3: every second, at x 1, 3 and 4 (the last box holds one column) of rows 1 and 2.
    {side: 3, red: 1, size: [5, 3, 3, 2], pixels: [w, r, g, w, g, w]},
    {side: 0, red: 1, size: [5, 3, 5, 3], pixels: [w, b, g, w, b, b, w, b, r, g, g, w, b, g, w]},
  ];
  for (const p of previews) {
    const size = e._malloc(16);
    const rgba = e._web_preview(c("/panel.bmp"), p.red, p.side, size, size + 4, size + 8, size + 12);
    const got = ints(size, 4);
    same(`preview within ${p.side}: size`, got, p.size);
    const pixels = [];
    for (let i = 0; i < got[2] * got[3]; ++i) {
      pixels.push(greys(rgba + 4 * i, 1));
    }
    same(`preview within ${p.side}, red ${p.red}: pixels`, pixels, p.pixels);
    e._free(rgba);
  }

  // The preview of a panel just prepared, made from its levels, not read back from its BMP:
  // the same panel prepared undithered at its own size with grey and red is the one above,
  // pixel for pixel; and once that BMP is replaced by another (a later picture of its name),
  // the preview is the new one's, all white.
  const undithered = support.settings(e, { width: 0, height: 0, dither: "none", palette: "grey-red" });
  const previewOf = (file) => {
    const size = e._malloc(16);
    const rgba = e._web_preview(c(file), 1, 0, size, size + 4, size + 8, size + 12);
    const pixels = [];
    for (let i = 0; rgba && i < ints(size, 4)[2] * ints(size, 4)[3]; ++i) {
      pixels.push(greys(rgba + 4 * i, 1));
    }
    e._free(rgba);
    return pixels;
  };
  const convert = (input, output) => e._web_convert(c(input), c(output), c("/console.txt"), c("/reason.txt"));
  same("the panel prepared", e._web_prepare(c("/panel.bmp"), c("/panel_prepared.bmp"), undithered, c("/reason.txt")), 0);
  same("the prepared panel converted", convert("/panel_prepared.bmp", "/panel_grey.c"), 0);
  same("the prepared panel's preview", previewOf("/panel_prepared.bmp"), previews[2].pixels);
  same("prepared again", e._web_prepare(c("/panel.bmp"), c("/panel_prepared.bmp"), undithered, c("/reason.txt")), 0);
  same("converted into no folder", convert("/panel_prepared.bmp", "/no-such-folder/panel_grey.c") !== 0, true);
  e.FS.writeFile("/panel_prepared.bmp", support.bmp([[W, W, W, W, W], [W, W, W, W, W], [W, W, W, W, W]]));
  same("the white panel converted", convert("/panel_prepared.bmp", "/panel_grey.c"), 0);
  same("the white panel's preview", previewOf("/panel_prepared.bmp"), new Array(15).fill(w));

  // The picture as shown: a 3 x 2 picture in boxes of 2, each box's mean (alpha opaque).
  e.FS.writeFile("/colours.bmp", support.bmp([[[10, 20, 30], [30, 40, 50], [200, 0, 0]],
                                      [[50, 60, 70], [70, 80, 90], [100, 0, 0]]]));
  const settings = support.settings(e, { width: 0, height: 0 });
  e._web_keep_shown(2);
  let status = e._web_prepare(c("/colours.bmp"), c("/colours_prepared.bmp"), settings, c("/reason.txt"));
  same("the colours prepared", status, 0);
  const sizes = e._malloc(16);
  const shown = e._web_take_shown(sizes);
  same("the picture as shown: its size, and the picture's", ints(sizes, 4), [2, 1, 3, 2]);
  same("the picture as shown: its pixels", shown ? greys(shown, 2) : null, [40, 50, 60, 255, 150, 0, 0, 255]);
  same("the picture as shown is given once", e._web_take_shown(sizes), 0);
  // Not asked for: none.
  e._web_keep_shown(0);
  status = e._web_prepare(c("/colours.bmp"), c("/colours_prepared.bmp"), settings, c("/reason.txt"));
  same("unasked, the picture as shown", [status, e._web_take_shown(sizes)], [0, 0]);

  // The panel before the dither of a 4100 x 1 panel, black to x 2047: boxes of 3 (1367 of
  // them), the one over 2046 to 2048 a third white (85), the last of two pixels.
  const row = [];
  for (let x = 0; x < 4100; ++x) {
    row.push(x < 2048 ? B : W);
  }
  e.FS.writeFile("/wide.bmp", support.bmp([row]));
  status = e._web_prepare(c("/wide.bmp"), c("/wide_prepared.bmp"), settings, c("/reason.txt"));
  same("the wide panel prepared", status, 0);
  const before = e._web_take_before(sizes, sizes + 4);
  same("before the dither: its size", ints(sizes, 2), [1367, 1]);
  same("before the dither: boxes 681 to 683 and the last", before
    ? [681, 682, 683, 1366].map((i) => greys(before + 4 * i, 1)) : null,
  [[0, 0, 0, 255], [85, 85, 85, 255], [255, 255, 255, 255], [255, 255, 255, 255]]);

  // One pixel past 2048 a side: boxes of 2; 2048 itself, whole.
  for (const [width, wanted] of [[2049, 1025], [2048, 2048]]) {
    e.FS.writeFile("/edge.bmp", support.bmp([row.slice(0, width)]));
    status = e._web_prepare(c("/edge.bmp"), c("/edge_prepared.bmp"), settings, c("/reason.txt"));
    const edge = e._web_take_before(sizes, sizes + 4);
    same(`before the dither of a ${width} x 1 panel: its size`, [status, ints(sizes, 2)], [0, [wanted, 1]]);
    e._free(edge);
  }

  if (failures > 0) {
    process.exit(1);
  }
  console.log("the preview, the picture as shown and the panel before the dither: as worked out");
});
