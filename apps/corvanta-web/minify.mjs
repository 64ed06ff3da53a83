// Makes the page's generated scripts smaller (the game's and FluidSynth's emscripten glue): local
// names shortened and dead code dropped by terser, for a page of less than 1 MB. The scripts the
// project writes by hand stay as they are written.
//   node minify.mjs FILE...   rewrites each FILE in place
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { minify } from 'terser';

// Classic scripts: their top-level names are seen by other scripts and stay.
export async function minifyScript(code) {
  return (await minify(code, { ecma: 2020, compress: true, mangle: true })).code;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  for (const file of process.argv.slice(2)) {
    writeFileSync(`${file}.new`, await minifyScript(readFileSync(file, 'utf8')));
    renameSync(`${file}.new`, file);
  }
}
