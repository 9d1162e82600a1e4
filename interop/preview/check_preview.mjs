// Checks take_export --preview in a real browser against a real BVH reader.
// One take is exported with its contact sheet and its player page; then
//  - three.js's BVHLoader reads the BVH file and gives every joint's world
//    position at every frame;
//  - Debian's chromium (driven by playwright-core, no browser download)
//    renders the contact sheet: every joint dot of every pose must sit,
//    within half a pixel, where its three.js position lands under the
//    pose's own world-to-sheet map;
//  - chromium opens the player page from the file: no console error, no
//    request besides the page itself; the positions it holds match
//    three.js's at every kept frame; with a view set from here, the joints
//    are drawn at the pixels this script projects them to, and nowhere
//    else; the slider changes the pose; play runs at 1x on a fake clock.
// Screenshots stay in the work directory.
//
//   node check_preview.mjs --take-export PATH --work DIR
//                          (--demo [--frames N] [--fps F] | --take FILE.json) [--up y|z]

import { execFileSync } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { basename, delimiter, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

import { chromium } from 'playwright-core';

import { worldPositions } from './three_world.mjs';

const { values: args } = parseArgs({
  options: {
    'take-export': { type: 'string' },
    work: { type: 'string' },
    demo: { type: 'boolean', default: false },
    take: { type: 'string' },
    up: { type: 'string', default: 'y' },
    frames: { type: 'string' },
    fps: { type: 'string' },
  },
});

const caseName = args.demo ? `demo${args.frames ? `-${args.frames}` : ''}` : basename(args.take, '.json');
mkdirSync(args.work, { recursive: true });
// Screenshots of an earlier run would pass for this one's.
for (const name of readdirSync(args.work))
  if (name.startsWith(`${caseName}-`) && name.endsWith('.png')) rmSync(join(args.work, name));
const file = (extension) => join(args.work, `${caseName}.${extension}`);
const source = args.demo ? ['--demo', ...(args.frames ? ['--frames', args.frames] : []), ...(args.fps ? ['--fps', args.fps] : [])]
  : ['--take', args.take];
execFileSync(args['take-export'], [...source, '-o', file('bvh'), '--preview', file('svg'), '--up', args.up], { stdio: 'inherit' });
execFileSync(args['take-export'], [...source, '--preview', file('html'), '--up', args.up], { stdio: 'inherit' });
const three = worldPositions(file('bvh'));

const problems = [];
const fail = (text) => problems.push(text);
let checked = 0;
const close = (actual, expected, tolerance, what) => {
  ++checked;
  if (!(Math.abs(actual - expected) <= tolerance)) fail(`${what}: ${actual}, expected ${expected}`);
};
// The BVH file holds 7 significant digits and the page 32-bit floats.
const lengthTolerance = (value) => 1e-3 + 2e-6 * Math.abs(value);

function findChromium() {
  for (const directory of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(directory, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  throw new Error('chromium not found on PATH (Debian package chromium)');
}

const profile = mkdtempSync(join(args.work, 'chromium-profile-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: findChromium(),
  headless: true,
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
  viewport: { width: 1000, height: 700 },
  deviceScaleFactor: 1,
});

try {
  // Anything but the file itself would be a network request.
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  await context.route((url) => url.protocol !== 'file:', (route) => route.abort());

  await checkContactSheet();
  await checkPlayer();
  await checkDecodingWithoutFromBase64();

  const pages = [pathToFileURL(file('svg')).href, pathToFileURL(file('html')).href];
  for (const url of requests) if (!pages.includes(url)) fail(`the pages requested ${url}`);
  ++checked;
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}

async function checkContactSheet() {
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(pathToFileURL(file('svg')).href);
  const sheet = await page.evaluate(() => {
    const root = document.documentElement;
    return {
      tag: root.localName,
      parserError: document.getElementsByTagName('parsererror').length > 0,
      width: Number(root.getAttribute('width')),
      height: Number(root.getAttribute('height')),
      poses: Array.from(document.querySelectorAll('g[data-view][data-frame]'), (g) => ({
        view: g.dataset.view,
        frame: Number(g.dataset.frame),
        map: g.dataset.map.split(' ').map(Number),
        joints: Array.from(g.querySelectorAll('circle[data-joint]'), (c) => {
          const box = c.getBoundingClientRect();
          return { index: Number(c.dataset.joint), name: c.textContent, x: box.x + box.width / 2, y: box.y + box.height / 2 };
        }),
      })),
    };
  });
  ++checked;
  if (sheet.tag !== 'svg' || sheet.parserError) fail(`the contact sheet did not render as SVG (${sheet.tag})`);
  if (sheet.poses.length < 2) fail(`the contact sheet shows ${sheet.poses.length} poses`);
  for (const pose of sheet.poses) {
    const world = three.at(pose.frame);
    if (!world) { fail(`pose of frame ${pose.frame}, which three.js does not have`); continue; }
    if (pose.joints.length !== three.names.length) fail(`${pose.view} ${pose.frame}: ${pose.joints.length} joints drawn`);
    for (const joint of pose.joints) {
      const p = world[joint.index];
      const m = pose.map;
      const x = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3];
      const y = m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7];
      const what = `${pose.view} view, frame ${pose.frame}, ${three.names[joint.index]}`;
      if (joint.name !== three.names[joint.index]) fail(`${what}: drawn as ${joint.name}`);
      close(joint.x, x, 0.5, `${what} x on the sheet`);
      close(joint.y, y, 0.5, `${what} y on the sheet`);
    }
  }
  await page.setViewportSize({ width: Math.ceil(sheet.width), height: Math.ceil(sheet.height) });
  await page.screenshot({ path: join(args.work, `${caseName}-contact-sheet.png`) });
  reportErrors('contact sheet', errors);
  await page.close();
}

async function checkPlayer() {
  const page = await context.newPage();
  const errors = watchErrors(page);
  // A fake clock that moves only when told to, for the 1x check.
  await page.clock.install({ time: 0 });
  await page.goto(pathToFileURL(file('html')).href);
  await page.clock.pauseAt(60000);
  const info = await page.evaluate(() => ({
    ready: document.documentElement.dataset.ready === 'true',
    step: window.preview.take.step,
    sampleCount: window.preview.sampleCount,
    frameCount: window.preview.take.frameCount,
    frameTime: window.preview.take.frameTime,
    names: window.preview.take.joints.map((j) => j.name),
    canvas: (() => { const c = document.getElementById('view'); return { width: c.width, height: c.height }; })(),
  }));
  ++checked;
  if (!info.ready) fail('the player page did not start');
  if (JSON.stringify(info.names) !== JSON.stringify(three.names)) fail(`page joints ${info.names} != ${three.names}`);
  // A take that seems to stand along the other axis gets the warning.
  const warning = await page.evaluate(() => ({ text: window.preview.take.upWarning, shown: !document.getElementById('warning').hidden,
    says: document.getElementById('warning').textContent }));
  ++checked;
  if (warning.shown !== (warning.text !== '') || (warning.shown && warning.says !== warning.text))
    fail(`up-axis warning "${warning.text}" shown: ${warning.shown}`);
  // A sampled page says so.
  const note = await page.locator('#sampling');
  ++checked;
  if (info.step > 1 && !(await note.isVisible() && (await note.textContent()).includes(`one frame in ${info.step} `)))
    fail(`the page keeps one frame in ${info.step} and does not say so`);
  if (info.step === 1 && await note.isVisible()) fail('the page says it is sampled, and it is not');

  await page.screenshot({ path: join(args.work, `${caseName}-player.png`) });

  // The positions the page draws, at every kept frame (at 200 spread over
  // a long take, the last one included).
  const checkedSamples = info.sampleCount <= 200 ? Array.from({ length: info.sampleCount }, (_, s) => s)
    : Array.from({ length: 200 }, (_, i) => Math.round(i * (info.sampleCount - 1) / 199));
  for (const s of checkedSamples) {
    const held = await page.evaluate((i) => window.preview.positions(i), s);
    const frame = s * info.step;
    held.forEach((p, j) => p.forEach((v, axis) => {
      const expected = three.at(frame)[j][axis];
      close(v, expected, lengthTolerance(expected), `page, frame ${frame}, ${three.names[j]}[${axis}]`);
    }));
  }

  // Pixels: for two frames chosen with the slider, a view set from here
  // (aimed at that frame's root) and the joints where this script projects
  // them.
  const display = args.up === 'z' ? ([x, y, z]) => [x, z, -y] : (p) => p;
  const slider = page.locator('#frame');
  const drawnAt = [];
  // The second frame: the kept frame whose pose, around its root, differs
  // most from frame 0's.
  const relative = (frame) => three.at(frame).map((p) => p.map((v, i) => v - three.at(frame)[0][i]));
  const difference = (s) => relative(s * info.step).reduce((sum, p, j) => sum + Math.hypot(...p.map((v, i) => v - relative(0)[j][i])), 0);
  let other = 0;
  for (const s of checkedSamples) if (difference(s) > difference(other)) other = s;
  for (const sample of [0, other]) {
    const frame = sample * info.step;
    const pose = three.at(frame).map(display);
    const heights = pose.map((p) => p[1]);
    const low = Math.min(...heights), high = Math.max(...heights);
    const reach = Math.max(...pose.map((p) => Math.hypot(p[0] - pose[0][0], p[2] - pose[0][2])));
    const view = { yaw: 0.7, pitch: 0.25, distance: 3 * Math.max(high - low, 2 * reach), fov: 40 * Math.PI / 180,
      target: [pose[0][0], (low + high) / 2, pose[0][2]], follow: false };
    await page.evaluate((v) => window.preview.setView(v), view);
    await slider.fill(String(sample));
    const label = await page.locator('#frame-label').textContent();
    ++checked;
    if (!label.startsWith(`frame ${frame} / ${info.frameCount - 1} `)) fail(`after the slider, the label reads "${label}"`);
    const expected = pose.map((p) => project(view, p, info.canvas));
    drawnAt.push(expected);
    await checkPixels(page, expected, `frame ${frame}`);
    await page.screenshot({ path: join(args.work, `${caseName}-player-frame-${frame}.png`) });
  }
  // The two frames must differ on screen, or the slider check proves nothing.
  const moved = Math.max(...drawnAt[0].map((p, j) => Math.hypot(p[0] - drawnAt[1][j][0], p[1] - drawnAt[1][j][1])));
  ++checked;
  if (!(moved > 5)) fail(`the two frames checked differ by ${moved} px only`);

  // Orbit and zoom with the mouse: a drag to the right turns the camera
  // about the vertical, a drag down raises it, the wheel moves it away.
  const box = await page.locator('#view').boundingBox();
  const before = await page.evaluate(() => window.preview.view());
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 100, box.y + box.height / 2 + 20, { steps: 4 });
  await page.mouse.up();
  await page.mouse.wheel(0, 300);
  const after = await page.evaluate(() => window.preview.view());
  checked += 3;
  if (!(Math.abs(after.yaw - (before.yaw - 1)) < 1e-9)) fail(`a 100 px drag turned the yaw from ${before.yaw} to ${after.yaw}`);
  if (!(Math.abs(after.pitch - (before.pitch + 0.2)) < 1e-9)) fail(`a 20 px drag turned the pitch from ${before.pitch} to ${after.pitch}`);
  if (!(after.distance > before.distance * 1.2)) fail(`the wheel left the distance at ${after.distance} (was ${before.distance})`);

  // 1x: two seconds of the take's clock from frame 0.
  await slider.fill('0');
  await page.locator('#play').click();
  await page.clock.runFor(2000);
  const played = await page.evaluate(() => window.preview.frameShown());
  const reached = Math.floor(2 / info.frameTime) % info.frameCount;
  const lastKept = Math.floor(reached / info.step) * info.step;
  const previousKept = Math.floor(Math.max(0, reached - 1) / info.step) * info.step;
  ++checked;
  if (played !== lastKept && played !== previousKept) fail(`after 2 s of play, frame ${played}, expected ${lastKept}`);
  await page.locator('#play').click();
  await page.clock.runFor(1000);
  ++checked;
  if ((await page.evaluate(() => window.preview.frameShown())) !== played) fail('the pose moved while paused');
  reportErrors('player page', errors);
  await page.close();
}

