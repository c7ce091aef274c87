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

  // The decoded pixels exactly as stored. A 2D canvas keeps its pixels premultiplied by alpha,
  // which loses the colour of translucent pixels; a WebGL texture takes them as they are.
  function exactPixels(bitmap) {
    try {
      const canvas = new OffscreenCanvas(1, 1);
      const gl = canvas.getContext("webgl2");
      if (!gl || bitmap.width > gl.getParameter(gl.MAX_TEXTURE_SIZE) ||
          bitmap.height > gl.getParameter(gl.MAX_TEXTURE_SIZE)) {
        return null;
      }
      const texture = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
      gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
      gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
      const framebuffer = gl.createFramebuffer();
      gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
      if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) !== gl.FRAMEBUFFER_COMPLETE) {
        return null;
      }
      const pixels = new Uint8Array(bitmap.width * bitmap.height * 4);
      gl.readPixels(0, 0, bitmap.width, bitmap.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      gl.deleteFramebuffer(framebuffer);
      gl.deleteTexture(texture);
      return gl.getError() === gl.NO_ERROR ? pixels : null;
    } catch (error) {
      return null;
    }
  }

  // What the browser can decode becomes RGBA as stored: no colour conversion, no EXIF turn
  // (the engine turns it, as bmp2grey-prepare does).
  async function readFile(file) {
    return new Uint8Array(await file.arrayBuffer());
  }

  // The picture as the browser shows it, at most kThumbnailSide pixels a side.
  async function thumbnail(file, width, height) {
    try {
      const scale = Math.min(1, kThumbnailSide / Math.max(width, height));
      if (!(width > 0 && height > 0) || scale === 1) {
        return await createImageBitmap(file);
      }
      return await createImageBitmap(file, {resizeWidth: Math.max(1, Math.round(width * scale)),
                                            resizeHeight: Math.max(1, Math.round(height * scale)),
                                            resizeQuality: "medium"});
    } catch (error) {
      return null; // the browser cannot show it; the converter still says what it is
    }
  }

  async function decode(e, job) {
    let bytes;
    try {
      bytes = await readFile(job.file);
    } catch (error) {
      return {name: job.name, kind: "unreadable",
              reason: "the browser could not read it (" + (error && error.message || error) + ")"};
    }
    if (bytes.length >= 2 && bytes[0] === 0x42 && bytes[1] === 0x4d) {
      // The bytes are read again from the file for each run, so none are held between runs.
      const bits = bytes.length >= 30 ? bytes[28] | (bytes[29] << 8) : 0;
      const header = bytes.length >= 26 ? new DataView(bytes.buffer, 18, 8) : null;
      return {name: job.name, kind: "bmp", file: job.file, bits,
              width: header ? Math.abs(header.getInt32(0, true)) : 0,
              height: header ? Math.abs(header.getInt32(4, true)) : 0};
    }
    try {
      const bitmap = await createImageBitmap(new Blob([bytes]), {
        imageOrientation: "none", premultiplyAlpha: "none", colorSpaceConversion: "none"});
      const width = bitmap.width, height = bitmap.height;
      let rgba = exactPixels(bitmap);
      if (!rgba) {
        const canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext("2d", {willReadFrequently: true});
        context.drawImage(bitmap, 0, 0);
        rgba = context.getImageData(0, 0, width, height).data;
      }
      bitmap.close();
      let alpha = false;
      for (let i = 3; i < rgba.length; i += 4) {
        if (rgba[i] !== 255) {
          alpha = true;
          break;
        }
      }
      const jpeg = bytes[0] === 0xff && bytes[1] === 0xd8;
      let exif = 1;
      if (jpeg) {
        const at = e._malloc(bytes.length);
        e.HEAPU8.set(bytes, at);
        exif = e._web_jpeg_orientation(at, bytes.length);
        e._free(at);
        if (await browserTurns()) {
          exif = 1; // the browser's pixels are upright already
        }
      }
      return {name: job.name, kind: "rgba", rgba, width, height, alpha, exif, jpeg};
    } catch (error) {
      return {name: job.name, kind: "raw", file: job.file}; // bmp2grey says what it is
    }
  }

  // Whether this browser turns a JPEG as its EXIF orientation says while decoding it (Chromium
  // does, whatever imageOrientation asks): a 2 x 1 JPEG tagged "turned a quarter" is decoded
  // once to see. Then the engine must not turn it again.
  const kTurnedProbe = "/9j/4QAiRXhpZgAATU0AKgAAAAgAAQESAAMAAAABAAYAAAAAAAD/4AAQSkZJRgABAQAAAQABAAD/2wBD" +
    "ABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19iZ2hnPk1xeXBkeFxlZ2P/wAAL" +
    "CAABAAIBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAAB//EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AQH//2Q==";
  let browserTurnsJpegs = null;
  async function browserTurns() {
    if (browserTurnsJpegs === null) {
      try {
        const bytes = Uint8Array.from(atob(kTurnedProbe), (c) => c.charCodeAt(0));
        const probe = await createImageBitmap(new Blob([bytes]), {imageOrientation: "none"});
        browserTurnsJpegs = probe.width === 1 && probe.height === 2;
        probe.close();
      } catch (error) {
        browserTurnsJpegs = false;
      }
    }
    return browserTurnsJpegs;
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
                    prepared: false, jpeg: !!picture.jpeg, width: 0, height: 0};
    const settings = job.settings;
    // The names the build gives the files: the picture's C name (or the one the user typed),
    // NAME_prepared.bmp for a prepared picture and NAME_grey.c for the converter's file.
    const named = job.unitName ? job.unitName : picture.name;
    e._web_c_name(cString(e, named, strings), job.unitName ? 0 : 1, cString(e, "/name.txt", strings));
    const name = readText(e, "/name.txt");
    let converted = picture.name;
    const prepare = picture.kind === "rgba" ||
                    (picture.kind === "bmp" && (picture.bits !== 24 || job.prepareBmp));
    if (picture.kind !== "rgba") {
      // The file system may keep the very bytes: no copy of a big picture.
      FS.writeFile(picture.name, await readFile(picture.file), {canOwn: true});
    }
    if (prepare) {
      converted = name + "_prepared.bmp";
      const block = e._malloc(4 * settings.length);
      e.HEAP32.set(settings, block >> 2);
      let status;
      if (picture.kind === "rgba") {
        const at = e._malloc(picture.rgba.length);
        e.HEAPU8.set(picture.rgba, at);
        status = e._web_prepare_rgba(at, picture.width, picture.height, picture.alpha ? 1 : 0,
                                     picture.exif, cString(e, converted, strings), block,
                                     cString(e, "/reason.txt", strings));
        e._free(at);
      } else {
        status = e._web_prepare_bmp(cString(e, picture.name, strings),
                                    cString(e, converted, strings), block,
                                    cString(e, "/reason.txt", strings));
      }
      e._free(block);
      if (status !== 0) {
        result.reason = readText(e, "/reason.txt");
        strings.forEach((at) => e._free(at));
        return result;
      }
      result.prepared = true;
      const bmp = FS.readFile(converted);
      // The panel before the dither, for the before/after slider: the very picture the levels
      // were made from, placed, turned and laid over the background as the panel gets it.
      try {
        const greys = FS.readFile("/before.grey");
        FS.unlink("/before.grey");
        const width = bmp[18] | bmp[19] << 8 | bmp[20] << 16, height = bmp[22] | bmp[23] << 8 | bmp[24] << 16;
        if (greys.length === width * height) {
          const rgba = new Uint8ClampedArray(4 * greys.length);
          for (let i = 0; i < greys.length; ++i) {
            rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = greys[i];
            rgba[4 * i + 3] = 255;
          }
          result.before = await createImageBitmap(new ImageData(rgba, width, height));
        }
      } catch (error) {
        // no picture before the dither: the slider shows the picture itself
      }
      // As Blobs: the page links them without ever holding their bytes.
      result.preparedBmp = new Blob([bmp], {type: "image/bmp"});
      result.preparedName = converted;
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
      const text = FS.readFile(output);
      result.source = new Blob([text], {type: "text/x-csrc"});
      // The first lines, each cut short, for the card: a big picture's whole text would cost
      // the page seconds of layout; the whole file goes through Copy and Download.
      const first = decoder.decode(text.subarray(0, Math.min(text.length, 1 << 16)));
      result.head = first.split("\n").slice(0, kHeadLines)
        .map((line) => (line.length > kHeadColumns ? line.slice(0, kHeadColumns) + "…" : line))
        .join("\n") + "\n…";
      result.sourceName = output;
      result.picture = converted;
      const size = e._malloc(12);
      const rgba = e._web_preview(cString(e, output, strings), size, size + 4, size + 8);
      const rowBytes = e.getValue(size + 8, "i32");
      if (rgba) {
        result.width = e.getValue(size, "i32");
        result.height = e.getValue(size + 4, "i32");
        // Read straight out of the engine's memory into the bitmap, then given back.
        result.preview = {at: rgba, engine: e};
      }
      e._free(size);
      const made = !rgba ? 1
        : job.compress ? e._web_unit_compressed(cString(e, name, strings), cString(e, converted, strings),
                                                cString(e, output, strings), cString(e, "/unit.h", strings),
                                                cString(e, "/unit.c", strings))
        : e._web_unit(cString(e, name, strings), cString(e, converted, strings), result.height,
                      result.width, rowBytes, cString(e, "/unit.h", strings), cString(e, "/unit.c", strings));
      if (made === 0) {
        result.header = readText(e, "/unit.h");
        result.unit = readText(e, "/unit.c");
        result.unitName = name;
        result.compressed = Boolean(job.compress);
      }
    }
    strings.forEach((at) => e._free(at));
    for (const done of [output, picture.name, converted]) {
      try {
        FS.unlink("/session/" + done); // the page holds what it needs now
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
        const result = await run(e, picture, job);
        if (fresh && job.type === "add") {
          result.thumbnail = picture.kind === "raw" ? null
                           : await thumbnail(job.file, picture.width, picture.height);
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
