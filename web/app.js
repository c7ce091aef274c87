// The page around the engine: takes pictures, hands each to a worker that runs bmp2grey's and
// bmp2grey-prepare's own code, and shows the result: the reason first when a picture is
// refused, the panel's preview beside the picture, and the generated files to copy or save.
// Every rule of preparing and converting lives in the engine; nothing here decodes, resizes
// or writes pixels on the page's own thread.
(function () {
  "use strict";

  // ---- The engine: a worker started from the build's named function. ----

  // The smallest module that uses a SIMD instruction: where it does not validate, the engine
  // without SIMD runs instead.
  const kSimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3,
                                     2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
  const kNoWasm = "This browser cannot run WebAssembly, which the converter needs here. Open " +
                  "the page in a browser that runs WebAssembly (or allow it in this one), or use " +
                  "the command-line bmp2grey.";

  function engineKind() {
    if (typeof WebAssembly !== "object" || typeof WebAssembly.validate !== "function") {
      return null;
    }
    try {
      return WebAssembly.validate(kSimdProbe) ? "simd" : "plain";
    } catch (e) {
      return "plain";
    }
  }

  const kind = engineKind();
  let worker = null;
  const waiting = new Map(); // job id -> resolve

  function failAll(message) {
    for (const [id, resolve] of waiting) {
      resolve({type: "failed", id, message});
    }
    waiting.clear();
  }

  // A worker can end without any event: closed, or stopped by the browser for its memory. It
  // holds a lock named for it while it lives; the page asks for the same lock, which it is
  // given only when the worker has ended, busy or not.
  const kEnded = "the converter ended (the browser may have stopped it for lack of memory); " +
                 "try a smaller panel or picture, or choose it again";
  let workers = 0;

  function watch(w, lock) {
    navigator.locks.request(lock, () => {
      if (!w.stopped) {
        w.stopped = true;
        if (worker === w) {
          worker = null;
          document.body.dataset.engineReady = "false";
        }
        failAll(kEnded);
      }
    }).catch(() => {
      // no lock to be had: the worker's end goes unnoticed, as without locks
    });
  }

  // Ends a worker on purpose: its lock's release is no news then.
  function stopWorker(w) {
    w.stopped = true;
    w.terminate();
    if (worker === w) {
      document.body.dataset.engineReady = "false";
    }
  }

  // Ends the worker after a job that took its heap past the bound (the engine's memory only
  // grows), and readies a new one, once the result is on the screen: a worker's end gives back
  // its heap, hundreds of megabytes after a big picture, which holds up for tens of
  // milliseconds a frame the page commits meanwhile (the frame that shows the result). The
  // next job goes to a new worker at once, as the old one takes no more.
  function retireWorker() {
    const old = worker;
    if (!old) {
      return;
    }
    old.stopped = true; // its end is no news from here on
    worker = null;
    document.body.dataset.engineReady = "false";
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {
      stopWorker(old);
      readyWorker();
    }, 0)));
  }

  // The engine's WebAssembly, compiled once for the visit (off the page's thread) and handed to
  // every worker: a worker started after Clear or after a big picture instantiates the module,
  // with the code the browser has already optimised, instead of compiling it all again.
  let compiledEngine = null;
  function engineModule() {
    if (!compiledEngine) {
      const text = kind === "simd" ? globalThis.bmp2greyWasmSimd : globalThis.bmp2greyWasmPlain;
      if (typeof text !== "string") {
        return Promise.reject(new Error("the engine's script holds no WebAssembly"));
      }
      const binary = atob(text);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; ++i) {
        bytes[i] = binary.charCodeAt(i);
      }
      compiledEngine = WebAssembly.compile(bytes);
      compiledEngine.catch(() => {
        compiledEngine = null; // the next worker tries again
      });
    }
    return compiledEngine;
  }

  // The worker's script: the engine's code, without its WebAssembly, which comes compiled.
  let workerUrl = null;
  function workerScript() {
    if (!workerUrl) {
      const body = kind === "simd" ? bmp2greyWorkerSimd : bmp2greyWorkerPlain;
      workerUrl = URL.createObjectURL(new Blob(["(" + body.toString() + ")();"],
                                               {type: "text/javascript"}));
    }
    return workerUrl;
  }

  function startWorker() {
    const w = new Worker(workerScript());
    const lock = "bmp2grey-engine-" + Date.now() + "-" + (workers += 1);
    if (navigator.locks) {
      w.postMessage({type: "hold", lock});
    }
    engineModule().then((module) => w.postMessage({type: "engine", module}),
      (error) => w.postMessage({type: "engine", error: String(error && error.message || error)}));
    w.onmessage = (event) => {
      const message = event.data;
      if (message.type === "holding") {
        watch(w, message.lock);
        return;
      }
      if (message.type === "ready") {
        // Its engine is instantiated: a picture chosen now starts at once.
        if (worker === w) {
          document.body.dataset.engineReady = "true";
        }
        return;
      }
      if (message.type === "fatal") {
        failAll(message.message);
        return;
      }
      const done = waiting.get(message.id);
      if (done) {
        waiting.delete(message.id);
        done(message);
      }
    };
    w.onerror = (event) => {
      event.preventDefault();
      // The next job starts a new worker; this one's jobs end with the reason.
      stopWorker(w);
      if (worker === w) {
        worker = null;
      }
      failAll("the converter stopped: " + (event.message || "its worker failed"));
    };
    w.onmessageerror = () => failAll("the converter's answer could not be read");
    document.body.dataset.engine = kind === "simd" ? "worker" : "worker-plain";
    document.body.dataset.engineReady = "false";
    return w;
  }

  // The engine's script: the SIMD one comes with the page; the one without SIMD, as big, only
  // where the browser needs it.
  let engineScript = null;
  function engineLoaded() {
    if (!engineScript) {
      engineScript = kind !== "plain" || typeof bmp2greyWorkerPlain === "function"
        ? Promise.resolve()
        : new Promise((resolve, reject) => {
          const script = document.createElement("script");
          script.src = "bmp2grey-worker-plain.js";
          script.onload = () => resolve();
          script.onerror = () => {
            engineScript = null; // a later picture tries again
            reject(new Error("its engine without SIMD, bmp2grey-worker-plain.js, could not be loaded"));
          };
          document.head.append(script);
        });
    }
    return engineScript;
  }

  // A worker made ready before it is needed: when the page opens, and again as soon as the page
  // ends one on purpose (Clear, or after a big picture), so the next picture never waits for an
  // engine to start.
  function readyWorker() {
    if (!kind) {
      return;
    }
    engineLoaded().then(() => {
      if (!worker) {
        worker = startWorker();
      }
    }, () => {
      // the next job says why
    });
  }

  // ---- The big files on disk. ----

  // A big panel's files (an 8192 x 8192 panel's BMP alone is 192 MiB) are written by the
  // worker to this page's own folder of the browser's private storage, not kept in memory;
  // the page removes each file when it lets its links go, and, on a later visit, the folders
  // of pages no longer open (whose lock no page holds).
  const kStoreLock = "bmp2grey-files-";
  const hasStorage = Boolean(navigator.storage && navigator.storage.getDirectory && navigator.locks);
  const newStore = () => "page-" + Date.now() + "-" + Math.random().toString(36).slice(2);
  let store = newStore(); // the folder the jobs write to now; Clear starts a new one
  let releaseStore = () => {};

  async function storeFolders() {
    return (await navigator.storage.getDirectory()).getDirectoryHandle("bmp2grey", {create: true});
  }

  // The folder is this page's while it holds the folder's lock.
  function holdStore(name) {
    navigator.locks.request(kStoreLock + name, () => new Promise((resolve) => {
      releaseStore = resolve;
    })).catch(() => {});
  }

  function keepStore() {
    if (!hasStorage) {
      return;
    }
    holdStore(store);
    (async () => {
      const held = new Set(((await navigator.locks.query()).held || []).map((lock) => lock.name));
      const folders = await storeFolders();
      for await (const name of folders.keys()) {
        if (name !== store && !held.has(kStoreLock + name)) {
          await folders.removeEntry(name, {recursive: true}).catch(() => {});
        }
      }
    })().catch(() => {
      // no storage: the worker keeps every file in memory
    });
  }

  // The files named, of the folder named; those a worker still has open are tried again.
  function forgetStored(names, folderName, tries = 5) {
    if (!hasStorage || !names || names.length === 0) {
      return;
    }
    (async () => {
      const folder = await (await storeFolders()).getDirectoryHandle(folderName);
      const left = [];
      for (const name of names) {
        await folder.removeEntry(name).catch((error) => {
          if (error.name !== "NotFoundError") {
            left.push(name);
          }
        });
      }
      if (left.length > 0 && tries > 1) {
        setTimeout(() => forgetStored(left, folderName, tries - 1), 500);
      }
    })().catch(() => {});
  }

  // Every file of this page's: the jobs from now on write to a new folder, and the old one is
  // removed once the worker that had files of it open has let them go (it was just ended).
  function forgetAllStored() {
    if (!hasStorage) {
      return;
    }
    const old = store;
    const release = releaseStore;
    store = newStore();
    holdStore(store);
    const drop = (tries) => storeFolders()
      .then((folders) => folders.removeEntry(old, {recursive: true}))
      .then(release, (error) => {
        if (error.name === "NotFoundError" || tries <= 1) {
          release(); // gone, or left for a later visit's sweep
        } else {
          setTimeout(() => drop(tries - 1), 500);
        }
      });
    drop(10);
  }

  function send(job, transfer) {
    return new Promise(async (resolve) => {
      if (!kind) {
        resolve({type: "failed", id: job.id, message: kNoWasm});
        return;
      }
      try {
        await engineLoaded();
        if (!worker) {
          worker = startWorker();
        }
        waiting.set(job.id, resolve);
        // The heap past which the worker is ended and a new one started (the tests lower it).
        job.recycleHeap = globalThis.bmp2greyRecycleHeap || 0;
        job.store = hasStorage ? store : "";
        job.diskLimit = globalThis.bmp2greyDiskLimit || 0; // the tests make a disk that refuses
        worker.postMessage(job, transfer || []);
      } catch (e) {
        waiting.delete(job.id);
        resolve({type: "failed", id: job.id, message: "the converter could not start: " + e.message});
      }
    });
  }

  // ---- Settings, remembered between visits. ----

  const form = document.getElementById("settings");
  const kSettingsKey = "bmp2grey.settings";
  const kNumberFields = ["width", "height", "brightness", "contrast", "level0", "level1", "level2",
                         "maxMemory"];

  function loadSettings() {
    try {
      const saved = JSON.parse(localStorage.getItem(kSettingsKey) || "{}");
      for (const [name, value] of Object.entries(saved)) {
        const field = form.elements[name];
        if (!field) {
          continue;
        }
        if (field.type === "checkbox") {
          field.checked = !!value;
        } else if (field.tagName === "SELECT" && ![...field.options].some((o) => o.value === value)) {
          // a choice the select no longer offers (or offers by another value): its default stands
        } else {
          field.value = value;
        }
      }
    } catch (e) {
      // nothing saved, or storage refused: the defaults stand
    }
  }

  function saveSettings() {
    const values = {};
    for (const field of form.elements) {
      if (field.name) {
        values[field.name] = field.type === "checkbox" ? field.checked : field.value;
      }
    }
    try {
      localStorage.setItem(kSettingsKey, JSON.stringify(values));
    } catch (e) {
      // storage refused: the settings last for this visit
    }
  }

  function syncSize() {
    const preset = form.elements.preset.value;
    const custom = preset === "custom";
    form.elements.width.disabled = !custom;
    form.elements.height.disabled = !custom;
    if (preset !== "custom" && preset !== "own") {
      const [w, h] = preset.split("x");
      form.elements.width.value = w;
      form.elements.height.value = h;
    }
  }

  // The red, green and blue of a colour input's "#rrggbb", pure red where it holds no colour.
  function colourOf(text) {
    const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text || "");
    return match ? match.slice(1).map((hex) => parseInt(hex, 16)) : [255, 0, 0];
  }

  // The form's settings as one record, each field by its name: the choices' fields (fit,
  // background, rotate, dither, palette) are the selects made from the engine's own table of
  // the options' words, so each value is one the engine takes.
  function settings() {
    const f = form.elements;
    const own = f.preset.value === "own";
    const number = (name, low, high, fallback) => {
      const v = parseInt(f[name].value, 10);
      return Number.isFinite(v) ? Math.min(high, Math.max(low, v)) : fallback;
    };
    let levels = [number("level0", 0, 255, 0), number("level1", 0, 255, 128),
                  number("level2", 0, 255, 255)];
    if (!(levels[0] < levels[1] && levels[1] < levels[2])) {
      levels = [0, 128, 255];
    }
    const record = {
      width: own ? 0 : number("width", 1, 16384, 296),
      height: own ? 0 : number("height", 1, 16384, 128),
      flip: f.flip.checked, mirror: f.mirror.checked, invert: f.invert.checked,
      brightness: number("brightness", -100, 100, 0), contrast: number("contrast", -100, 100, 0),
      levels, redColour: colourOf(f.redColour.value),
      // What preparing may hold, in MiB: bmp2grey-prepare's --max-memory; empty, its default.
      maxMemory: f.maxMemory.value === "" ? 0 : number("maxMemory", 1, 1048576, 0),
    };
    for (const select of form.querySelectorAll("select[data-choice]")) {
      record[select.name] = select.value; // the option's word, as choices.txt gives it
    }
    return record;
  }

  // One card's settings: the form's, and the card's crop (x, y, width and height as --crop
  // takes them; a width of 0, none).
  function cardSettings(card) {
    return {...settings(), crop: card.crop || [0, 0, 0, 0]};
  }

  // ---- The results. ----

  const input = document.getElementById("file-input");
  const statusLine = document.getElementById("status");
  const progress = document.getElementById("progress");
  const results = document.getElementById("results");
  const template = document.getElementById("result-template");
  const kAvrArrayLimit = 32767;
  const liveUrls = new Set();
  const cards = new Map(); // job id -> {view, name, result}
  let nextId = 1;
  let queue = Promise.resolve();

  const stem = (name) => (name.lastIndexOf(".") > 0 ? name.slice(0, name.lastIndexOf(".")) : name);

  // A name the in-memory file system can hold: the base name as given, never a folder.
  function fileName(name) {
    const base = String(name || "").split(/[\\/]/).pop();
    return base === "" || base === "." || base === ".." ? "picture" : base;
  }

  // 12345678 as "12,345,678" (toLocaleString's first call costs the page a long task).
  function grouped(value) {
    return String(value).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
  }

  function announce(text) {
    statusLine.textContent = text;
    document.body.dataset.liveUrls = String(liveUrls.size);
  }

  function blobUrl(data, type) {
    const url = URL.createObjectURL(data instanceof Blob ? data : new Blob([data], {type}));
    liveUrls.add(url);
    return url;
  }

  function link(anchor, bytes, name, type) {
    if (anchor.href.startsWith("blob:")) {
      URL.revokeObjectURL(anchor.href);
      liveUrls.delete(anchor.href);
    }
    anchor.blob = bytes instanceof Blob ? bytes : new Blob([bytes], {type});
    anchor.href = blobUrl(anchor.blob, type);
    anchor.download = name;
    anchor.textContent = name;
    // Every card has the same links: each says which file it gives.
    anchor.setAttribute("aria-label", "Download " + name);
  }

  // With results on the page, the skip link past the settings is offered, and a phone's
  // narrow layout puts them before the settings.
  const skipLink = document.getElementById("skip");
  function syncResults() {
    const any = results.children.length > 0;
    skipLink.hidden = !any;
    document.body.classList.toggle("has-results", any);
  }

  // Where a card is, for a line about it: its picture's name and its place among the cards
  // (two of one name are told apart).
  function placeOf(card) {
    return card.name + " (card " + (Array.prototype.indexOf.call(results.children, card.view) + 1) + ")";
  }

  function newCard(name) {
    const view = template.content.firstElementChild.cloneNode(true);
    view.querySelector(".name").textContent = name;
    results.append(view); // in the order the pictures were chosen
    syncResults();
    if (widthWatcher) {
      widthWatcher.observe(view);
    }
    return view;
  }

  function refuse(view, name, reason) {
    const line = view.querySelector(".reason");
    line.textContent = reason;
    line.hidden = false;
    view.dataset.status = "1";
    view.dataset.done = "true";
    syncDownloadAll();
    announce(name + ": refused. " + reason);
  }

  // Each card's width, as the layout last found it: the fit reads this instead of asking the
  // layout, which would have to be worked out again at once after a big canvas was shown.
  const cardWidths = new WeakMap();
  const widthWatcher = typeof ResizeObserver === "function" ? new ResizeObserver((entries) => {
    for (const entry of entries) {
      cardWidths.set(entry.target, entry.contentRect.width);
      if (entry.target.dataset.zoomChoice === "fit" || !entry.target.dataset.zoomChoice) {
        zoomTo(entry.target, "fit");
      }
    }
  }) : null;

  const viewCards = new WeakMap(); // a card's view -> the card, for its zoom

  function zoomTo(view, factor) {
    const width = Number(view.dataset.width);
    const height = Number(view.dataset.height) || 1;
    if (!width) {
      return;
    }
    let z = factor;
    if (factor === "fit") {
      // The card's width, and at most most of the window's height: the largest whole factor
      // that fits, since nearest neighbour at whole factors loses no line; a picture taller
      // than the window even at 1x is shown a whole fraction of its size.
      const across = (cardWidths.get(view) || window.innerWidth) - 8;
      const down = Math.max(200, window.innerHeight * 0.8);
      z = Math.min(8, Math.floor(across / width), Math.floor(down / height));
      if (z < 1) {
        z = 1 / Math.max(1, Math.ceil(Math.max(width / across, height / down)));
      }
    }
    for (const shown of view.querySelectorAll("canvas:not(.original)")) {
      shown.style.width = width * z + "px";
      // Any may be a fraction of a big panel, whose rounded size is not quite its shape.
      shown.style.aspectRatio = width + " / " + height;
    }
    sizePicture(view, width * z, height * z);
    // A big panel's preview came a fraction of its size: shown larger, it is drawn whole.
    const card = viewCards.get(view);
    if (card && card.result && card.result.shownWidth < width && width * z > card.result.shownWidth) {
      drawWhole(card);
    }
    view.dataset.zoom = String(z);
    for (const button of view.querySelectorAll(".zoom button")) {
      button.setAttribute("aria-pressed", String(button.dataset.zoom === String(factor)));
    }
  }

  // "The picture" as the browser shows it, at most 2048 pixels a side: a reference beside the
  // preview, not a second full-size copy of a big picture; in its own shape, upright.
  // The card's size line: the source's bytes and what the firmware stores, with a warning
  // where an array passes what avr-gcc takes. A plain plane is ceil(width / 4) bytes a row
  // (its red plane ceil(width / 8)); a compressed unit's arrays are as long as the unit says.
  function sizeLine(view, result) {
    const rows = result.height;
    let text, arrays;
    if (result.compressed && result.arrays) {
      arrays = result.arrays;
      text = grouped(result.unit.size) + " bytes of source in " + result.unitName + ".c; the compressed " +
             (arrays.length > 1 ? "arrays are " + arrays.map(grouped).join(" and ") : "array is " + grouped(arrays[0])) +
             " bytes.";
    } else {
      arrays = [Math.ceil(result.width / 4) * rows];
      if (result.red) {
        arrays.push(Math.ceil(result.width / 8) * rows);
      }
      text = grouped(result.source.size) + " bytes of source; the array is " + grouped(arrays[0]) + " bytes" +
             (result.red ? ", its red plane " + grouped(arrays[1]) + "." : ".");
    }
    const tooBig = arrays.some((bytes) => bytes > kAvrArrayLimit);
    const size = view.querySelector(".size");
    size.textContent = text + (tooBig ? " avr-gcc refuses arrays over 32,767 bytes: use a 32-bit part, " +
                                        "Compressed, or a smaller picture, for this one." : "");
    size.classList.toggle("warning", tooBig);
  }

  // "The picture" in its own shape (as turned by its EXIF orientation), as high as the panel's
  // preview is shown, `across` x `down`, and no wider than the card.
  function sizePicture(view, across, down) {
    const card = viewCards.get(view);
    const original = view.querySelector(".original");
    const shape = card && card.shown ? card.shown : {width: original.width, height: original.height};
    if (!shape.width || !shape.height) {
      return;
    }
    const room = Math.max(across, (cardWidths.get(view) || window.innerWidth) - 8);
    const wide = Math.min(room, down * shape.width / shape.height);
    original.style.width = wide + "px";
    original.style.aspectRatio = shape.width + " / " + shape.height;
  }

  function drawPicture(card, result) {
    if (result.thumbnail) {
      const original = card.view.querySelector(".original");
      original.width = result.thumbnail.width;
      original.height = result.thumbnail.height;
      if (result.thumbnailUpright) {
        // Made by the engine from its rows, already turned: handed to the canvas whole, not
        // drawn (drawing a big picture's 2048 x 2048 on the page's thread is a long task).
        original.getContext("bitmaprenderer").transferFromImageBitmap(result.thumbnail);
      } else {
        // Drawn through a 2D context, which honours the picture's EXIF orientation as the
        // bitmap was made with it; a bitmap renderer would show the stored, unturned pixels.
        original.getContext("2d").drawImage(result.thumbnail, 0, 0);
      }
      result.thumbnail.close();
      delete result.thumbnail;
      card.shown = result.shownSize || {width: original.width, height: original.height};
    }
    drawCrop(card);
  }

  // The card's job is over: its links and Copy offered again, its console shown.
  function markFinished(view, result) {
    view.dataset.done = "true";
    delete view.dataset.busy;
    for (const anchor of view.querySelectorAll("a.button")) {
      anchor.removeAttribute("aria-disabled");
    }
    view.querySelector(".copy").disabled = false;
    view.querySelector(".console").textContent = result.console || "";
  }

  // A job that failed or was refused: its reason, and nothing of it offered.
  function showRefusal(card, result) {
    const {view, name} = card;
    if (result.type === "failed") {
      refuse(view, name, result.message);
      return;
    }
    forgetStored(result.stored, result.store);
    refuse(view, name, result.reason || "bmp2grey refused it");
    view.querySelector(".view").hidden = true;
    drawCrop(card);
  }

  // The result becomes the card's: the old files on disk go (their links are replaced), and
  // the canvas the worker drew this job's preview into takes the old one's place.
  function takeResult(card, result) {
    const view = card.view;
    view.querySelector(".reason").hidden = true;
    view.dataset.status = "0";
    view.querySelector(".copy").setAttribute("aria-label", "Copy " + result.sourceName);
    if (card.result) {
      forgetStored(card.result.stored, card.result.store);
    }
    card.result = result;
    const drawn = view.querySelector("canvas.preview-next");
    if (drawn) {
      view.querySelector(".preview").remove();
      drawn.classList.replace("preview-next", "preview");
    }
    view.dataset.width = String(result.width);
    view.dataset.height = String(result.height);
  }

  // What the slider compares the levels with: the panel before the dither where the picture
  // was prepared (the same size and place as the preview), else the picture itself. The
  // slider's picture of the old files is gone, and made again at once if the slider shows it.
  function showBefore(card, result) {
    if (card.before) {
      card.before.close();
    }
    card.before = result.before || null;
    const under = card.view.querySelector(".under");
    under.filled = false;
    under.hidden = true;
    if (Number(card.view.querySelector(".split").value) < 100) {
      fillUnder(card);
    }
  }

  // What the card tells of how it was made: prepared, and what bmp2grey-unit would say.
  function showNotes(view, result) {
    const told = [];
    if (result.prepared) {
      told.push("Prepared as bmp2grey-prepare does, with its own decoders, then converted.");
    }
    if (result.unitNote) {
      told.push(result.unitNote + "."); // as the build says it
    }
    const note = view.querySelector(".note");
    note.hidden = told.length === 0;
    note.textContent = told.join(" ");
    view.querySelector(".head").textContent = result.head;
    sizeLine(view, result);
  }

  // The name the files are given: a typed name the build would change is changed here too,
  // and the card says so.
  function showName(card, result) {
    card.view.querySelector(".unit-name").value = result.unitName;
    card.nameChanged = card.typedName && card.typedName !== result.unitName ? card.typedName : "";
    noteNames();
  }

  // The red plane box shows the plane the unit holds: a prepared picture's red is its
  // palette's (as PALETTE grey-red gives it in the build; with the grey palette there is
  // none, and the box is not the user's), a 24-bit BMP's its own, given where it is ticked.
  function showRedBox(view, result) {
    const redBox = view.querySelector(".unit-red");
    redBox.disabled = result.prepared || form.elements.palette.value === "grey-red";
    redBox.checked = Boolean(result.red);
  }

  // Every file's link: the source, the prepared BMP, the unit's pair and, for a compressed
  // unit, the decoder compiled beside it, its three files, as the build adds. The page never
  // holds their bytes: each is a Blob.
  function linkFiles(view, result) {
    link(view.querySelector(".download"), result.source, result.sourceName, "text/x-csrc");
    const bmpLink = view.querySelector(".bmp-download");
    bmpLink.hidden = !result.prepared;
    if (result.prepared) {
      link(bmpLink, result.preparedBmp, result.preparedName, "image/bmp");
    }
    link(view.querySelector(".header-download"), result.header, result.unitName + ".h", "text/x-chdr");
    link(view.querySelector(".unit-download"), result.unit, result.unitName + ".c", "text/x-csrc");
    for (const [selector, file] of [[".rows-c-download", "bmp2grey_rows.c"], [".rows-h-download", "bmp2grey_rows.h"],
      [".rows-avr-download", "bmp2grey_rows_avr.h"]]) {
      const anchor = view.querySelector(selector);
      anchor.hidden = !result.compressed;
      if (result.compressed && typeof BMP2GREY_ROWS !== "undefined") {
        link(anchor, BMP2GREY_ROWS[file], file, "text/x-csrc");
      }
    }
  }

  function show(card, result) {
    const {view, name} = card;
    markFinished(view, result);
    if (result.type === "failed" || result.status !== 0) {
      showRefusal(card, result);
      return;
    }
    takeResult(card, result);
    drawPicture(card, result);
    showBefore(card, result);
    if (result.recycle) {
      retireWorker();
    }
    showNotes(view, result);
    linkFiles(view, result);
    showName(card, result);
    showRedBox(view, result);
    view.querySelector(".view").hidden = false;
    syncDownloadAll();
    zoomTo(view, view.dataset.zoomChoice || "fit");
    view.dataset.heap = String(result.heapBytes);
    announce(name + ": converted, " + result.width + " x " + result.height + " pixels.");
    // Done once the worker's drawing has reached the screen.
    delete view.dataset.done;
    requestAnimationFrame(() => requestAnimationFrame(() => { view.dataset.done = "true"; }));
  }

  function wire(card) {
    const {view, name} = card;
    viewCards.set(view, card);
    view.querySelector(".copy").addEventListener("click", async () => {
      if (!card.result) {
        return;
      }
      try {
        const href = view.querySelector(".download").href;
        await navigator.clipboard.writeText(await (await fetch(href)).text());
        announce("Copied the source of " + name + ".");
      } catch (e) {
        announce("Copying was refused; use Download instead.");
      }
    });
    for (const button of view.querySelectorAll(".zoom button")) {
      button.addEventListener("click", () => {
        view.dataset.zoomChoice = button.dataset.zoom;
        zoomTo(view, button.dataset.zoom === "fit" ? "fit" : parseInt(button.dataset.zoom, 10));
      });
    }
    view.querySelector(".split").addEventListener("input", (event) => {
      fillUnder(card);
      view.querySelector(".preview").style.clipPath = "inset(0 " + (100 - event.target.value) + "% 0 0)";
    });
    // The engine makes the typed name a C name, as the build would, and the card shows it.
    view.querySelector(".unit-name").addEventListener("change", (event) => {
      rerun(card, event.target.value);
    });
    view.querySelector(".unit-compress").addEventListener("change", () => {
      // Plain, it cannot adapt.
      view.querySelector(".unit-adaptive").checked &&= view.querySelector(".unit-compress").checked;
      rerun(card);
    });
    view.querySelector(".unit-adaptive").addEventListener("change", () => {
      // Adapting is a way of compressing, as the build's ADAPTIVE is.
      view.querySelector(".unit-compress").checked ||= view.querySelector(".unit-adaptive").checked;
      rerun(card);
    });
    view.querySelector(".unit-red").addEventListener("change", (event) => {
      card.redChosen = event.target.checked;
      rerun(card);
    });
    if (!card.readBack) {
      wireCrop(card);
    }
  }

  // ---- Cropping: the area of the picture, as the browser shows it upright, that is fitted. ----

  const cropFields = [".crop-x", ".crop-y", ".crop-w", ".crop-h"];

  // The card's crop outlined on "The picture", and its numbers in the fields.
  function drawCrop(card) {
    const box = card.view.querySelector(".crop-box");
    const crop = card.crop;
    // Offered once there is a picture to crop, and kept while a crop is refused.
    card.view.querySelector("fieldset.crop").hidden = !card.shown && !crop;
    cropFields.forEach((selector, i) => {
      card.view.querySelector(selector).value = crop ? String(crop[i]) : "";
    });
    if (!crop || !card.shown) {
      box.hidden = true;
      return;
    }
    const {width, height} = card.shown;
    box.style.left = (100 * crop[0] / width) + "%";
    box.style.top = (100 * crop[1] / height) + "%";
    box.style.width = (100 * Math.min(crop[2], width - crop[0]) / width) + "%";
    box.style.height = (100 * Math.min(crop[3], height - crop[1]) / height) + "%";
    box.hidden = false;
  }

  // A new crop (or none) for the card, and its files made again.
  function cropTo(card, crop) {
    const same = JSON.stringify(crop || null) === JSON.stringify(card.crop || null);
    card.crop = crop;
    drawCrop(card);
    if (!same) {
      rerun(card);
    }
  }

  function wireCrop(card) {
    const {view} = card;
    // Typed: all four numbers, whole, the sides from 1; all empty is no crop. Anything else
    // waits for the rest.
    const typed = () => {
      const values = cropFields.map((selector) => view.querySelector(selector).value.trim());
      if (values.every((v) => v === "")) {
        cropTo(card, null);
        return;
      }
      const numbers = values.map((v) => (/^\d{1,9}$/.test(v) ? Number(v) : -1));
      if (numbers.every((n) => n >= 0) && numbers[2] > 0 && numbers[3] > 0) {
        cropTo(card, numbers);
      }
    };
    for (const selector of cropFields) {
      view.querySelector(selector).addEventListener("change", typed);
    }
    view.querySelector(".crop-reset").addEventListener("click", () => cropTo(card, null));
    // Dragged on the picture: from where the pointer went down to where it is, in the
    // picture's own pixels, within it.
    const original = view.querySelector(".original");
    let start = null;
    const at = (event) => {
      const rect = original.getBoundingClientRect();
      const {width, height} = card.shown;
      const clamp = (v, most) => Math.max(0, Math.min(most, v));
      return [clamp(Math.round((event.clientX - rect.left) / rect.width * width), width),
              clamp(Math.round((event.clientY - rect.top) / rect.height * height), height)];
    };
    const area = (a, b) => [Math.min(a[0], b[0]), Math.min(a[1], b[1]),
                            Math.abs(a[0] - b[0]), Math.abs(a[1] - b[1])];
    original.addEventListener("pointerdown", (event) => {
      if (!card.shown || event.button !== 0) {
        return;
      }
      event.preventDefault();
      original.setPointerCapture(event.pointerId);
      start = at(event);
    });
    original.addEventListener("pointermove", (event) => {
      if (!start) {
        return;
      }
      const [x, y, w, h] = area(start, at(event));
      if (w > 0 && h > 0) {
        const previous = card.crop;
        card.crop = [x, y, w, h];
        drawCrop(card); // shown as it is dragged; made once the pointer is up
        card.crop = previous;
      }
    });
    const done = (event) => {
      if (!start) {
        return;
      }
      const [x, y, w, h] = area(start, at(event));
      start = null;
      if (w > 0 && h > 0) {
        cropTo(card, [x, y, w, h]);
      } else {
        drawCrop(card); // a click: the crop as it was
      }
    };
    original.addEventListener("pointerup", done);
    original.addEventListener("pointercancel", () => {
      start = null;
      drawCrop(card);
    });
  }

  // The picture under the preview, for the slider: it comes only when the slider is first
  // moved (or the card is made again with the slider moved).
  function fillUnder(card) {
    const {view} = card;
    const under = view.querySelector(".under");
    const original = view.querySelector(".original");
    const source = card.before || (original.width > 0 ? original : null);
    if (under.filled || !source) {
      return;
    }
    // A fresh canvas each time: the panel before the dither is handed to it whole, not drawn
    // (drawing a big panel's bitmap would hold the page for a long task); the picture itself,
    // at most 2048 pixels a side, is drawn.
    const fresh = document.createElement("canvas");
    fresh.className = "under";
    fresh.setAttribute("aria-hidden", "true");
    fresh.width = source.width;
    fresh.height = source.height;
    fresh.style.width = view.querySelector(".preview").style.width;
    // Either may be a reduced copy of a big panel, whose rounded size is not quite the panel's
    // shape: it is stretched to the preview's.
    fresh.style.aspectRatio = view.dataset.width + " / " + view.dataset.height;
    if (source === card.before) {
      fresh.getContext("bitmaprenderer").transferFromImageBitmap(card.before);
      card.before = null; // the canvas holds it now
    } else {
      fresh.getContext("2d").drawImage(source, 0, 0);
    }
    fresh.filled = true;
    under.replaceWith(fresh);
  }

  // The preview of a big panel drawn whole, in place of the fraction of it the card came with,
  // once the card is shown larger than that.
  let wholeViews = 0;
  function drawWhole(card) {
    const {view, result} = card;
    if (result.wholeAsked) {
      return;
    }
    result.wholeAsked = true;
    const element = document.createElement("canvas");
    element.className = "preview-whole";
    element.hidden = true;
    view.querySelector(".compare").append(element);
    const canvas = element.transferControlToOffscreen();
    const epoch = clears;
    wholeViews += 1;
    const id = "whole-" + wholeViews;
    queue = queue.then(async () => {
      const answer = epoch !== clears || card.result !== result ? null
        : await send({type: "view", id, picture: result.prepared ? result.preparedBmp : card.file,
                      red: Boolean(result.red), width: result.width, height: result.height, canvas},
                     [canvas]);
      if (answer && answer.recycle) {
        retireWorker(); // as after the job that made the card
      }
      const shown = view.querySelector("canvas.preview");
      if (!answer || !answer.drawn || card.result !== result || !element.isConnected || !shown) {
        element.remove();
        return;
      }
      element.className = "preview";
      element.setAttribute("aria-label", shown.getAttribute("aria-label") || "");
      element.style.width = shown.style.width;
      element.style.clipPath = shown.style.clipPath;
      shown.replaceWith(element);
      element.hidden = false;
      // Whole, or as near it as a canvas the browser shows from a worker can be.
      result.shownWidth = answer.shownWidth;
      result.shownHeight = answer.shownHeight;
      view.dataset.whole = String(answer.shownWidth === result.width);
    });
  }

  // A fresh canvas for the worker to draw the job's preview into, above the one shown now.
  function previewCanvas(view) {
    for (const stale of view.querySelectorAll("canvas.preview-next")) {
      stale.remove();
    }
    const canvas = document.createElement("canvas");
    canvas.className = "preview-next";
    canvas.setAttribute("aria-label", view.querySelector(".preview").getAttribute("aria-label") || "");
    const current = view.querySelector("canvas.preview");
    canvas.style.width = current.style.width;
    view.querySelector(".compare").append(canvas);
    return canvas.transferControlToOffscreen();
  }

  // A card whose files are being made again offers none until they exist: a Download in
  // between would give the files of the old settings.
  function withdraw(card) {
    card.view.dataset.busy = "true";
    for (const anchor of card.view.querySelectorAll("a.button")) {
      if (anchor.href.startsWith("blob:")) {
        URL.revokeObjectURL(anchor.href);
        liveUrls.delete(anchor.href);
      }
      anchor.removeAttribute("href");
      delete anchor.blob;
      anchor.setAttribute("aria-disabled", "true");
    }
    card.view.querySelector(".copy").disabled = true;
    document.body.dataset.liveUrls = String(liveUrls.size);
  }

  // What each card's name note says: a typed name that is no C name, and names that two cards
  // share (their files would take each other's place, as the build refuses them).
  function noteNames() {
    const byName = new Map();
    for (const card of cards.values()) {
      if (card.result && card.result.unitName) {
        const list = byName.get(card.result.unitName) || [];
        list.push(card);
        byName.set(card.result.unitName, list);
      }
    }
    for (const card of cards.values()) {
      const note = card.view.querySelector(".name-note");
      const lines = [];
      if (card.nameChanged) {
        lines.push("\u201c" + card.nameChanged + "\u201d is no C name: the files are named " +
                   card.result.unitName + ".");
      }
      const sharing = card.result ? (byName.get(card.result.unitName) || []) : [];
      if (sharing.length > 1) {
        const others = sharing.filter((c) => c !== card).map(placeOf).join(", ");
        lines.push(placeOf(card) + " and " + others + " both give " + card.result.unitName + ".h and " +
                   card.result.unitName + ".c: give one of them another Name.");
      }
      note.textContent = lines.join(" ");
      note.hidden = lines.length === 0;
    }
  }

  function rerun(card, unitName) {
    const epoch = clears;
    if (unitName !== undefined) {
      card.typedName = unitName;
    }
    const generation = (card.generation || 0) + 1;
    card.generation = generation;
    withdraw(card);
    queue = queue.then(async () => {
      // Cleared since, or changed again: a newer job makes this card's files.
      if (epoch !== clears || generation !== card.generation) {
        return;
      }
      const canvas = previewCanvas(card.view);
      // Everything the job needs, the picture's name too: after a big picture the worker is a
      // new one that has never seen this card.
      card.sentPrepareBmp = form.elements.prepareBmp.checked;
      card.sentPalette = form.elements.palette.value;
      const result = await send({type: "update", id: card.id, name: card.name, file: card.file, canvas,
                                 settings: cardSettings(card), prepareBmp: form.elements.prepareBmp.checked,
                                 unitName: unitName || card.view.querySelector(".unit-name").value,
                                 compress: card.view.querySelector(".unit-compress").checked,
                                 adaptive: card.view.querySelector(".unit-adaptive").checked,
                                 red: Boolean(card.redChosen)},
                                [canvas]);
      if (epoch !== clears || generation !== card.generation) {
        forgetStored(result.stored, result.store);
        return; // its card is gone, or a newer job is on its way
      }
      show(card, result);
    });
    return queue;
  }

  // The C files given this visit (NAME_grey.c, NAME.c, NAME.h), by name: a unit read back
  // finds beside it the files it includes, given with it or before it.
  const cFiles = new Map();
  const isCFile = (name) => /\.[ch]$/i.test(name);

  // A picture read back from its C files: the panel as the firmware holds it, nothing to make.
  function showReadBack(card, result) {
    const {view, name} = card;
    view.dataset.done = "true";
    delete view.dataset.busy;
    if (result.type === "failed" || result.status !== 0) {
      refuse(view, name, result.type === "failed" ? result.message : result.reason);
      return;
    }
    view.querySelector(".reason").hidden = true;
    view.dataset.status = "0";
    const drawn = view.querySelector("canvas.preview-next");
    if (drawn) {
      view.querySelector(".preview").remove();
      drawn.classList.replace("preview-next", "preview");
    }
    view.dataset.width = String(result.width);
    view.dataset.height = String(result.height);
    const note = view.querySelector(".note");
    note.hidden = false;
    note.textContent = "Read back from " + name + ", as the firmware holds it: " + result.width +
                       " x " + result.height + " pixels.";
    view.querySelector(".view").hidden = false;
    zoomTo(view, view.dataset.zoomChoice || "fit");
    announce(name + ": read back, " + result.width + " x " + result.height + " pixels.");
    delete view.dataset.done;
    requestAnimationFrame(() => requestAnimationFrame(() => { view.dataset.done = "true"; }));
  }

  async function readBackCard(file) {
    const name = fileName(file.name);
    const view = newCard(name);
    view.classList.add("read-back");
    const card = {id: nextId++, view, name, file, readBack: true};
    cards.set(card.id, card);
    wire(card);
    view.querySelector(".preview").setAttribute("aria-label", "What the panel shows for " + name);
    announce("Reading back " + name + "…");
    const canvas = previewCanvas(view);
    const epoch = clears;
    const companions = Array.from(cFiles, ([n, f]) => ({name: n, file: f})).filter((c) => c.name !== name);
    const result = await send({type: "add", id: card.id, name, file, canvas, companions, readBack: true}, [canvas]);
    if (epoch === clears) {
      showReadBack(card, result);
    }
  }

  async function handle(file) {
    const name = fileName(file.name);
    const view = newCard(name);
    const card = {id: nextId++, view, name};
    cards.set(card.id, card);
    syncDownloadAll(); // the ZIP waits for it
    wire(card);
    view.querySelector(".original").setAttribute("aria-label", "The picture " + name);
    card.file = file;
    view.querySelector(".preview").setAttribute("aria-label", "What the panel shows for " + name);
    progress.hidden = false;
    announce("Converting " + name + "…");
    // The file itself goes to the worker, which reads it there: the page's thread never
    // holds or copies its bytes.
    const canvas = previewCanvas(view);
    card.sentPrepareBmp = form.elements.prepareBmp.checked;
    card.sentPalette = form.elements.palette.value;
    const epoch = clears;
    card.generation = 0;
    const result = await send({type: "add", id: card.id, name, file, canvas, settings: cardSettings(card),
                               prepareBmp: form.elements.prepareBmp.checked, unitName: "",
                               red: false},
                               [canvas]);
    if (epoch !== clears || card.generation !== 0) {
      forgetStored(result.stored, result.store);
      if (result.before) {
        result.before.close();
      }
      // Made again with newer settings: the picture itself is the same whatever they are,
      // and only this first job brings it.
      if (epoch === clears) {
        drawPicture(card, result);
      } else if (result.thumbnail) {
        result.thumbnail.close();
      }
      return;
    }
    progress.hidden = true;
    show(card, result);
  }

  // Clear ends every job queued before it: each carries the count of Clears it was queued under.
  let clears = 0;

  function handleAll(items) {
    const epoch = clears;
    // C files given together are read back as one picture: NAME.h and NAME_grey.c go with a
    // NAME.c given beside them, and only the NAME.c gets a card.
    const given = new Set();
    for (const item of items) {
      if (!item.folder && isCFile(item.name)) {
        cFiles.set(fileName(item.name), item);
        given.add(fileName(item.name).toLowerCase());
      }
    }
    const companion = (name) => {
      const lower = name.toLowerCase();
      const unit = lower.replace(/(_grey\.c|\.h)$/, ".c");
      return unit !== lower && given.has(unit);
    };
    for (const item of items) {
      if (!item.folder && isCFile(item.name)) {
        if (!companion(fileName(item.name))) {
          queue = queue.then(() => (epoch !== clears ? undefined : readBackCard(item)));
        }
        continue;
      }
      queue = queue.then(() => {
        if (epoch !== clears) {
          return undefined; // cleared while it waited
        }
        return item.folder ? refuseFolder(item.folder) : handle(item);
      });
    }
    return queue;
  }

  function refuseFolder(name) {
    const view = newCard(name);
    refuse(view, name, "it is a folder; drop the pictures in it, not the folder");
  }

  // The pictures the cards hold given back at once, not when the cards they were in are next
  // collected, which a page that makes little garbage of its own may put off for minutes: each
  // card of a big picture holds some 50 MiB of bitmaps and canvases, which would still be
  // there when the next big picture's engine is at its largest.
  function releasePictures() {
    for (const card of cards.values()) {
      if (card.before) {
        card.before.close();
        card.before = null;
      }
    }
    // A watched card is kept alive by its watcher, whatever else lets it go.
    for (const view of results.children) {
      if (widthWatcher) {
        widthWatcher.unobserve(view);
      }
    }
    for (const canvas of results.querySelectorAll("canvas")) {
      try {
        // A bitmap renderer's canvas lets its bitmap go; a 2D one its pixels, at no size.
        const renderer = canvas.getContext("bitmaprenderer");
        if (renderer) {
          renderer.transferFromImageBitmap(null);
        }
        canvas.width = 0;
        canvas.height = 0;
      } catch (error) {
        // a canvas the worker drew: its pixels went with the worker
      }
    }
  }

  function clearAll() {
    clears += 1;
    if (worker) {
      stopWorker(worker); // the engine's memory goes with it
      worker = null;
    }
    failAll("cleared");
    readyWorker(); // a new engine, with nothing of the old one's, for the next picture
    for (const url of liveUrls) {
      URL.revokeObjectURL(url);
    }
    liveUrls.clear();
    releasePictures();
    cards.clear();
    forgetAllStored(); // every file of this page's on disk
    cFiles.clear();
    results.replaceChildren();
    syncResults();
    queue = Promise.resolve();
    progress.hidden = true;
    syncDownloadAll();
    announce("Cleared.");
  }

  // ---- Every card's files in one ZIP. ----

  // Stored, not deflated: the files are a few, the page's thread stays free of a compressor,
  // and any unzip reads them.
  const crcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) {
        c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      }
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) {
      c = crcTable[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    }
    return (c ^ 0xffffffff) >>> 0;
  }

  // `files` as [{name, bytes}], names in UTF-8, dated 1980-01-01 so the same files give the
  // same ZIP.
  function zipOf(files) {
    const parts = [], central = [];
    let offset = 0;
    for (const file of files) {
      const name = new TextEncoder().encode(file.name);
      const data = file.bytes;
      const crc = crc32(data);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 20, true);          // version needed
      local.setUint16(6, 0x0800, true);      // names in UTF-8
      local.setUint16(12, 0x21, true);       // 1980-01-01
      local.setUint32(14, crc, true);
      local.setUint32(18, data.length, true);
      local.setUint32(22, data.length, true);
      local.setUint16(26, name.length, true);
      parts.push(local.buffer, name, data);
      const entry = new DataView(new ArrayBuffer(46));
      entry.setUint32(0, 0x02014b50, true);
      entry.setUint16(4, 20, true);
      entry.setUint16(6, 20, true);
      entry.setUint16(8, 0x0800, true);
      entry.setUint16(14, 0x21, true);
      entry.setUint32(16, crc, true);
      entry.setUint32(20, data.length, true);
      entry.setUint32(24, data.length, true);
      entry.setUint16(28, name.length, true);
      entry.setUint32(42, offset, true);
      central.push(entry.buffer, name);
      offset += 30 + name.length + data.length;
    }
    const centralSize = central.reduce((n, part) => n + part.byteLength, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, files.length, true);
    end.setUint16(10, files.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    return new Blob([...parts, ...central, end.buffer], {type: "application/zip"});
  }

  // The lines that compile the units among `names` into a firmware, for CMake and for make,
  // with the folder on the path for quoted includes only, as the build puts it there.
  function buildLines(names) {
    const units = names.filter((n) => /\.c$/.test(n) && !/_grey\.c$/.test(n));
    const text = (lines) => new TextEncoder().encode(lines.join("\n") + "\n");
    return [{name: "CMakeLists.txt", bytes: text([
      "# The pictures made on the bmp2grey page, compiled into a firmware target with its own",
      "# flags. In the firmware's CMakeLists.txt:",
      "#   add_subdirectory(bmp2grey)",
      "#   target_link_libraries(firmware PRIVATE bmp2grey_pictures)",
      "# and in its sources #include \"NAME.h\" for each picture.",
      "add_library(bmp2grey_pictures INTERFACE)",
      "target_sources(bmp2grey_pictures INTERFACE",
      ...units.map((n) => "  ${CMAKE_CURRENT_SOURCE_DIR}/" + n),
      ")",
      "set(quote_only \"$<OR:$<COMPILE_LANG_AND_ID:C,GNU,Clang,AppleClang>,$<COMPILE_LANG_AND_ID:CXX,GNU,Clang,AppleClang>>\")",
      "target_compile_options(bmp2grey_pictures INTERFACE \"$<${quote_only}:-iquote${CMAKE_CURRENT_SOURCE_DIR}>\")",
      "target_include_directories(bmp2grey_pictures INTERFACE \"$<$<NOT:${quote_only}>:${CMAKE_CURRENT_SOURCE_DIR}>\")"])},
    {name: "pictures.mk", bytes: text([
      "# The pictures made on the bmp2grey page, for make. In the firmware's Makefile:",
      "#   include bmp2grey/pictures.mk",
      "# then compile $(BMP2GREY_PICTURE_SOURCES) with the firmware's sources, with",
      "# $(BMP2GREY_PICTURE_FLAGS) in CFLAGS, and #include \"NAME.h\" for each picture.",
      "BMP2GREY_FILES ?= bmp2grey",
      "BMP2GREY_PICTURE_SOURCES = " + units.map((n) => "$(BMP2GREY_FILES)/" + n).join(" "),
      "BMP2GREY_PICTURE_FLAGS = -iquote $(BMP2GREY_FILES)"])}];
  }

  const downloadAll = document.getElementById("download-all");
  const downloadAllLink = document.getElementById("download-all-link");

  // The button is there once a card offers files, or is being made.
  function syncDownloadAll() {
    downloadAll.disabled = !Array.from(cards.values()).some((card) => !card.readBack &&
      (card.result || card.view.dataset.status !== "1"));
  }

  // Until every job queued so far (and any a control just changed queues) has ended.
  async function settled() {
    let last;
    do {
      await new Promise((resolve) => setTimeout(resolve, 0)); // a control's change queues its jobs
      last = queue;
      await last;
    } while (last !== queue);
  }

  const busyCards = () => Array.from(cards.values()).filter((card) => !card.readBack &&
    (card.view.dataset.busy === "true" || !card.view.dataset.done));

  // A name no other card's files have, from the card's own file name: logo.jpg beside another
  // logo becomes logo_jpg (logo_jpg_2, and so on, where that is taken too).
  function distinctName(card, taken) {
    const base = card.name.replace(/[^A-Za-z0-9_]/g, "_").replace(/^(?=[0-9])/, "_");
    let name = base;
    for (let n = 2; taken.has(name); ++n) {
      name = base + "_" + n;
    }
    return name;
  }

  // Every card after the first of a name is made again under a name of its own, so the ZIP
  // holds each card's files (the build would refuse two pictures of one name); what was renamed.
  function renameClashes() {
    const taken = new Set();
    const renamed = [];
    for (const card of cards.values()) {
      if (!card.result || !card.result.unitName) {
        continue;
      }
      if (taken.has(card.result.unitName)) {
        const name = distinctName(card, taken);
        renamed.push(placeOf(card) + " as " + name + " (" + card.result.unitName + " was taken)");
        taken.add(name);
        rerun(card, name);
      } else {
        taken.add(card.result.unitName);
      }
    }
    return renamed;
  }

  // Each card's files as its links give them now, each name once (the decoder's pair once,
  // where a card is compressed); the Blobs themselves, which a control changed later cannot
  // take away.
  function filesNow() {
    const files = [];
    const seen = new Set();
    for (const card of cards.values()) {
      for (const anchor of card.view.querySelectorAll("a.button[href]")) {
        if (anchor.hidden || !anchor.blob || seen.has(anchor.download)) {
          continue;
        }
        seen.add(anchor.download);
        files.push({name: anchor.download, blob: anchor.blob});
      }
    }
    return files;
  }

  // The lines of the status after the download: what was renamed, and what has no files.
  function downloadNotes(renamed) {
    const notes = [];
    if (renamed.length > 0) {
      notes.push("Two cards gave the same names: made again " + renamed.join(", ") + ".");
    }
    const without = Array.from(cards.values()).filter((card) => !card.readBack &&
      (!card.result || card.view.dataset.status === "1"));
    if (without.length > 0) {
      notes.push("Left out, with no files: " + without.map(placeOf).join(", ") + ".");
    }
    return notes;
  }

  async function downloadEverything() {
    const epoch = clears;
    const waitingFor = busyCards().length;
    if (waitingFor > 0) {
      announce("Waiting for " + waitingFor + (waitingFor === 1 ? " card" : " cards") + " being made…");
    }
    await settled();
    const renamed = renameClashes();
    await settled();
    if (epoch !== clears) {
      return; // cleared while it waited
    }
    const chosen = filesNow();
    if (chosen.length === 0) {
      announce(cards.size === 0 ? "No files yet: choose a picture first."
        : "No card has files to give. " + downloadNotes([]).join(" "));
      return;
    }
    const files = await Promise.all(chosen.map(async (file) =>
      ({name: file.name, bytes: new Uint8Array(await file.blob.arrayBuffer())})));
    if (epoch !== clears) {
      return;
    }
    const count = files.length;
    files.push(...buildLines(files.map((file) => file.name)));
    // In one folder, as the build lays a target's pictures, beside the lines that compile them.
    for (const file of files) {
      file.name = "bmp2grey/" + file.name;
    }
    if (downloadAllLink.href.startsWith("blob:")) {
      URL.revokeObjectURL(downloadAllLink.href);
      liveUrls.delete(downloadAllLink.href);
    }
    downloadAllLink.href = blobUrl(zipOf(files), "application/zip");
    downloadAllLink.click();
    announce(["Downloading " + count + " files, with the lines that build them, as bmp2grey-files.zip.",
              ...downloadNotes(renamed)].join(" "));
  }

  downloadAll.addEventListener("click", async () => {
    if (downloadAll.dataset.working) {
      return; // the first click's ZIP is on its way
    }
    downloadAll.dataset.working = "true";
    try {
      await downloadEverything();
    } finally {
      delete downloadAll.dataset.working;
    }
  });

  // The name the build gives a C file, from its first line: NAME_grey.c for the converter's
  // file (from the picture it names), NAME.c or NAME.h for a unit or header; "" for other text.
  function pastedName(text) {
    const first = text.slice(0, text.indexOf("\n") >= 0 ? text.indexOf("\n") : text.length).replace(/\r$/, "");
    const source = /^\/\/Source image file: *(.+)$/.exec(first);
    if (source) {
      // A prepared picture's BMP is NAME_prepared.bmp, and the file made of it NAME_grey.c.
      const picture = stem(fileName(source[1].trim().replace(/^"|"$/g, ""))).replace(/_prepared$/, "");
      return picture.replace(/[^A-Za-z0-9_]/g, "_") + "_grey.c";
    }
    const unit = /^\/\* ([A-Za-z_][A-Za-z0-9_]*): the (array|compressed grey plane|grey plane) of .*, generated by bmp2grey\. \*\/$/.exec(first);
    if (unit) {
      return unit[1] + (unit[2] === "grey plane" ? ".h" : ".c");
    }
    return "";
  }

  // Whether a change of the form changes the card's files.
  function settingsChange(card) {
    if (card.readBack) {
      return false; // read back as it stands: no setting changes it
    }
    if (!card.result || card.view.dataset.busy === "true") {
      return true;
    }
    return card.result.prepared || form.elements.prepareBmp.checked !== card.sentPrepareBmp ||
           form.elements.palette.value !== card.sentPalette;
  }

  // ---- Wiring. ----

  // Each slider's value in the number field beside it, and the other way round.
  function syncTyped(changed) {
    for (const typed of form.querySelectorAll("input.typed")) {
      const slider = form.elements[typed.dataset.for];
      if (changed === typed) {
        const value = parseInt(typed.value, 10);
        if (Number.isFinite(value)) {
          slider.value = String(Math.min(100, Math.max(-100, value)));
        }
      } else {
        typed.value = slider.value;
      }
    }
  }

  loadSettings();
  syncSize();
  syncTyped(null);
  skipLink.addEventListener("click", (event) => {
    event.preventDefault();
    results.focus();
    results.scrollIntoView();
  });
  form.addEventListener("input", (event) => {
    syncTyped(event.target);
    syncSize();
    saveSettings();
    clearTimeout(form.pending);
    // Only the cards whose files can change: a prepared picture, or one that "Prepare 24-bit
    // BMPs too" now sends another way, or whose red plane the palette now gives or takes away;
    // a card with no files yet, whose first job (running, or refused) read the settings
    // before this change; and a busy one, whose job did too. Their downloads go at once; the
    // jobs start once the control has settled.
    const changing = Array.from(cards.values()).filter(settingsChange);
    for (const card of changing) {
      withdraw(card);
    }
    form.pending = setTimeout(() => {
      for (const card of changing) {
        if (cards.get(card.id) === card) {
          rerun(card);
        }
      }
    }, 0);
  });
  form.addEventListener("submit", (event) => event.preventDefault());

  const chooseButton = document.getElementById("choose");
  chooseButton.addEventListener("click", () => input.click());
  input.addEventListener("change", () => {
    handleAll(Array.from(input.files)).then(() => { input.value = ""; });
  });
  document.getElementById("sample").addEventListener("click", () => {
    handleAll([new File([BMP2GREY_SAMPLE], "photo.png", {type: "image/png"})]);
  });
  document.getElementById("clear").addEventListener("click", clearAll);
  document.addEventListener("paste", (event) => {
    const files = Array.from((event.clipboardData && event.clipboardData.files) || []);
    if (files.length > 0) {
      event.preventDefault();
      handleAll(files.map((f) => (f.name ? f : new File([f], "pasted.png", {type: f.type}))));
      return;
    }
    // Pasted text that is one of the build's C files, named as the build names it.
    const text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
    const named = pastedName(text);
    if (named && !(event.target.closest && event.target.closest("input, textarea"))) {
      event.preventDefault();
      handleAll([new File([text], named, {type: "text/x-csrc"})]);
    }
  });
  const dropZone = document.getElementById("drop-zone");
  window.addEventListener("dragover", (event) => {
    event.preventDefault();
    dropZone.classList.add("over");
  });
  // Moving from the page onto one of its parts is a dragleave too; only leaving the window
  // (nothing entered) ends the highlight, so it does not flicker over the cards.
  window.addEventListener("dragleave", (event) => {
    if (!event.relatedTarget) {
      dropZone.classList.remove("over");
    }
  });
  window.addEventListener("drop", (event) => {
    event.preventDefault();
    dropZone.classList.remove("over");
    const transfer = event.dataTransfer;
    const items = [];
    const entries = Array.from(transfer.items || []);
    if (entries.length > 0) {
      for (const item of entries) {
        const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
        if (entry && entry.isDirectory) {
          items.push({folder: entry.name});
        } else {
          const file = item.getAsFile();
          if (file) {
            items.push(file);
          }
        }
      }
    } else {
      items.push(...Array.from(transfer.files || []));
    }
    handleAll(items);
  });

  document.body.dataset.engine = kind === "simd" ? "worker" : kind ? "worker-plain" : "none";
  if (!kind) {
    chooseButton.disabled = true;
    document.getElementById("sample").disabled = true;
    document.body.dataset.engine = "none";
    announce(kNoWasm);
  }
  document.body.dataset.liveUrls = "0";
  // Started now, so the first picture does not wait for the engine to compile.
  setTimeout(readyWorker, 0);
  // Every control answers from here on; the tests wait for this before they use one.
  keepStore();
  document.body.dataset.ready = "true";
})();