// Browsers before Uint8Array.fromBase64 decode through atob: the same
// positions must come out.
async function checkDecodingWithoutFromBase64() {
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.addInitScript(() => { delete Uint8Array.fromBase64; });
  await page.goto(pathToFileURL(file('html')).href);
  const { count, step, samples, fromBase64 } = await page.evaluate(() => {
    const last = window.preview.sampleCount - 1;
    return { count: window.preview.sampleCount, step: window.preview.take.step, samples: [0, last].map((s) => window.preview.positions(s)),
      fromBase64: typeof Uint8Array.fromBase64 };
  });
  ++checked;
  if (fromBase64 !== 'undefined') fail('the page still had Uint8Array.fromBase64');
  [0, count - 1].forEach((s, k) => samples[k].forEach((p, j) => p.forEach((v, axis) => {
    const expected = three.at(s * step)[j][axis];
    close(v, expected, lengthTolerance(expected), `page decoded with atob, frame ${s * step}, ${three.names[j]}[${axis}]`);
  })));
  reportErrors('player page decoded with atob', errors);
  await page.close();
}

// Where the page's camera puts a display-space point, in canvas pixels.
function project(view, p, canvas) {
  const { yaw, pitch, distance, target, fov } = view;
  const eye = [target[0] + distance * Math.cos(pitch) * Math.sin(yaw), target[1] + distance * Math.sin(pitch),
    target[2] + distance * Math.cos(pitch) * Math.cos(yaw)];
  const norm = (v) => { const l = Math.hypot(...v); return v.map((x) => x / l); };
  const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const forward = norm(target.map((t, i) => t - eye[i]));
  const right = norm(cross(forward, [0, 1, 0]));
  const up = cross(right, forward);
  const v = p.map((x, i) => x - eye[i]);
  const focal = canvas.height / 2 / Math.tan(fov / 2);
  const depth = dot(v, forward);
  return [canvas.width / 2 + focal * dot(v, right) / depth, canvas.height / 2 - focal * dot(v, up) / depth];
}

