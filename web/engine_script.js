// Puts a worker engine's script and its WebAssembly together into the one script the page
// loads: the script as emscripten wrote it, then the WebAssembly in base64 as a global of the
// name given, which the page compiles once and hands to every worker it starts. A script, not
// a file fetched, so the page works opened from disk and asks its own origin for nothing else.
//   node engine_script.js ENGINE.js ENGINE.wasm NAME OUTPUT.js
const fs = require("fs");
const path = require("path");

const [script, wasm, name, output] = process.argv.slice(2);
if (!output || !/^[A-Za-z_$][A-Za-z0-9_$]*$/.test(name)) {
  console.error("usage: node engine_script.js ENGINE.js ENGINE.wasm NAME OUTPUT.js");
  process.exit(2);
}
const text = fs.readFileSync(script, "utf8") +
  "\n// The engine's WebAssembly, compiled once by the page.\nvar " + name + " = \"" +
  fs.readFileSync(wasm).toString("base64") + "\";\n";
// The page's folder may not exist yet: in a parallel build nothing else need have made it.
fs.mkdirSync(path.dirname(output), {recursive: true});
// Written beside and renamed, so a build stopped halfway leaves no half script for the page.
fs.writeFileSync(output + ".part", text);
fs.renameSync(output + ".part", output);
