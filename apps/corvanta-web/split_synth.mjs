// Writes the page's copy of FluidSynth (npm js-synthesizer's libfluidsynth) as two files: the
// script, made smaller (minify.mjs), and its WebAssembly beside it as a binary file instead of the
// base64 text inside the script, a third smaller:
//   node split_synth.mjs LIBFLUIDSYNTH_JS OUT_DIR
// writes OUT_DIR/libfluidsynth-2.3.0.js and OUT_DIR/libfluidsynth-2.3.0.wasm.
//
// The script then expects its WebAssembly from whoever runs it. On the page (corvanta.js) that
// is Module.wasmBinary, set before the script runs. In the audio worklet (corvanta-music.js)
// there is no Module and no fetch: the script leaves its instantiation to the worklet, whose
// processor gets the bytes from the page (AudioWorkletGlobalScope.wasmInstantiate, below).
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { minifyScript } from './minify.mjs';

const [source, outDir] = process.argv.slice(2);
if (!source || !outDir) {
  console.error('usage: node split_synth.mjs LIBFLUIDSYNTH_JS OUT_DIR');
  process.exit(2);
}
const name = basename(source, '.js');
let script = readFileSync(source, 'utf8');
const replace = (what, by) => {
  const at = script.indexOf(what);
  if (at < 0 || script.indexOf(what, at + 1) >= 0) {
    console.error(`split_synth.mjs: ${source} is not the libfluidsynth it knows (${what.slice(0, 40)}...)`);
    process.exit(1);
  }
  script = script.slice(0, at) + by + script.slice(at + what.length);
};
const uri = /"data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/.exec(script);
if (!uri) {
  console.error(`split_synth.mjs: ${source} holds no WebAssembly as base64`);
  process.exit(1);
}
const wasm = Buffer.from(uri[1], 'base64');
replace(uri[0], JSON.stringify(`${name}.wasm`));
replace('var Module=typeof Module!="undefined"?Module:{};',
        'var Module=typeof Module!="undefined"?Module:{instantiateWasm:function(imports,receive){' +
        'AudioWorkletGlobalScope.wasmInstantiate=function(bytes){return WebAssembly.instantiate(bytes,imports)' +
        '.then(function(r){receive(r.instance,r.module)})};return{}}};');
for (const [file, bytes] of [[`${name}.wasm`, wasm], [`${name}.js`, await minifyScript(script)]]) {
  writeFileSync(join(outDir, `${file}.new`), bytes);
  renameSync(join(outDir, `${file}.new`), join(outDir, file));
}