// Every joint shows its dot colour at its projected pixel, and no pixel of
// a dot colour lies away from the joints. Read in the page: the canvas is
// large to ship out.
async function checkPixels(page, expected, what) {
  const found = await page.evaluate(([joints, radius]) => {
    const dotColours = [[0x1f, 0x6f, 0xd1], [0xd0, 0x43, 0x1f], [0x33, 0x33, 0x33]];
    const c = document.getElementById('view');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const isDot = (x, y) => {
      if (x < 0 || y < 0 || x >= c.width || y >= c.height) return false;
      const at = 4 * (y * c.width + x);
      return dotColours.some((colour) => colour.every((v, i) => Math.abs(data[at + i] - v) <= 6));
    };
    const missing = joints.map(([x, y], j) => (isDot(Math.round(x), Math.round(y)) ? -1 : j)).filter((j) => j >= 0);
    let stray = 0;
    for (let y = 0; y < c.height; ++y)
      for (let x = 0; x < c.width; ++x)
        if (isDot(x, y) && !joints.some(([jx, jy]) => Math.hypot(x - jx, y - jy) <= radius)) ++stray;
    return { missing, stray };
  }, [expected, 6.5]);
  checked += expected.length + 1;
  for (const j of found.missing) {
    const [x, y] = expected[j];
    fail(`${what}: no joint drawn at (${x.toFixed(1)}, ${y.toFixed(1)}) for ${three.names[j]}`);
  }
  if (found.stray > 0) fail(`${what}: ${found.stray} pixels of joint colour away from every joint`);
}

function watchErrors(page) {
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  return errors;
}

function reportErrors(what, errors) {
  ++checked;
  for (const error of errors) fail(`${what}: console error: ${error}`);
}

if (problems.length) {
  console.error(`${caseName}: ${problems.length} of ${checked} checks failed:\n  ${problems.slice(0, 40).join('\n  ')}`);
  process.exit(1);
}
console.log(`${caseName}: ${checked} checks passed (screenshots in ${args.work})`);
