// The page around the engine: takes pictures, hands each to bmp2grey's own run sequence (in a
// worker, so a big picture never freezes the page) and shows what it printed, the picture, the
// panel's preview and the generated source. Every rule of the conversion lives in the engine;
// the page only turns pictures the browser decodes into 24-bit BMPs first.
"use strict";

(function () {
  // ---- The conversion, run where the engine is (a worker, or this page as a fallback). ----

  // One picture through the engine: bmp2grey INPUT OUTPUT in a folder of its own, then the
  // preview's reader on what it wrote. Every result is a byte array, as the tool wrote it.
  function convertInEngine(engine, job) {
    const FS = engine.FS;
    const folder = "/session";
    try {
      FS.mkdir(folder);
    } catch (e) {
      // made by an earlier job
    }
    FS.chdir(folder);
    // Each job starts and ends with the folder empty, so no picture sees another's files.
    const empty = () => {
      for (const name of FS.readdir(folder)) {
        if (name !== "." && name !== "..") {
          FS.unlink(folder + "/" + name);
        }
      }
    };
    empty();
    FS.writeFile(job.inputName, new Uint8Array(job.bytes));
    const encoder = new TextEncoder();
    const strings = [];
    function cString(text) {
      const bytes = encoder.encode(text + "\0");
      const at = engine._malloc(bytes.length);
      engine.HEAPU8.set(bytes, at);
      strings.push(at);
      return at;
    }
    const status = engine._web_convert(cString(job.inputName), cString(job.outputName),
                                       cString("/console.txt"), cString("/reason.txt"));
    const result = {
      id: job.id,
      status: status,
      console: FS.readFile("/console.txt"),
      reason: FS.readFile("/reason.txt"),
      text: null,
      width: 0,
      height: 0,
      greys: null,
    };
    if (status === 0) {
      result.text = FS.readFile(folder + "/" + job.outputName);
      const size = engine._malloc(8);
      const greys = engine._web_preview(cString(folder + "/" + job.outputName), size, size + 4);
      if (greys !== 0) {
        result.width = engine.getValue(size, "i32");
        result.height = engine.getValue(size + 4, "i32");
        result.greys = engine.HEAPU8.slice(greys, greys + result.width * result.height);
        engine._free(greys);
      }
      engine._free(size);
    }
    strings.forEach((at) => engine._free(at));
    empty();
    return result;
  }

  // The worker's body: starts the engine and converts every job it is sent.
  function workerMain() {
    const ready = createBmp2greyEngine();
    self.onmessage = (event) => {
      ready.then((engine) => {
        const result = convertInEngine(engine, event.data);
        const transfer = [result.console.buffer, result.reason.buffer];
        if (result.text) {
          transfer.push(result.text.buffer);
        }
        if (result.greys) {
          transfer.push(result.greys.buffer);
        }
        self.postMessage(result, transfer);
      });
    };
  }

  // The worker is made from this page's own copy of the engine, so it needs no second file and
  // works opened from disk as well as from a server.
  function startWorker() {
    const source = "var _scriptDir;\nvar createBmp2greyEngine = " + createBmp2greyEngine.toString() +
                   ";\n" + convertInEngine.toString() + "\n(" + workerMain.toString() + ")();\n";
    const worker = new Worker(URL.createObjectURL(new Blob([source], {type: "text/javascript"})));
    const waiting = new Map();
    worker.onmessage = (event) => {
      const done = waiting.get(event.data.id);
      waiting.delete(event.data.id);
      done(event.data);
    };
    return (job) => new Promise((resolve) => {
      waiting.set(job.id, resolve);
      worker.postMessage(job, [job.bytes]);
    });
  }

  function startOnThisPage() {
    const ready = createBmp2greyEngine();
    return (job) => ready.then((engine) => convertInEngine(engine, job));
  }

  let convert;
  try {
    convert = startWorker();
    document.body.dataset.engine = "worker";
  } catch (e) {
    convert = startOnThisPage();
    document.body.dataset.engine = "page";
  }

  // ---- Pictures the browser decodes, as 24-bit BMPs. ----

  const kFormats = [
    {name: "PNG", test: (b) => b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47},
    {name: "JPEG", test: (b) => b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff},
    {name: "GIF", test: (b) => b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46 && b[3] === 0x38},
    {name: "WebP", test: (b) => b[0] === 0x52 && b[1] === 0x49 && b[2] === 0x46 && b[3] === 0x46 &&
                                b[8] === 0x57 && b[9] === 0x45 && b[10] === 0x42 && b[11] === 0x50},
  ];

  function decodedFormat(bytes) {
    const format = kFormats.find((f) => bytes.length >= 12 && f.test(bytes));
    return format ? format.name : null;
  }

  async function decodePixels(blob) {
    const bitmap = await createImageBitmap(blob, {premultiplyAlpha: "none",
                                                  colorSpaceConversion: "none"});
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    return context.getImageData(0, 0, bitmap.width, bitmap.height);
  }

  // RGBA pixels over white, as a bottom-up 24-bit BMP with a 40-byte info header.
  function encodeBmp(image) {
    const width = image.width;
    const height = image.height;
    const stride = (3 * width + 3) & ~3;
    const bytes = new Uint8Array(54 + stride * height);
    const view = new DataView(bytes.buffer);
    bytes[0] = 0x42;
    bytes[1] = 0x4d;
    view.setUint32(2, bytes.length, true);
    view.setUint32(10, 54, true);
    view.setUint32(14, 40, true);
    view.setInt32(18, width, true);
    view.setInt32(22, height, true);
    view.setUint16(26, 1, true);
    view.setUint16(28, 24, true);
    view.setUint32(34, stride * height, true);
    view.setInt32(38, 2835, true);
    view.setInt32(42, 2835, true);
    const rgba = image.data;
    for (let y = 0; y < height; ++y) {
      let at = 54 + (height - 1 - y) * stride;
      for (let x = 0; x < width; ++x) {
        const i = 4 * (y * width + x);
        const alpha = rgba[i + 3];
        const over = (value) => Math.round((value * alpha + 255 * (255 - alpha)) / 255);
        bytes[at++] = over(rgba[i + 2]);
        bytes[at++] = over(rgba[i + 1]);
        bytes[at++] = over(rgba[i]);
      }
    }
    return bytes;
  }

  // ---- The page. ----

  const input = document.getElementById("file-input");
  const dropZone = document.getElementById("drop-zone");
  const statusLine = document.getElementById("status");
  const progress = document.getElementById("progress");
  const results = document.getElementById("results");
  const template = document.getElementById("result-template");
  const utf8 = new TextDecoder();
  let nextId = 1;
  let running = 0;

  function stem(name) {
    const dot = name.lastIndexOf(".");
    return dot > 0 ? name.slice(0, dot) : name;
  }

  // A name the in-memory file system can hold: the base name as dropped, never a folder.
  function fileName(name) {
    const base = name.split(/[\\/]/).pop();
    return base === "" || base === "." || base === ".." ? "picture.bmp" : base;
  }

  // Small pictures are shown enlarged, pixel for pixel, so a panel's pixels can be seen.
  function zoomFor(width, height) {
    return Math.max(1, Math.min(8, Math.floor(384 / Math.max(width, height))));
  }

  function paint(canvas, width, height, fill) {
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    const image = context.createImageData(width, height);
    fill(image.data);
    context.putImageData(image, 0, 0);
    canvas.style.width = width * zoomFor(width, height) + "px";
  }

  async function showOriginal(canvas, blob) {
    try {
      const bitmap = await createImageBitmap(blob);
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      canvas.getContext("2d").drawImage(bitmap, 0, 0);
      canvas.style.width = bitmap.width * zoomFor(bitmap.width, bitmap.height) + "px";
      bitmap.close();
    } catch (e) {
      canvas.replaceWith(Object.assign(document.createElement("p"), {
        textContent: "The browser cannot show this file as a picture.",
      }));
    }
  }

  function downloadLink(link, bytes, name, type) {
    if (link.href.startsWith("blob:")) {
      URL.revokeObjectURL(link.href);
    }
    link.href = URL.createObjectURL(new Blob([bytes], {type: type}));
    link.download = name;
  }

  function announce(text) {
    statusLine.textContent = text;
  }

  function showResult(view, name, result) {
    view.querySelector(".console").textContent = utf8.decode(result.console);
    const reason = utf8.decode(result.reason);
    const reasonView = view.querySelector(".reason");
    reasonView.textContent = reason;
    reasonView.hidden = reason === "";
    view.dataset.status = String(result.status);
    if (result.status !== 0 || !result.text) {
      announce(name + ": refused. " + reason.trim());
      return;
    }
    if (result.greys) {
      const greys = result.greys;
      paint(view.querySelector(".preview"), result.width, result.height, (data) => {
        for (let i = 0; i < greys.length; ++i) {
          data[4 * i] = data[4 * i + 1] = data[4 * i + 2] = greys[i];
          data[4 * i + 3] = 255;
        }
      });
      view.querySelector(".preview-figure").hidden = false;
    }
    const text = result.text;
    view.querySelector(".text").value = utf8.decode(text);
    const nameInput = view.querySelector(".file-name");
    const download = view.querySelector(".download");
    nameInput.value = stem(name) + "_grey.c";
    downloadLink(download, text, nameInput.value, "text/x-csrc");
    nameInput.addEventListener("input", () => {
      download.download = nameInput.value || stem(name) + "_grey.c";
    });
    view.querySelector(".copy").addEventListener("click", async () => {
      try {
        await navigator.clipboard.writeText(utf8.decode(text));
        announce("Copied the source of " + name + ".");
      } catch (e) {
        view.querySelector(".text").select();
        announce("Copying was refused; the source is selected, press Ctrl+C to copy it.");
      }
    });
    view.querySelector(".output").hidden = false;
    announce(name + ": converted, " + result.width + " x " + result.height + " pixels.");
  }

  async function handle(file) {
    const started = performance.now();
    const name = fileName(file.name);
    const view = template.content.firstElementChild.cloneNode(true);
    view.querySelector(".name").textContent = name;
    results.prepend(view);

    let bytes = new Uint8Array(await file.arrayBuffer());
    const format = bytes[0] === 0x42 && bytes[1] === 0x4d ? null : decodedFormat(bytes);
    const original = view.querySelector(".original");
    if (format) {
      try {
        bytes = encodeBmp(await decodePixels(file));
        const note = view.querySelector(".note");
        const bmpName = stem(name) + ".bmp";
        note.textContent = name + " is a " + format + " picture: the page turned it into a " +
                           "24-bit BMP (transparency over white), and that BMP is what bmp2grey " +
                           "converted. bmp2grey on that BMP writes the same file but for the " +
                           "name in the comment line. ";
        const link = Object.assign(document.createElement("a"), {textContent: "Download " + bmpName});
        link.className = "bmp-download";
        downloadLink(link, bytes, bmpName, "image/bmp");
        note.append(link);
        note.hidden = false;
      } catch (e) {
        // Not decodable after all: bmp2grey says what it is.
      }
    }
    showOriginal(original, new Blob([bytes]));

    running += 1;
    announce("Converting " + name + "…");
    const slow = setTimeout(() => { progress.hidden = false; }, 500);
    const job = {id: nextId++, inputName: name, outputName: stem(name) + "_grey.c",
                 bytes: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)};
    const result = await convert(job);
    clearTimeout(slow);
    running -= 1;
    if (running === 0) {
      progress.hidden = true;
    }
    showResult(view, name, result);
    // From the file handed over to the result on screen, for the benchmark.
    view.dataset.milliseconds = String(Math.round(performance.now() - started));
    view.dataset.done = "true";
  }

  async function handleAll(files) {
    for (const file of Array.from(files)) {
      await handle(file);
    }
  }

  input.addEventListener("change", () => {
    handleAll(input.files).then(() => { input.value = ""; });
  });
  dropZone.addEventListener("click", () => input.click());
  dropZone.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      input.click();
    }
  });
  dropZone.addEventListener("dragover", (event) => {
    event.preventDefault();
    dropZone.classList.add("over");
  });
  dropZone.addEventListener("dragleave", () => dropZone.classList.remove("over"));
  dropZone.addEventListener("drop", (event) => {
    event.preventDefault();
    dropZone.classList.remove("over");
    handleAll(event.dataTransfer.files);
  });
  // A picture dropped beside the zone should not make the browser leave the page.
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => event.preventDefault());
  // Every control answers from here on; the tests wait for this before they use one.
  document.body.dataset.ready = "true";
})();
