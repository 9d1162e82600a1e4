// How long player pages take to open in Debian's chromium: from navigation
// to the first pose drawn (the page's 'preview-ready' mark), the median of
// several loads of each page, side by side with the first page given (the
// baseline) as a ratio.
//
//   node page_load_time.mjs [--runs N] BASELINE.html PAGE.html...

import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

import { chromium } from 'playwright-core';

const { values, positionals: pages } = parseArgs({
  options: { runs: { type: 'string', default: '5' } },
  allowPositionals: true,
});
const chromiumPath = (process.env.PATH || '').split(delimiter).map((d) => join(d, 'chromium')).find((p) => {
  try { accessSync(p, constants.X_OK); return true; } catch { return false; }
});
const profile = mkdtempSync(join(tmpdir(), 'preview-load-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: chromiumPath,
  headless: true,
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
  viewport: { width: 1000, height: 700 },
});
const median = (list) => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];
const results = [];
try {
  for (const path of pages) {
    const times = [];
    for (let run = 0; run < Number(values.runs); ++run) {
      const page = await context.newPage();
      await page.goto(pathToFileURL(resolve(path)).href);
      times.push(await page.evaluate(() => performance.getEntriesByName('preview-ready')[0].startTime));
      await page.close();
    }
    results.push({ path, median: median(times), times });
  }
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
for (const { path, median: m, times } of results)
  console.log(`${path}: ${m.toFixed(0)} ms to the first pose (median of ${times.length}: ${times.map((t) => t.toFixed(0)).join(' ')}), ` +
    `${(m / results[0].median).toFixed(1)}x the baseline`);
