// The browser suite: the programs of the browser build in headless
// chromium, held to what the Linux programs do, a table of cases per group.
// Each group is a file of groups/ (NAME.mjs for the group NAME, which
// tests/CMakeLists.txt makes a test of its own), exporting cases(add) that
// adds each case as add(name, async (context) => ...).
//
//   node tests/web/browser_test.mjs --site DIR --scripted DIR --bin DIR
//       --rootplot-under-test FILE --cases FILE --web-build DIR
//       --native-build DIR --programs NAMES --text-programs NAMES
//       [--group NAME]
//
// --programs names the programs of the build (CRT16_PROGRAMS) and
// --text-programs those of them that write text alone, each between
// spaces; --site is the browser build's site, --scripted its text programs
// built with the scripted generator, --bin the Linux build's programs,
// --rootplot-under-test the Linux rootplot that looks for its driver file
// only where a test puts one, --cases the program that prints the array
// programs' table (tests/support/array_cases.h), --web-build and
// --native-build the two build folders.  Prints a line per case; the exit
// status is 0 when every case passes, 1 when one fails, and 77 (skipped)
// when this machine lacks the browser or the browser build's toolchain.
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {SKIPPED, launchBrowser, missingToolchain, serve} from './harness.mjs';
import {Failure, args} from './suite.mjs';

const GROUPS = path.join(path.dirname(fileURLToPath(import.meta.url)), 'groups');

// The cases of the group asked for, or of every group.
async function chosenCases() {
  const groups = fs.readdirSync(GROUPS).filter((file) => file.endsWith('.mjs'))
      .map((file) => file.replace(/\.mjs$/, '')).sort();
  const cases = [];
  for (const group of groups.filter((name) => args.group === undefined || name === args.group)) {
    const {cases: addCases} = await import(pathToFileURL(path.join(GROUPS, `${group}.mjs`)).href);
    addCases((name, body) => cases.push({group, name, body}));
  }
  return cases;
}

async function main() {
  const missing = missingToolchain();
  if (missing.length > 0) {
    console.log(`skipped: this machine lacks ${missing.join(', ')}; ` +
                'scripts/deps.sh web installs them');
    return SKIPPED;
  }
  for (const [option, place] of [['site', 'index.html'], ['scripted', 'extremaswap.js']]) {
    if (!fs.existsSync(path.join(args[option], place))) {
      console.log(`not ok - ${path.join(args[option], place)} is missing: make web builds it`);
      return 1;
    }
  }
  const chosen = await chosenCases();
  if (chosen.length === 0) {
    console.log(`not ok - no cases in group ${args.group}`);
    return 1;
  }

  const server = await serve({'/': [args.site], '/scripted/': [args.scripted, args.site]});
  const browser = await launchBrowser();
  let failed = 0;
  try {
    for (const [index, testCase] of chosen.entries()) {
      // A browser context of its own for each case: no service worker,
      // cache or storage of another case is seen.
      const context = {browser, browserContext: await browser.createBrowserContext(),
                       url: server.url, pages: []};
      let problem = null;
      try {
        await testCase.body(context);
        const complaints = context.pages.flatMap((page) => page.problems);
        if (complaints.length > 0) problem = complaints.join('\n');
      } catch (error) {
        problem = error instanceof Failure ? error.message : error.stack;
      }
      for (const page of context.pages) if (!page.isClosed()) await page.close();
      await context.browserContext.close();
      const title = `${index + 1} - ${testCase.group}: ${testCase.name}`;
      if (problem === null) {
        console.log(`ok ${title}`);
      } else {
        failed++;
        console.log(`not ok ${title}\n${problem.replace(/^/gm, '  # ')}`);
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`${chosen.length - failed} of ${chosen.length} passed`);
  return failed === 0 ? 0 : 1;
}

process.exitCode = await main();
