  // ---- Everything below runs in the worker, after the engine's own code. ----
  const kUsageStart = "Usage:\n";
  const kHeadLines = 12;
  const kHeadColumns = 160;
  const kThumbnailSide = 2048;
  const kRecycleHeap = 256 << 20;
  const decoder = new TextDecoder();
  const pictures = new Map(); // id -> what was decoded, kept for the controls' changes
  let started = null;

  function engine() {
    if (!started) {
      started = createBmp2greyEngine();
    }
    return started;
  }

  const stem = (name) => (name.lastIndexOf(".") > 0 ? name.slice(0, name.lastIndexOf(".")) : name);

  function cString(e, text, strings) {
    const bytes = new TextEncoder().encode(text + "\0");
    const at = e._malloc(bytes.length);
    e.HEAPU8.set(bytes, at);
    strings.push(at);
    return at;
  }

  function readText(e, path) {
    try {
      return decoder.decode(e.FS.readFile(path));
    } catch (error) {
      return "";
    }
  }

  // A file of the engine's, as the bytes the file system holds (no copy: a Blob made of them
  // copies them once, and the file is removed after the run).
  function fileBytes(FS, path) {
    const node = FS.lookupPath(path).node;
    return node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
  }

  async function readFile(file) {
    return new Uint8Array(await file.arrayBuffer());
  }

  // The picture as the browser shows it (turned as its EXIF orientation says, as the panel
  // gets it), at most kThumbnailSide pixels a side. Only the page shows it: the engine decodes
  // every picture itself.
  async function thumbnail(file) {
    try {
      const bitmap = await createImageBitmap(file);
      // Its size as shown, upright: what a crop is measured in.
      const shown = {width: bitmap.width, height: bitmap.height};
      const scale = Math.min(1, kThumbnailSide / Math.max(bitmap.width, bitmap.height));
      if (scale === 1) {
        return {bitmap, shown};
      }
      const small = await createImageBitmap(bitmap, {
        resizeWidth: Math.max(1, Math.round(bitmap.width * scale)),
        resizeHeight: Math.max(1, Math.round(bitmap.height * scale)), resizeQuality: "medium"});
      bitmap.close();
      return {bitmap: small, shown};
    } catch (error) {
      return null; // the browser cannot show it; the engine still says what it is
    }
  }

  // What the picture is, from its first bytes: a BMP (whose depth decides whether it is
  // prepared first), or anything else, which bmp2grey-prepare's own decoders read or refuse
  // with their reason. The bytes are read again from the file for each
  // run, so none are held between runs.
  async function decode(e, job) {
    let head;
    try {
      head = new Uint8Array(await job.file.slice(0, 30).arrayBuffer());
    } catch (error) {
      return {name: job.name, kind: "unreadable",
              reason: "the browser could not read it (" + (error && error.message || error) + ")"};
    }
    if (head.length >= 2 && head[0] === 0x42 && head[1] === 0x4d) {
      // Its depth where its header keeps it: at byte 24 in the OS/2 1.x header of 12 bytes,
      // at 28 in every other. Only a 24-bit BMP with a header of 40 bytes or more is the
      // converter's; any other goes through bmp2grey-prepare, which reads every kind.
      const header = head.length >= 18 ? head[14] | (head[15] << 8) | (head[16] << 16) | (head[17] << 24) : 0;
      const at = header === 12 ? 24 : 28;
      const bits = head.length >= at + 2 ? head[at] | (head[at + 1] << 8) : 0;
      return {name: job.name, kind: "bmp", file: job.file, bits: header >= 40 ? bits : 0};
    }
    // A file the build ways write (NAME_grey.c, NAME.c, NAME.h) is read back, to be seen as
    // the firmware holds it.
    const text = decoder.decode(head);
    if (text.startsWith("//Source image file:") || (text.startsWith("/* ") && /\.[ch]$/i.test(job.name))) {
      return {name: job.name, kind: "c", file: job.file};
    }
    // A PNG, JPEG, GIF or WebP, whatever its name says, is prepared: bmp2grey-prepare reads
    // them by their bytes.
    const starts = (...bytes) => bytes.every((b, i) => head.length > i && (b === null || head[i] === b));
    const known = starts(0x89, 0x50, 0x4e, 0x47) || starts(0xff, 0xd8, 0xff) ||
                  starts(0x47, 0x49, 0x46, 0x38) ||
                  starts(0x52, 0x49, 0x46, 0x46, null, null, null, null, 0x57, 0x45, 0x42, 0x50);
    if (known) {
      return {name: job.name, kind: "picture", file: job.file};
    }
    // Anything else named .bmp goes to bmp2grey as it is, as the build sends it: bmp2grey says
    // what it is.
    if (/\.bmp$/i.test(job.name)) {
      return {name: job.name, kind: "bmp", file: job.file, bits: 24};
    }
    return {name: job.name, kind: "picture", file: job.file};
  }

  // A C file read back beside the other C files the page was given (a plain NAME.c includes
  // NAME_grey.c, a compressed one takes its sizes from NAME.h), as bmp2grey-preview reads it.
  async function readBack(e, picture, job, result, strings) {
    result.readBack = true;
    const given = new Map((job.companions || []).map((c) => [c.name, c.file]));
    given.set(picture.name, picture.file);
    for (const [name, file] of given) {
      e.FS.writeFile(name, await readFile(file), {canOwn: true});
    }
    const size = e._malloc(8);
    const rgba = e._web_read_back(cString(e, picture.name, strings), size, size + 4,
                                  cString(e, "/reason.txt", strings));
    if (rgba) {
      result.status = 0;
      result.width = e.getValue(size, "i32");
      result.height = e.getValue(size + 4, "i32");
      result.preview = {at: rgba, engine: e};
    } else {
      const reason = readText(e, "/reason.txt");
      const colon = reason.indexOf(": ");
      const about = colon > 0 ? reason.slice(0, colon) : picture.name;
      // A file it needs that the page was not given: the way to give it.
      result.reason = about !== picture.name && !given.has(about) && /No such file/.test(reason)
        ? "it needs " + about + " beside it: drop or paste " + about + " with it"
        : about === picture.name ? reason.slice(colon + 2) : reason;
    }
    e._free(size);
    strings.forEach((at) => e._free(at));
    for (const name of given.keys()) {
      try {
        e.FS.unlink("/session/" + name);
      } catch (error) {
        // already gone
      }
    }
    return result;
  }

  async function run(e, picture, job) {
    const FS = e.FS;
    if (picture.kind === "unreadable") {
      return {type: "result", id: job.id, status: 1, console: "", reason: picture.reason};
    }
    try {
      FS.mkdir("/session");
    } catch (error) {
      // made by an earlier job
    }
    FS.chdir("/session");
    for (const entry of FS.readdir("/session")) {
      if (entry !== "." && entry !== "..") {
        FS.unlink("/session/" + entry);
      }
    }
    const strings = [];
    const result = {type: "result", id: job.id, status: 1, console: "", reason: "",
                    prepared: false, width: 0, height: 0};
    if (picture.kind === "c") {
      return await readBack(e, picture, job, result, strings);
    }
    const settings = job.settings;
    // The names the build gives the files: the picture's C name (or the one the user typed),
    // NAME_prepared.bmp for a prepared picture and NAME_grey.c for the converter's file.
    const named = job.unitName ? job.unitName : picture.name;
    e._web_c_name(cString(e, named, strings), job.unitName ? 0 : 1, cString(e, "/name.txt", strings));
    const name = readText(e, "/name.txt");
    let converted = picture.name;
    // A crop is preparing's: a BMP with one is prepared, as the build prepares it.
    const cropped = settings.length > 21 && settings[21] > 0;
    const prepare = picture.kind === "picture" ||
                    (picture.kind === "bmp" && (picture.bits !== 24 || job.prepareBmp || cropped));
    // The file system may keep the very bytes: no copy of a big picture.
    FS.writeFile(picture.name, await readFile(picture.file), {canOwn: true});
    if (prepare) {
      converted = name + "_prepared.bmp";
      const block = e._malloc(4 * settings.length);
      e.HEAP32.set(settings, block >> 2);
      const status = e._web_prepare(cString(e, picture.name, strings),
                                    cString(e, converted, strings), block,
                                    cString(e, "/reason.txt", strings));
      e._free(block);
      if (status !== 0) {
        result.reason = readText(e, "/reason.txt");
        strings.forEach((at) => e._free(at));
        return result;
      }
      result.prepared = true;
      // As Blobs: the page links them without ever holding their bytes.
      result.preparedBmp = new Blob([fileBytes(FS, converted)], {type: "image/bmp"});
      result.preparedName = converted;
      // The panel before the dither, for the before/after slider: the very picture the levels
      // were made from, placed, turned and laid over the background as the panel gets it, made
      // RGBA by the engine (at most kThumbnailSide pixels a side, as "The picture") and copied
      // once into a bitmap.
      const size = e._malloc(8);
      const greys = e._web_take_before(kThumbnailSide, size, size + 4);
      if (greys) {
        try {
          const width = e.getValue(size, "i32"), height = e.getValue(size + 4, "i32");
          const view = new Uint8ClampedArray(e.HEAPU8.buffer, greys, 4 * width * height);
          result.before = await createImageBitmap(new ImageData(view, width, height));
        } catch (error) {
          // no picture before the dither: the slider shows the picture itself
        } finally {
          e._free(greys);
        }
      }
      e._free(size);
    }
    const output = name + "_grey.c";
    result.status = e._web_convert(cString(e, converted, strings), cString(e, output, strings),
                                   cString(e, "/console.txt", strings),
                                   cString(e, "/reason.txt", strings));
    let console = readText(e, "/console.txt");
    const usage = console.indexOf(kUsageStart);
    if (usage >= 0) {
      console = console.slice(0, usage); // the usage block is for the command line
    }
    result.console = console;
    const reason = readText(e, "/reason.txt").replace(/\r?\n$/, "");
    const prefix = "bmp2grey: " + converted + ": ";
    result.reason = reason.startsWith(prefix) ? reason.slice(prefix.length) : reason;
    if (result.status === 0) {
      const text = fileBytes(FS, output);
      result.source = new Blob([text], {type: "text/x-csrc"});
      // The first lines, each cut short, for the card: a big picture's whole text would cost
      // the page seconds of layout; the whole file goes through Copy and Download.
      const first = decoder.decode(text.subarray(0, Math.min(text.length, 1 << 16)));
      result.head = first.split("\n").slice(0, kHeadLines)
        .map((line) => (line.length > kHeadColumns ? line.slice(0, kHeadColumns) + "…" : line))
        .join("\n") + "\n…";
      result.sourceName = output;
      result.picture = converted;
      // The red plane, where the card asks for it or the picture was dithered with red, is
      // the converted BMP's, as bmp2grey-unit --red reads it.
      const red = Boolean(job.red) || settings[14] === 1;
      const size = e._malloc(12);
      const rgba = e._web_preview(cString(e, converted, strings), red ? 1 : 0, size, size + 4, size + 8);
      if (rgba) {
        result.width = e.getValue(size, "i32");
        result.height = e.getValue(size + 4, "i32");
        // Read straight out of the engine's memory into the bitmap, then given back.
        result.preview = {at: rgba, engine: e};
      }
      e._free(size);
      const made = !rgba ? 1
        : e._web_unit(cString(e, name, strings), cString(e, converted, strings),
                      cString(e, converted, strings), job.compress ? (job.adaptive ? 2 : 1) : 0, red ? 1 : 0,
                      cString(e, "/unit.h", strings), cString(e, "/unit.c", strings),
                      cString(e, "/unit-note.txt", strings));
      if (made === 0) {
        result.header = readText(e, "/unit.h");
        // A Blob of the file's bytes, as the converter's file: a big picture's unit is a
        // hundred megabytes of text, which as a string would be copied to the page again.
        result.unit = new Blob([fileBytes(FS, "/unit.c")], {type: "text/x-csrc"});
        result.unitName = name;
        // Compressed unless compressing would not have made it smaller, which the note says.
        result.unitNote = readText(e, "/unit-note.txt");
        result.compressed = Boolean(job.compress) && result.unitNote === "";
        result.red = red;
      }
    }
    strings.forEach((at) => e._free(at));
    for (const done of [output, picture.name, converted].map((n) => "/session/" + n).concat("/unit.c")) {
      try {
        FS.unlink(done); // the page holds what it needs now
      } catch (error) {
        // never written, or already gone
      }
    }
    result.heapBytes = e.HEAPU8.length;
    result.recycle = result.heapBytes > (job.recycleHeap || kRecycleHeap);
    return result;
  }

  let queue = Promise.resolve();
  self.onmessage = (event) => {
    const job = event.data;
    if (job.type === "hold") {
      // Held for the worker's whole life: the page is given it once the worker has ended.
      navigator.locks.request(job.lock, () => {
        self.postMessage({type: "holding", lock: job.lock});
        return new Promise(() => {});
      });
      return;
    }
    queue = queue.then(async () => {
      if (job.type === "forget") {
        pictures.delete(job.id);
        return;
      }
      let e;
      try {
        e = await engine();
      } catch (error) {
        self.postMessage({type: "fatal", id: job.id,
                          message: "the converter could not start: " + (error && error.message || error)});
        return;
      }
      try {
        // A worker started after a big picture's knows no picture yet: the job brings its file.
        const fresh = job.type === "add" || !pictures.has(job.id);
        if (fresh) {
          pictures.set(job.id, await decode(e, job));
        }
        const picture = pictures.get(job.id);
        // The browser decodes "The picture" on its own threads while the engine works.
        const shown = fresh && job.type === "add" ? thumbnail(job.file) : null;
        const result = await run(e, picture, job);
        if (shown) {
          const made = await shown;
          if (made) {
            result.thumbnail = made.bitmap;
            result.shownSize = made.shown;
          }
        }
        if (result.preview) {
          // Drawn here, into the canvas the page handed over: the page's own thread never
          // touches the preview's pixels, however big.
          const {at, engine: owner} = result.preview;
          delete result.preview;
          try {
            const view = new Uint8ClampedArray(owner.HEAPU8.buffer, at, 4 * result.width * result.height);
            const canvas = job.canvas;
            canvas.width = result.width;
            canvas.height = result.height;
            canvas.getContext("2d").putImageData(new ImageData(view, result.width, result.height), 0, 0);
          } finally {
            owner._free(at);
          }
        }
        const moved = [result.thumbnail, result.before].filter((x) => x);
        self.postMessage(result, moved);
      } catch (error) {
        self.postMessage({type: "failed", id: job.id,
                          message: "the converter failed: " + (error && error.message || error)});
      }
    });
  };
}
