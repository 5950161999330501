// build: what the browser build holds, against the Linux build.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {spawnSync} from 'node:child_process';

import {ROOT} from '../harness.mjs';
import {PROGRAMS, args, expect, scratchDir} from '../suite.mjs';

export function cases(add) {
  add('the site is a plain folder of the page, the widget, the highlighter, the driver and ' +
      'the programs with their sources', async () => {
        const wanted = ['index.html', 'page.js', 'page.css', 'sw.js', 'manifest.webmanifest',
                        'icon.svg', 'xterm.js', 'xterm.css', 'xterm.LICENSE', 'emscripten.LICENSE',
                        'highlight.js', 'highlight.LICENSE', 'EGAVGA.BGI'];
        for (const program of PROGRAMS) wanted.push(`${program}.js`, `${program}.wasm`, `${program}.cpp`);
        const have = fs.readdirSync(args.site).filter((file) => !/\.(gz|br)$/.test(file)).sort();
        expect(JSON.stringify(have) === JSON.stringify(wanted.sort()),
               `the site holds ${have.join(' ')}`);
      });
  add('beside each file of the site, its copies compressed with gzip and brotli, and no ' +
      'other', async () => {
    const plain = fs.readdirSync(args.site).filter((file) => !/\.(gz|br)$/.test(file));
    const copies = fs.readdirSync(args.site).filter((file) => /\.(gz|br)$/.test(file)).sort();
    const expected = plain.flatMap((file) => [`${file}.br`, `${file}.gz`]).sort();
    expect(JSON.stringify(copies) === JSON.stringify(expected),
           `the compressed copies are ${copies.join(' ')}`);
    for (const file of plain) {
      const bytes = fs.readFileSync(path.join(args.site, file));
      const read = (suffix) => fs.readFileSync(path.join(args.site, `${file}${suffix}`));
      expect(zlib.gunzipSync(read('.gz')).equals(bytes), `${file}.gz is not ${file}`);
      expect(zlib.brotliDecompressSync(read('.br')).equals(bytes), `${file}.br is not ${file}`);
    }
    const licence = fs.readFileSync(path.join(args.site, 'emscripten.LICENSE'), 'utf8');
    expect(licence.includes('Emscripten') && licence.includes('musl') && licence.includes('libcxx'),
           'emscripten.LICENSE is not the licence of emscripten\'s runtime');
  });
  add('the service worker keeps every file of the site and nothing else, under a ' +
      'version that changes with any file', async () => {
    const worker = (dir) => {
      const text = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
      return {version: /const VERSION = '([0-9a-f]+)';/.exec(text)[1],
              files: JSON.parse(/const FILES = (\[.*\]);/.exec(text)[1].replace(/'/g, '"'))};
    };
    const kept = worker(args.site);
    const site = fs.readdirSync(args.site)
        .filter((file) => file !== 'sw.js' && !/\.(gz|br)$/.test(file)).sort();
    expect(JSON.stringify(kept.files) === JSON.stringify(site),
           `the worker keeps ${kept.files.join(' ')}`);
    // The build's step again, on a copy of the site, as it is and with one
    // file changed.
    const dir = scratchDir();
    try {
      for (const file of site) fs.copyFileSync(path.join(args.site, file), path.join(dir, file));
      const write = () => {
        const step = spawnSync('cmake', [`-DSITE=${dir}`, `-DTEMPLATE=${path.join(ROOT, 'web/sw.js.in')}`,
                                         `-DOUTPUT=${path.join(dir, 'sw.js')}`, '-P',
                                         path.join(ROOT, 'web/site_worker.cmake')]);
        expect(step.status === 0, `site_worker.cmake failed: ${step.stderr}`);
        return worker(dir).version;
      };
      expect(write() === kept.version, 'the same files gave another version');
      fs.appendFileSync(path.join(dir, 'page.css'), '\n');
      expect(write() !== kept.version, 'a changed file kept the version');
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
    }
  });
  for (const [kind, meta] of [['js', 'page.meta.json'], ['css', 'page.css.meta.json']]) {
    add(`the site's page.${kind} holds every file of the page's ${kind} (web/*.${kind})`, async () => {
      const files = fs.readdirSync(path.join(ROOT, 'web')).filter((file) => file.endsWith(`.${kind}`));
      const inputs = JSON.parse(fs.readFileSync(path.join(args['web-build'], 'web', meta), 'utf8')).inputs;
      const bundled = Object.keys(inputs).map((input) => path.basename(input));
      const missing = files.filter((file) => !bundled.includes(file));
      expect(files.includes(`page.${kind}`) && missing.length === 0,
             `the bundle holds ${bundled.join(' ')}, not ${missing.join(' ')}`);
    });
  }
  add('the driver file is the Linux build\'s, byte for byte', async () => {
    expect(fs.readFileSync(path.join(args.site, 'EGAVGA.BGI'))
               .equals(fs.readFileSync(path.join(args.bin, 'EGAVGA.BGI'))),
           'the two driver files differ');
  });
  add('each program\'s source in the site is the tree\'s file, byte for byte', async () => {
    const differ = PROGRAMS.filter((program) => !fs.readFileSync(path.join(args.site, `${program}.cpp`))
        .equals(fs.readFileSync(path.join(ROOT, program, `${program}.cpp`))));
    expect(differ.length === 0, `the site's copies differ: ${differ.join(' ')}`);
  });
  add('the console\'s code page 866 table is the Linux build\'s', async () => {
    const table = 'console/generated/cp866_utf8.inc';
    expect(fs.readFileSync(path.join(args['web-build'], table))
               .equals(fs.readFileSync(path.join(args['native-build'], table))),
           'musl\'s iconv and glibc\'s made different tables');
  });
  for (const program of PROGRAMS) {
    // rootplot carries its screen in words as well (displays/core/describe.h),
    // the canvas's description for a screen reader: some 5 KiB more.
    const kib = program === 'rootplot' ? 72 : 64;
    add(`${program}.js and ${program}.wasm take at most ${kib} KiB with gzip`, async () => {
      const size = ['js', 'wasm'].reduce((sum, kind) => sum + zlib.gzipSync(
          fs.readFileSync(path.join(args.site, `${program}.${kind}`)), {level: 9}).length, 0);
      expect(size <= kib * 1024, `they take ${size} bytes`);
    });
  }
}
