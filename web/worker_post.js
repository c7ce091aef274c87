  // ---- Everything below runs in the worker, after the engine's own code. ----
  const kUsageStart = "Usage:\n";
  const kHeadLines = 12;
  const kHeadColumns = 160;
  const kThumbnailSide = 2048;
  const kRecycleHeap = 256 << 20;
  // A job whose panel has at least this many pixels writes its big files (the prepared BMP,
  // the sources) to the page's own private storage on disk, not to memory: an 8192 x 8192
  // panel's BMP is 192 MiB and its source 80, which in memory, and again in the Blobs the
  // page links, would be most of a gigabyte beside the engine's own.
  const kOnDiskFrom = 4 << 20;
  const kDiskFiles = 4; // the prepared BMP, the source (and its new file), the unit
  const decoder = new TextDecoder();
  const pictures = new Map(); // id -> what was decoded, kept for the controls' changes
  let started = null;

  // The engine's WebAssembly comes compiled from the page, before any job: every worker
  // instantiates the one module the page compiled, so none decodes or compiles it again, and
  // each runs at once the code the browser has already optimised for an earlier one.
  let given = null;
  const compiled = new Promise((resolve, reject) => {
    given = {resolve, reject};
  });

  function engine() {
    if (!started) {
      started = compiled.then((module) => new Promise((resolve, reject) => {
        createBmp2greyEngine({
          instantiateWasm(imports, receive) {
            WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module))
              .catch(reject);
            return {}; // the exports come through receive
          },
        }).then(resolve, reject);
      }));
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

  // Files on disk for a job, in the page's folder of the browser's private storage (the page
  // removes them when it lets their links go); none where the browser has no such storage.
  async function diskFiles(store, count, limit) {
    const files = [];
    try {
      if (!store || !navigator.storage || !navigator.storage.getDirectory) {
        return files;
      }
      const root = await navigator.storage.getDirectory();
      const pages = await root.getDirectoryHandle("bmp2grey", {create: true});
      const folder = await pages.getDirectoryHandle(store, {create: true});
      for (let i = 0; i < count; ++i) {
        diskNames += 1;
        const name = "file-" + diskNames;
        const handle = await folder.getFileHandle(name, {create: true});
        files.push({folder, name, handle, access: await handle.createSyncAccessHandle(), limit});
      }
    } catch (error) {
      // no storage to be had (a private window, a browser without it): the files stay in memory
    }
    return files;
  }
  let diskNames = 0;

  // Every new file of the folder at `path` is written to the next of `free`, while there is
  // one: the engine writes, reads, seeks and cuts it as any other, through the file system.
  function writeToDisk(FS, path, free) {
    const dir = FS.lookupPath(path).node;
    dir.inMemory = dir.inMemory || dir.node_ops;
    dir.node_ops = Object.assign({}, dir.inMemory, {
      mknod(parent, name, mode, device) {
        const node = dir.inMemory.mknod(parent, name, mode, device);
        if (FS.isFile(mode) && free.length) {
          onDisk(node, free.shift());
        }
        return node;
      },
    });
  }

  // The engine's many small writes are gathered into a few big ones (each write to the disk
  // file costs the browser a call of its own); where the disk refuses one (its quota spent,
  // a private window's storage full), the file goes on in memory with what it held.
  const kGathered = 4 << 20;

  function onDisk(node, file) {
    node.disk = file;
    node.contents = null;
    node.usedBytes = 0;
    const memory = {node: node.node_ops, stream: node.stream_ops};
    let gathered = null, gatheredAt = 0, gatheredLength = 0;
    const inMemory = () => !node.disk;
    // A write past the size the tests allow (bmp2greyDiskLimit) is refused as a full disk.
    const write = (bytes, at) => {
      if (file.limit > 0 && at + bytes.length > file.limit) {
        throw new DOMException("the disk is full", "QuotaExceededError");
      }
      file.access.write(bytes, {at});
    };
    const flush = () => {
      if (gatheredLength > 0) {
        write(gathered.subarray(0, gatheredLength), gatheredAt);
        gatheredLength = 0;
      }
    };
    const toMemory = () => {
      const contents = new Uint8Array(Math.max(node.usedBytes, 1));
      file.access.read(contents.subarray(0, Math.min(node.usedBytes, file.access.getSize())), {at: 0});
      if (gatheredLength > 0) {
        contents.set(gathered.subarray(0, gatheredLength), gatheredAt);
      }
      gathered = null;
      gatheredLength = 0;
      node.contents = contents;
      node.node_ops = memory.node;
      node.stream_ops = memory.stream;
      node.disk = null; // not kept: removed after the run
    };
    // Runs `work` on the disk file, or, where the disk refuses it, in memory.
    const onFile = (work, instead) => {
      if (!inMemory()) {
        try {
          return work();
        } catch (error) {
          toMemory();
        }
      }
      return instead();
    };
    // What is gathered written out; not flushed to the disk itself (fsync), which for a big
    // panel's files cost a quarter of a second: the page reads them through the browser, which
    // sees every write, and no file outlives the visit that made it.
    file.flush = () => onFile(() => flush(), () => {});
    node.node_ops = Object.assign({}, memory.node, {
      setattr(n, attr) {
        if (attr.size !== undefined) {
          onFile(() => {
            flush();
            file.access.truncate(attr.size);
            n.usedBytes = attr.size;
          }, () => memory.node.setattr(n, {size: attr.size}));
        }
        if (attr.mode !== undefined) {
          n.mode = attr.mode;
        }
        if (attr.timestamp !== undefined) {
          n.timestamp = attr.timestamp;
        }
      },
    });
    node.stream_ops = {
      llseek: memory.stream.llseek, // from the size, which usedBytes keeps
      read(stream, buffer, offset, length, position) {
        return onFile(() => {
          flush();
          const size = Math.max(0, Math.min(length, stream.node.usedBytes - position));
          return size > 0 ? file.access.read(buffer.subarray(offset, offset + size), {at: position}) : 0;
        }, () => memory.stream.read(stream, buffer, offset, length, position));
      },
      write(stream, buffer, offset, length, position) {
        return onFile(() => {
          if (gatheredLength > 0 && (position !== gatheredAt + gatheredLength || gatheredLength + length > kGathered)) {
            flush();
          }
          if (length >= kGathered) {
            write(buffer.subarray(offset, offset + length), position);
          } else {
            gathered = gathered || new Uint8Array(kGathered);
            if (gatheredLength === 0) {
              gatheredAt = position;
            }
            gathered.set(buffer.subarray(offset, offset + length), gatheredLength);
            gatheredLength += length;
          }
          stream.node.usedBytes = Math.max(stream.node.usedBytes, position + length);
          stream.node.timestamp = Date.now();
          return length;
        }, () => memory.stream.write(stream, buffer, offset, length, position, false));
      },
    };
  }

  // The first `count` bytes of a file of the engine's.
  function firstBytes(FS, path, count) {
    const stream = FS.open(path, "r");
    try {
      const bytes = new Uint8Array(Math.min(count, FS.stat(path).size));
      return bytes.subarray(0, FS.read(stream, bytes, 0, bytes.length, 0));
    } finally {
      FS.close(stream);
    }
  }

  // A file of the engine's as a Blob for the page: on disk, the file the browser keeps (the
  // page removes it, by the name put in `stored`, when it lets it go); in memory, its bytes,
  // copied once (the file is removed after the run).
  async function keptFile(FS, path, type, stored) {
    const node = FS.lookupPath(path).node;
    if (node.disk) {
      node.disk.flush();
    }
    if (node.disk) {
      const file = node.disk;
      file.access.close();
      file.closed = true;
      stored.push(file.name);
      return new Blob([await file.handle.getFile()], {type});
    }
    return new Blob([node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0)], {type});
  }

  // The pixels of the picture from its header, where the first bytes say (PNG, GIF, a BMP of
  // any header), else 0.
  function headerPixels(head) {
    const u32be = (at) => ((head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]) >>> 0;
    const i32le = (at) => head[at] | (head[at + 1] << 8) | (head[at + 2] << 16) | (head[at + 3] << 24);
    if (head.length >= 24 && head[0] === 0x89 && head[1] === 0x50) {
      return u32be(16) * u32be(20);
    }
    if (head.length >= 10 && head[0] === 0x47 && head[1] === 0x49) {
      return (head[6] | (head[7] << 8)) * (head[8] | (head[9] << 8));
    }
    if (head.length >= 26 && head[0] === 0x42 && head[1] === 0x4d) {
      return i32le(14) === 12 ? (head[18] | (head[19] << 8)) * (head[20] | (head[21] << 8))
                              : Math.abs(i32le(18)) * Math.abs(i32le(22));
    }
    return 0;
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
    // A C file the page was given is read back, whatever it holds: one that is no unit gets
    // the reader's reason, with its line, as bmp2grey-preview says it.
    if (job.readBack) {
      return {name: job.name, kind: "c", file: job.file};
    }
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
      return {name: job.name, kind: "bmp", file: job.file, bits: header >= 40 ? bits : 0,
              pixels: headerPixels(head)};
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
      return {name: job.name, kind: "picture", file: job.file, pixels: headerPixels(head)};
    }
    // Anything else named .bmp goes to bmp2grey as it is, as the build sends it: bmp2grey says
    // what it is.
    if (/\.bmp$/i.test(job.name)) {
      return {name: job.name, kind: "bmp", file: job.file, bits: 24, pixels: 0};
    }
    return {name: job.name, kind: "picture", file: job.file, pixels: 0};
  }

  // A C file read back beside the other C files the page was given (a plain NAME.c includes
  // NAME_grey.c, a compressed one takes its sizes from NAME.h), as bmp2grey-preview reads it.
  async function readBack(e, picture, job, result, strings) {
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
      result.shownWidth = result.width; // read back whole
      result.shownHeight = result.height;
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

  // The pixels of the panel a job makes: the panel's size where the settings give one, the
  // crop's, else the picture's own (from its header, or a guess from its file's size).
  function panelPixels(picture, job) {
    const settings = job.settings || {};
    const crop = settings.crop || [0, 0, 0, 0];
    if (!prepares(picture, job)) {
      return picture.pixels || picture.file.size / 3; // the BMP is the panel
    }
    if (settings.width > 0 && settings.height > 0) {
      return settings.width * settings.height;
    }
    if (crop[2] > 0 && crop[3] > 0) {
      return crop[2] * crop[3];
    }
    return picture.pixels || picture.file.size * 4;
  }

  // Whether a job prepares its picture before converting it: every picture but a 24-bit BMP,
  // which only when asked or cropped (a crop is preparing's, as the build prepares it).
  function prepares(picture, job) {
    const cropped = Boolean(job.settings && job.settings.crop && job.settings.crop[2] > 0);
    return picture.kind === "picture" ||
           (picture.kind === "bmp" && (picture.bits !== 24 || Boolean(job.prepareBmp) || cropped));
  }

  // The page's settings, a record of named fields, as the engine reads them: one
  // "name=value" a line, a list's numbers joined by commas (options_from in bmp2grey_web.cpp).
  function engineSettings(settings) {
    return Object.entries(settings).map(([name, value]) => `${name}=${[].concat(value).join(",")}`).join("\n");
  }

  async function run(e, picture, job) {
    const big = picture.kind !== "c" && picture.kind !== "unreadable" && panelPixels(picture, job) >= kOnDiskFrom;
    const files = big ? await diskFiles(job.store, kDiskFiles, job.diskLimit || 0) : [];
    const free = files.slice();
    try {
      return await runWith(e, picture, job, free);
    } finally {
      free.length = 0; // a later job's new files are its own

      // What the page was not given is removed now.
      for (const file of files) {
        if (!file.closed) {
          file.access.close();
          file.folder.removeEntry(file.name).catch(() => {});
        }
      }
    }
  }

  // The engine's folders made (once), nothing of them going to disk until the picture itself
  // is in. They are empty: every job removes what it wrote, refused or not (runWith).
  function freshSession(FS) {
    for (const folder of ["/session", "/made"]) {
      try {
        FS.mkdir(folder);
      } catch (error) {
        // made by an earlier job
      }
      writeToDisk(FS, folder, []);
    }
    FS.chdir("/session");
  }

  // The name the build gives the files: the picture's C name, or the one the user typed made
  // one, as the build makes it.
  function cNameOf(e, picture, job, strings) {
    const named = job.unitName ? job.unitName : picture.name;
    e._web_c_name(cString(e, named, strings), job.unitName ? 0 : 1, cString(e, "/name.txt", strings));
    return readText(e, "/name.txt");
  }

  // RGBA of `width` x `height` in the engine's memory at `at` as a bitmap, then given back;
  // null where the browser makes none.
  async function bitmapOf(e, at, width, height) {
    try {
      const view = new Uint8ClampedArray(e.HEAPU8.buffer, at, 4 * width * height);
      return await createImageBitmap(new ImageData(view, width, height));
    } catch (error) {
      return null;
    } finally {
      e._free(at);
    }
  }

  // "The picture", from the rows the engine decoded: a big picture decoded a second time by
  // the browser would take as much memory again. Without it, the card shows the panel alone.
  async function takeShown(e, result) {
    const sizes = e._malloc(16);
    const rgba = e._web_take_shown(sizes);
    const [width, height, uprightWidth, uprightHeight] = Array.from(e.HEAP32.subarray(sizes >> 2, (sizes >> 2) + 4));
    e._free(sizes);
    const bitmap = rgba ? await bitmapOf(e, rgba, width, height) : null;
    if (bitmap) {
      result.thumbnail = bitmap;
      result.thumbnailUpright = true; // turned by the engine: its pixels as they are shown
      result.shownSize = {width: uprightWidth, height: uprightHeight};
    }
  }

  // The panel before the dither, for the before/after slider: the very picture the levels
  // were made from, placed, turned and laid over the background as the panel gets it, made
  // RGBA by the engine (at most kThumbnailSide pixels a side, as "The picture") and copied
  // once into a bitmap. Without it, the slider shows the picture itself.
  async function takeBefore(e, result) {
    const size = e._malloc(8);
    const greys = e._web_take_before(size, size + 4);
    const width = e.getValue(size, "i32"), height = e.getValue(size + 4, "i32");
    e._free(size);
    const bitmap = greys ? await bitmapOf(e, greys, width, height) : null;
    if (bitmap) {
      result.before = bitmap;
    }
  }

  // bmp2grey-prepare's work on the picture, into NAME_prepared.bmp, with the views the card
  // shows beside it; false, with the reason in the result, when it is refused.
  async function prepareStep(e, picture, job, converted, result, strings) {
    e._web_keep_shown(job.engineShows ? kThumbnailSide : 0);
    const status = e._web_prepare(cString(e, picture.name, strings), cString(e, converted, strings),
                                  cString(e, engineSettings(job.settings), strings),
                                  cString(e, "/reason.txt", strings));
    if (status !== 0) {
      result.reason = readText(e, "/reason.txt");
      return false;
    }
    result.prepared = true;
    result.preparedName = converted;
    if (job.engineShows) {
      await takeShown(e, result);
    }
    await takeBefore(e, result);
    return true;
  }

  // bmp2grey on the BMP, into `output`: its status, its console (without the usage block,
  // which is for the command line) and its reason (without the program's and file's names).
  function convertStep(e, converted, output, result, strings) {
    result.status = e._web_convert(cString(e, converted, strings), cString(e, output, strings),
                                   cString(e, "/console.txt", strings),
                                   cString(e, "/reason.txt", strings));
    let console = readText(e, "/console.txt");
    const usage = console.indexOf(kUsageStart);
    if (usage >= 0) {
      console = console.slice(0, usage);
    }
    result.console = console;
    const reason = readText(e, "/reason.txt").replace(/\r?\n$/, "");
    const prefix = "bmp2grey: " + converted + ": ";
    result.reason = reason.startsWith(prefix) ? reason.slice(prefix.length) : reason;
  }

  // The first lines of the source, each cut short, for the card: a big picture's whole text
  // would cost the page seconds of layout; the whole file goes through Copy and Download.
  function sourceHead(FS, output) {
    const first = decoder.decode(firstBytes(FS, output, 1 << 16));
    return first.split("\n").slice(0, kHeadLines)
      .map((line) => (line.length > kHeadColumns ? line.slice(0, kHeadColumns) + "…" : line))
      .join("\n") + "\n…";
  }

  // The panel's preview of the converted BMP, its red plane drawn where `red`; false when the
  // engine gives none.
  function previewStep(e, converted, red, result, strings) {
    const size = e._malloc(16);
    const rgba = e._web_preview(cString(e, converted, strings), red ? 1 : 0, kThumbnailSide,
                                size, size + 4, size + 8, size + 12);
    if (rgba) {
      result.width = e.getValue(size, "i32");
      result.height = e.getValue(size + 4, "i32");
      // A big panel's preview comes a whole fraction of its size (as the page shows it); the
      // page asks for it whole when it is shown larger.
      result.shownWidth = e.getValue(size + 8, "i32");
      result.shownHeight = e.getValue(size + 12, "i32");
      // Read straight out of the engine's memory into the bitmap, then given back.
      result.preview = {at: rgba, engine: e};
    }
    e._free(size);
    return Boolean(rgba);
  }

  // The header and data unit, bmp2grey-unit's, plain or compressed, with the red plane where
  // `red`.
  async function unitStep(e, name, converted, job, red, result, strings) {
    const made = e._web_unit(cString(e, name, strings), cString(e, converted, strings),
                             cString(e, converted, strings), job.compress ? (job.adaptive ? 2 : 1) : 0, red ? 1 : 0,
                             cString(e, "/unit.h", strings), cString(e, "/made/unit.c", strings),
                             cString(e, "/unit-note.txt", strings));
    if (made !== 0) {
      return;
    }
    result.header = readText(e, "/unit.h");
    // A Blob of the file's bytes, as the converter's file: a big picture's unit is a hundred
    // megabytes of text, which as a string would be copied to the page again.
    result.unit = await keptFile(e.FS, "/made/unit.c", "text/x-csrc", result.stored);
    result.unitName = name;
    // Compressed unless compressing would not have made it smaller, which the note says.
    result.unitNote = readText(e, "/unit-note.txt");
    result.compressed = Boolean(job.compress) && result.unitNote === "";
    // What the firmware stores of a compressed unit: the length of each of its arrays.
    if (result.compressed) {
      const text = await result.unit.text();
      result.arrays = Array.from(text.matchAll(/\[(\d+)\] BMP2GREY_FLASH = \{/g), (m) => Number(m[1]));
    }
    result.red = red;
  }

  // The files made, as Blobs: the page links them without ever holding their bytes. A
  // prepared BMP the converter refused is given too.
  async function keepFiles(FS, output, converted, result) {
    if (result.status === 0) {
      result.source = await keptFile(FS, output, "text/x-csrc", result.stored);
    }
    if (result.prepared) {
      result.preparedBmp = await keptFile(FS, converted, "image/bmp", result.stored);
    }
  }

  // The session's files removed: the page holds what it needs now.
  function forgetFiles(FS, names) {
    for (const done of names.map((n) => "/session/" + n).concat("/made/unit.c")) {
      try {
        FS.unlink(done);
      } catch (error) {
        // never written, or already gone
      }
    }
  }

  // One job: a C file read back, or a picture prepared where it is to be, converted, previewed
  // and made a unit, as the build would, in the engine's file system.
  async function runWith(e, picture, job, free) {
    const FS = e.FS;
    if (picture.kind === "unreadable") {
      return {type: "result", id: job.id, status: 1, console: "", reason: picture.reason};
    }
    freshSession(FS);
    const strings = [];
    const result = {type: "result", id: job.id, status: 1, console: "", reason: "",
                    prepared: false, width: 0, height: 0};
    if (picture.kind === "c") {
      return await readBack(e, picture, job, result, strings);
    }
    // The names the build gives the files: NAME_prepared.bmp for a prepared picture and
    // NAME_grey.c for the converter's file.
    const name = cNameOf(e, picture, job, strings);
    const prepare = prepares(picture, job);
    const converted = prepare ? name + "_prepared.bmp" : picture.name;
    const output = name + "_grey.c";
    try {
      // The file system may keep the very bytes: no copy of a big picture.
      FS.writeFile(picture.name, await readFile(picture.file), {canOwn: true});
      // From here on, a big panel's files go to disk.
      writeToDisk(FS, "/session", free);
      writeToDisk(FS, "/made", free);
      result.stored = [];
      result.store = job.store; // the folder they are in
      if (prepare && !(await prepareStep(e, picture, job, converted, result, strings))) {
        return result;
      }
      convertStep(e, converted, output, result, strings);
      if (result.status === 0) {
        result.head = sourceHead(FS, output);
        result.sourceName = output;
        result.picture = converted;
        // The red plane, where the card asks for it or the picture was dithered with red, is
        // the converted BMP's, as bmp2grey-unit --red reads it. A prepared picture's red is its
        // palette's: with the grey one, its plane is all zero.
        const red = job.settings.palette === "grey-red" || (Boolean(job.red) && !result.prepared);
        if (previewStep(e, converted, red, result, strings)) {
          await unitStep(e, name, converted, job, red, result, strings);
        }
      }
      await keepFiles(FS, output, converted, result);
      result.heapBytes = e.HEAPU8.length;
      result.recycle = result.heapBytes > (job.recycleHeap || kRecycleHeap);
      return result;
    } finally {
      // The page holds what it needs now; a refused picture's bytes (a big BMP's hundreds of
      // megabytes) are let go at once too, not kept until the next job.
      strings.forEach((at) => e._free(at));
      forgetFiles(FS, [output, picture.name, converted]);
    }
  }

  // RGBA at `at` in the engine's memory, `across` x `down` pixels, drawn into a canvas the page
  // handed over: read straight out of the engine's memory.
  function draw(canvas, e, at, across, down) {
    canvas.width = across;
    canvas.height = down;
    canvas.getContext("2d").putImageData(
      new ImageData(new Uint8ClampedArray(e.HEAPU8.buffer, at, 4 * across * down), across, down), 0, 0);
  }

  // The most pixels a canvas the worker draws holds: the browser shows an 8192 x 4096 one from
  // a worker, and none of 8192 x 8192 (it stays blank).
  const kLargestCanvas = 1 << 25;

  // The bound on a side that web_preview takes to draw a `width` x `height` panel within
  // kLargestCanvas pixels: the panel whole where it fits, else the largest whole fraction that does.
  function wholeSide(width, height) {
    const side = Math.max(width, height);
    const drawn = (bound) => {
      const step = bound >= side ? 1 : Math.ceil(side / bound);
      return Math.ceil(width / step) * Math.ceil(height / step);
    };
    let bound = side;
    while (bound > 1 && drawn(bound) > kLargestCanvas) {
      bound = Math.ceil(side / (Math.ceil(side / bound) + 1));
    }
    return bound;
  }

  // A preview drawn whole, for a card shown larger than the fraction of its size it came at:
  // the converted BMP (or the picture itself, where it was the converter's), read again.
  async function wholePreview(e, job) {
    const FS = e.FS;
    const strings = [];
    const answer = {type: "view", id: job.id, drawn: false};
    try {
      FS.mkdir("/view");
    } catch (error) {
      // made by an earlier view
    }
    const path = "/view/picture.bmp";
    FS.writeFile(path, await readFile(job.picture), {canOwn: true});
    const size = e._malloc(16);
    const rgba = e._web_preview(cString(e, path, strings), job.red ? 1 : 0,
                                wholeSide(job.width, job.height), size, size + 4, size + 8, size + 12);
    FS.unlink(path);
    if (rgba) {
      try {
        const across = e.getValue(size + 8, "i32"), down = e.getValue(size + 12, "i32");
        draw(job.canvas, e, rgba, across, down);
        answer.drawn = true;
        answer.shownWidth = across;
        answer.shownHeight = down;
      } finally {
        e._free(rgba);
      }
    }
    e._free(size);
    strings.forEach((at) => e._free(at));
    answer.recycle = e.HEAPU8.length > (job.recycleHeap || kRecycleHeap);
    return answer;
  }

  let queue = Promise.resolve();
  self.onmessage = (event) => {
    const job = event.data;
    if (job.type === "engine") {
      // Started at once, so the first job finds it ready; a failure is the first job's reason.
      if (job.module) {
        given.resolve(job.module);
      } else {
        given.reject(new Error(job.error));
      }
      engine().then(() => self.postMessage({type: "ready"}), () => {});
      return;
    }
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
        if (job.type === "view") {
          self.postMessage(await wholePreview(e, job));
          return;
        }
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
        // The browser decodes "The picture" on its own threads while the engine works; a big
        // picture's first, as its decoding takes as much memory as the engine's.
        // A big picture that is prepared is shown from the engine's own decoding; any other
        // big one is decoded by the browser first, not while the engine's memory is at its
        // largest.
        const big = (picture.pixels || job.file.size * 4) >= kOnDiskFrom;
        const first = fresh && job.type === "add";
        job.engineShows = first && big && prepares(picture, job);
        const shown = first && !job.engineShows ? thumbnail(job.file) : null;
        if (shown && big) {
          await shown;
        }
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
            draw(job.canvas, owner, at, result.shownWidth, result.shownHeight);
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
