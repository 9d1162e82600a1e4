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
//  - both are named after the take (never the output), stand on the floor
//    the feet reach over the take (the skeleton's lowest point without
//    feet) and state the skeleton's height; the player's grid states its
//    spacing;
//  - the player's first view frames every pose from three-quarters in
//    front, the figure most of the view's height, and reset returns there;
//    speed, loop, steps and keys work on a fake clock; one finger orbits
//    and two pinch, through the browser's touch emulation;
//  - the sheet's root path labels never overlap, at 16 and 64 poses too.
// Screenshots stay in the work directory.
//
//   node check_preview.mjs --take-export PATH --work DIR
//                          (--demo [--frames N] [--fps F] | --take FILE.json|FILE.bvh)
//                          [--up y|z | --up auto --expect-up y|z] [--person] [--exports-only]
// --person: the take (a BVH file) is a person standing whose position
// channels repeat their joints' OFFSETs, as in a research dataset's layout:
// every pose must extend further along the up axis than across it, and
// every bone keep its OFFSET's length (not twice it, as when position
// channels are added to the OFFSET).
// --exports-only: run the exports and stop, for sanitizer builds: their
// take_export writes the same bytes as the build that checks them here.

import { execFileSync } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { basename, delimiter, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

import { chromium } from 'playwright-core';

import { BVHLoader } from 'three/addons/loaders/BVHLoader.js';

import { worldPositions } from './three_world.mjs';

const { values: args } = parseArgs({
  options: {
    'take-export': { type: 'string' },
    work: { type: 'string' },
    demo: { type: 'boolean', default: false },
    take: { type: 'string' },
    up: { type: 'string', default: 'y' },
    'expect-up': { type: 'string' },
    person: { type: 'boolean', default: false },
    'exports-only': { type: 'boolean', default: false },
    frames: { type: 'string' },
    fps: { type: 'string' },
  },
});

const caseName = args.demo ? `demo${args.frames ? `-${args.frames}` : ''}` : basename(args.take).replace(/\.(json|bvh)$/, '');
const title = args.demo ? 'the built-in walk' : basename(args.take);
mkdirSync(args.work, { recursive: true });
// Screenshots of an earlier run would pass for this one's.
for (const name of readdirSync(args.work))
  // (Only this case's: "demo-" would also match the pictures of "demo-60000".)
  if (name.startsWith(`${caseName}-`) && /^-(contact-sheet|player)/.test(name.slice(caseName.length)) && name.endsWith('.png'))
    rmSync(join(args.work, name));
const file = (extension) => join(args.work, `${caseName}.${extension}`);
const source = args.demo ? ['--demo', ...(args.frames ? ['--frames', args.frames] : []), ...(args.fps ? ['--fps', args.fps] : [])]
  : ['--take', args.take];
execFileSync(args['take-export'], [...source, '-o', file('bvh'), '--preview', file('svg'), '--up', args.up], { stdio: 'inherit' });
execFileSync(args['take-export'], [...source, '-o', '/dev/null', '--preview', file('html'), '--up', args.up], { stdio: 'inherit' });
for (const poses of [16, 64])
  execFileSync(args['take-export'], [...source, '--preview', file(`${poses}.svg`), '--preview-poses', String(poses), '--up', args.up],
    { stdio: 'inherit' });
if (args['exports-only']) {
  console.log(`${caseName}: exported; the pages are checked in the builds without sanitizers`);
  process.exit(0);
}
const problems = [];
const fail = (text) => problems.push(text);
let checked = 0;
const close = (actual, expected, tolerance, what) => {
  ++checked;
  if (!(Math.abs(actual - expected) <= tolerance)) fail(`${what}: ${actual}, expected ${expected}`);
};
// The BVH file holds 7 significant digits and the page 32-bit floats.
const lengthTolerance = (value) => 1e-3 + 2e-6 * Math.abs(value);
const three = worldPositions(file('bvh'));
const pageTake = JSON.parse(readFileSync(file('html'), 'utf8').match(/<script id="take" type="application\/json">(.*?)<\/script>/s)[1]);
const upAxis = pageTake.up === 'z' ? 2 : 1;
// --up auto must find the axis the take stands along.
const expectedUp = args.up === 'auto' ? args['expect-up'] : args.up;
if (pageTake.up !== expectedUp) throw new Error(`the page stands along ${pageTake.up}, expected ${expectedUp}`);

// The floor and the height by this script's own reading: feet by their
// names and what hangs below them, or every joint; over the frames the page
// keeps and the last.
const feet = (() => {
  const named = three.names.map((name) => /foot|toe|ankle|heel/i.test(name));
  const below = named.slice();
  three.parents.forEach((parent, j) => { if (parent >= 0 && below[parent]) below[j] = true; });
  return below.some((v) => v) ? below : below.map(() => true);
})();
const measuredFrames = [];
for (let frame = 0; frame < three.frameCount; frame += pageTake.step) measuredFrames.push(frame);
if (measuredFrames.at(-1) !== three.frameCount - 1) measuredFrames.push(three.frameCount - 1);
let floor = Infinity, figureHeight = 0;
for (const frame of measuredFrames) {
  const heights = three.at(frame).map((p) => p[upAxis]);
  heights.forEach((h, j) => { if (feet[j]) floor = Math.min(floor, h); });
  figureHeight = Math.max(figureHeight, Math.max(...heights) - Math.min(...heights));
}
if (args.person) {
  const input = new BVHLoader().parse(readFileSync(args.take, 'utf8')).skeleton.bones;
  const offsetLength = new Map(input.filter((bone) => bone.name !== 'ENDSITE').map((bone) => [bone.name, bone.position.length()]));
  for (const frame of measuredFrames) {
    const pose = three.at(frame);
    const extent = (axis) => Math.max(...pose.map((p) => p[axis])) - Math.min(...pose.map((p) => p[axis]));
    ++checked;
    if (![0, 1, 2].every((axis) => axis === upAxis || extent(axis) < extent(upAxis)))
      fail(`frame ${frame}: the figure is not upright along ${pageTake.up} (extents ${[0, 1, 2].map(extent)})`);
    three.parents.forEach((parent, j) => {
      if (parent < 0 || !offsetLength.has(three.names[j])) return;
      const length = Math.hypot(...pose[j].map((v, axis) => v - pose[parent][axis]));
      close(length, offsetLength.get(three.names[j]), 1e-3 * Math.max(1, length), `frame ${frame}: the bone to ${three.names[j]}`);
    });
  }
}
// A person's height in metres or centimetres is named as such.
const unitsWord = figureHeight >= 1.2 && figureHeight <= 2.3 ? 'metres' : figureHeight >= 120 && figureHeight <= 230 ? 'centimetres' : null;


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
  hasTouch: true,
});

try {
  // Anything but the file itself would be a network request.
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  await context.route((url) => url.protocol !== 'file:', (route) => route.abort());

  await checkContactSheet();
  await checkPathLabels();
  await checkPlayer();
  await checkFirstView();
  await checkPlayback();
  await checkTouch();
  await checkDecodingWithoutFromBase64();

  const pages = [pathToFileURL(file('svg')).href, pathToFileURL(file('html')).href, pathToFileURL(file('16.svg')).href,
    pathToFileURL(file('64.svg')).href];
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
        floor: (() => { const line = g.querySelector('line[data-floor]'); return line && { y: Number(line.getAttribute('y1')) }; })(),
        joints: Array.from(g.querySelectorAll('circle[data-joint]'), (c) => {
          const box = c.getBoundingClientRect();
          return { index: Number(c.dataset.joint), name: c.textContent, x: box.x + box.width / 2, y: box.y + box.height / 2 };
        }),
      })),
      title: document.querySelector('title').textContent,
      heading: document.querySelector('svg > text').textContent,
      texts: Array.from(document.querySelectorAll('text'), (t) => t.textContent),
    };
  });
  ++checked;
  if (sheet.tag !== 'svg' || sheet.parserError) fail(`the contact sheet did not render as SVG (${sheet.tag})`);
  checked += 3;
  if (sheet.title !== `${title} \u2014 take_export preview`) fail(`the sheet is titled "${sheet.title}"`);
  if (sheet.heading !== title) fail(`the sheet's heading reads "${sheet.heading}"`);
  checkHeightText(sheet.texts.find((t) => t.startsWith('Skeleton ')), 'the sheet');
  if (!sheet.texts.includes('floor')) fail('the sheet labels no floor');
  if (sheet.poses.length < 2) fail(`the contact sheet shows ${sheet.poses.length} poses`);
  for (const pose of sheet.poses) {
    const world = three.at(pose.frame);
    if (!world) { fail(`pose of frame ${pose.frame}, which three.js does not have`); continue; }
    if (pose.joints.length !== three.names.length) fail(`${pose.view} ${pose.frame}: ${pose.joints.length} joints drawn`);
    // The floor line lies where the lowest foot of the take lands under this
    // pose's map, and no foot of the pose is drawn below it.
    const floorPoint = [0, 0, 0];
    floorPoint[upAxis] = floor;
    const m = pose.map;
    const floorY = m[4] * floorPoint[0] + m[5] * floorPoint[1] + m[6] * floorPoint[2] + m[7];
    ++checked;
    if (!pose.floor) fail(`${pose.view} ${pose.frame}: no floor line`);
    else {
      close(pose.floor.y, floorY, 0.5, `${pose.view} view, frame ${pose.frame}, the floor's row`);
      for (const joint of pose.joints)
        if (feet[joint.index] && !(joint.y <= pose.floor.y + 0.5)) fail(`${pose.view} ${pose.frame}: ${joint.name} drawn below the floor`);
    }
    for (const joint of pose.joints) {
      const p = world[joint.index];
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
  const named = await page.evaluate(() => ({ title: document.title, heading: document.getElementById('title').textContent,
    scale: document.getElementById('scale').textContent, grid: document.getElementById('grid-note').textContent,
    gridStep: window.preview.gridStep, floor: window.preview.floor, keys: document.getElementById('keys').textContent }));
  checked += 5;
  if (named.title !== `${title} \u2014 take_export preview`) fail(`the page is titled "${named.title}"`);
  if (named.heading !== title) fail(`the page's heading reads "${named.heading}"`);
  checkHeightText(named.scale, 'the page');
  close(named.floor, floor, lengthTolerance(floor), 'the page\'s floor');
  if (named.grid !== `Grid squares of ${named.gridStep} file unit${named.gridStep === 1 ? '' : 's'}` || !(named.gridStep > 0))
    fail(`the grid says "${named.grid}" (spacing ${named.gridStep})`);
  for (const key of ['Space', '\u2190', '\u2192', 'Home', 'End', '[', ']', 'L', 'F', 'R'])
    if (!named.keys.includes(key)) fail(`the keys written on the page leave out ${key}`);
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
  const display = pageTake.up === 'z' ? ([x, y, z]) => [x, z, -y] : (p) => p;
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
  await checkFloorRow(page, info, display);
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

// "Skeleton 141.8 file units tall, a person's height in centimetres": the
// height this script measures, and the units where a person's height
// suggests them.
function checkHeightText(text, where) {
  checked += 2;
  const match = /^Skeleton (-?[0-9.]+) file units? tall(, a person's height in (metres|centimetres))?/.exec(text || '');
  if (!match) { fail(`${where} states no height: "${text}"`); return; }
  close(Number(match[1]), figureHeight, Math.max(1e-3, 6e-4 * figureHeight), `${where}'s height`);
  if ((match[3] || null) !== unitsWord) fail(`${where} says "${text}", the height being ${figureHeight}`);
}

// The floor's row on the canvas: a camera level with the floor this script
// measured, at the kept frame where the feet are lowest, sees the ground
// grid as one row of pixels, with the lowest foot's dot on it.
async function checkFloorRow(page, info, display) {
  let lowest = { sample: 0, joint: -1, height: Infinity };
  for (let s = 0; s < info.sampleCount; ++s)
    three.at(s * info.step).forEach((p, j) => { if (feet[j] && p[upAxis] < lowest.height) lowest = { sample: s, joint: j, height: p[upAxis] }; });
  const pose = three.at(lowest.sample * info.step).map(display);
  const heights = pose.map((p) => p[1]);
  const view = { yaw: 0.7, pitch: 0, distance: 3 * (Math.max(...heights) - floor + 1e-3), fov: 40 * Math.PI / 180,
    target: [pose[lowest.joint][0], floor, pose[lowest.joint][2]], follow: false };
  await page.evaluate((v) => window.preview.setView(v), view);
  await page.evaluate((s) => window.preview.show(s), lowest.sample);
  // Anything drawn in the outer quarters, away from the figure, is ground:
  // grid and trail.
  const rows = await page.evaluate(() => {
    const c = document.getElementById('view');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const background = [0xf6, 0xf6, 0xf2];
    const found = new Map();
    for (let y = 0; y < c.height; ++y)
      for (let x = 0; x < c.width; ++x) {
        if (x > c.width / 4 && x < 3 * c.width / 4) continue;
        const at = 4 * (y * c.width + x);
        if (background.some((v, i) => Math.abs(data[at + i] - v) > 10)) found.set(y, (found.get(y) || 0) + 1);
      }
    return [...found.entries()];
  });
  const middle = info.canvas.height / 2;
  const onRow = rows.filter(([y]) => Math.abs(y + 0.5 - middle) <= 1.5).reduce((sum, [, n]) => sum + n, 0);
  const off = rows.filter(([y]) => Math.abs(y + 0.5 - middle) > 1.5).reduce((sum, [, n]) => sum + n, 0);
  checked += 2;
  if (!(onRow > info.canvas.width / 3)) fail(`the ground grid is not the canvas's middle row seen level with the floor (${onRow} pixels there)`);
  if (off > 0) fail(`${off} pixels of ground grid off the floor's row, seen level with the floor`);
  const foot = project(view, pose[lowest.joint], info.canvas);
  close(foot[1], middle, 0.5, `the lowest foot's row (${three.names[lowest.joint]}, frame ${lowest.sample * info.step})`);
  await checkPixels(page, [foot], `the lowest foot on the floor's row`, [lowest.joint]);
  await page.screenshot({ path: join(args.work, `${caseName}-player-floor.png`) });
}

// The sheets of 16 and 64 poses: no two labels of the root's path overlap.
async function checkPathLabels() {
  for (const poses of [16, 64]) {
    const page = await context.newPage();
    await page.goto(pathToFileURL(file(`${poses}.svg`)).href);
    const boxes = await page.evaluate(() => Array.from(document.querySelectorAll('g[data-view="top"] text'), (t) => {
      const b = t.getBBox();
      return { text: t.textContent, left: b.x, top: b.y, right: b.x + b.width, bottom: b.y + b.height };
    }));
    const frameLabels = boxes.filter((b) => /^[0-9]+$/.test(b.text)).length;
    // Two marks of posed frames at least apart on the path, two labels at
    // least (a root that stays put has one place for one label).
    const marks = await page.evaluate(() => Array.from(document.querySelectorAll('g[data-view="top"] circle[data-frame]'),
      (c) => [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))]));
    const apart = marks.some(([x, y]) => Math.hypot(x - marks[0][0], y - marks[0][1]) > 40);
    checked += 2;
    if (!(frameLabels >= (apart ? 2 : 1))) fail(`${poses} poses: ${frameLabels} frame labels on the root path`);
    for (let i = 0; i < boxes.length; ++i)
      for (let k = i + 1; k < boxes.length; ++k) {
        const a = boxes[i], b = boxes[k];
        if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
          fail(`${poses} poses: the path's labels "${a.text}" and "${b.text}" overlap`);
      }
    if (poses === 64) {
      const sheet = await page.evaluate(() => [Number(document.documentElement.getAttribute('width')), Number(document.documentElement.getAttribute('height'))]);
      await page.setViewportSize({ width: Math.ceil(sheet[0]), height: Math.ceil(sheet[1]) });
      await page.screenshot({ path: join(args.work, `${caseName}-contact-sheet-64.png`) });
    }
    await page.close();
  }
}

// The view a fresh page opens with: every kept pose inside the canvas, the
// first filling most of its height, seen from 25 to 55 degrees off the way
// the figure faces (by its joints' sides); reset comes back to it.
async function checkFirstView() {
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(pathToFileURL(file('html')).href);
  const display = pageTake.up === 'z' ? ([x, y, z]) => [x, z, -y] : (p) => p;
  const { first, canvas, sampleCount, step } = await page.evaluate(() => {
    const c = document.getElementById('view');
    return { first: window.preview.view(), canvas: { width: c.width, height: c.height }, sampleCount: window.preview.sampleCount,
      step: window.preview.take.step };
  });
  const samples = sampleCount <= 60 ? Array.from({ length: sampleCount }, (_, s) => s)
    : Array.from({ length: 60 }, (_, i) => Math.round(i * (sampleCount - 1) / 59));
  let outside = 0, share = 0;
  for (const s of samples) {
    const view = await page.evaluate((i) => { window.preview.show(i); return window.preview.view(); }, s);
    const ys = [];
    for (const p of three.at(s * step).map(display)) {
      const [x, y] = project(view, p, canvas);
      if (!(x >= 0 && x <= canvas.width && y >= 0 && y <= canvas.height)) ++outside;
      ys.push(y);
    }
    share = Math.max(share, (Math.max(...ys) - Math.min(...ys)) / canvas.height);
  }
  checked += 2;
  if (outside > 0) fail(`the first view leaves ${outside} joint positions of the kept poses outside the canvas`);
  if (!(share >= 0.5)) fail(`the figure takes at most ${(100 * share).toFixed(0)} % of the first view's height`);
  // Facing: from the mean of the right side's joints to the left's,
  // crossed with up, over the take; +Z when the names give no two sides.
  const sideOf = (name) => (/left/i.test(name) ? 1 : /right/i.test(name) ? -1 : 0);
  const lefts = three.names.filter((n) => sideOf(n) > 0).length, rights = three.names.filter((n) => sideOf(n) < 0).length;
  const across = [0, 0];
  if (lefts && rights)
    for (const frame of measuredFrames.filter((_, i) => i % Math.ceil(measuredFrames.length / 500) === 0))
      three.at(frame).map(display).forEach((p, j) => {
        const side = sideOf(three.names[j]);
        if (!side) return;
        across[0] += p[0] / (side > 0 ? lefts : -rights);
        across[1] += p[2] / (side > 0 ? lefts : -rights);
      });
  const facing = Math.hypot(...across) > 0 ? Math.atan2(-across[1], across[0]) : 0;
  const off = Math.abs(((first.yaw - facing) * 180 / Math.PI + 540) % 360 - 180);
  ++checked;
  if (!(off >= 25 && off <= 55)) fail(`the first view looks from ${off.toFixed(1)} degrees off the figure's front`);
  await page.evaluate(() => window.preview.show(0));
  const box = await page.locator('#view').boundingBox();
  await page.mouse.move(box.x + 200, box.y + 200);
  await page.mouse.down();
  await page.mouse.move(box.x + 300, box.y + 260, { steps: 3 });
  await page.mouse.up();
  await page.mouse.wheel(0, 400);
  const turned = await page.evaluate(() => window.preview.view());
  await page.locator('#reset').click();
  const reset = await page.evaluate(() => window.preview.view());
  checked += 2;
  if (Math.abs(turned.yaw - first.yaw) < 0.5) fail('the drag before the reset did not turn the view');
  for (const key of ['yaw', 'pitch', 'distance', 'follow'])
    if (!(key === 'follow' ? reset[key] === first[key] : Math.abs(reset[key] - first[key]) <= 1e-9 * Math.max(1, Math.abs(first[key]))))
      fail(`reset left ${key} at ${reset[key]}, the first view's being ${first[key]}`);
  if (reset.target.some((v, i) => Math.abs(v - first.target[i]) > 1e-9 * Math.max(1, Math.abs(v)))) fail(`reset left the target at ${reset.target}`);
  await page.screenshot({ path: join(args.work, `${caseName}-player-first-view.png`) });
  reportErrors('player page, first view', errors);
  await page.close();
}

// Speed, loop, steps and keys on a fake clock.
async function checkPlayback() {
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.clock.install({ time: 0 });
  await page.goto(pathToFileURL(file('html')).href);
  await page.clock.pauseAt(60000);
  const { frameTime, frameCount, step, sampleCount, speeds } = await page.evaluate(() => ({
    frameTime: window.preview.take.frameTime, frameCount: window.preview.take.frameCount, step: window.preview.take.step,
    sampleCount: window.preview.sampleCount,
    speeds: Array.from(document.querySelectorAll('#speed option'), (o) => [o.value, o.textContent]),
  }));
  ++checked;
  for (const speed of ['0.25', '0.5', '1', '2'])
    if (!speeds.some(([value, text]) => value === speed && text === `${speed}\u00d7`)) fail(`no speed ${speed}\u00d7 to choose (${speeds})`);
  const kept = (frame) => Math.floor(frame / step) * step;
  const shown = () => page.evaluate(() => window.preview.frameShown());
  const playing = () => page.evaluate(() => window.preview.playing());
  // A second of the clock at each speed, from frame 0, looping.
  for (const speed of ['0.25', '0.5', '2']) {
    await page.evaluate(() => window.preview.show(0));
    await page.locator('#speed').selectOption(speed);
    await page.locator('#play').click();
    await page.clock.runFor(1000);
    const frame = await shown();
    await page.locator('#play').click();
    // The last animation frame may come up to 17 ms before the second ends.
    const reached = Math.floor(Number(speed) / frameTime + 1e-9);
    const slack = Math.ceil(Number(speed) * 0.017 / frameTime);
    const allowed = Array.from({ length: slack + 1 }, (_, k) => kept(Math.max(0, reached - k) % frameCount));
    ++checked;
    if (!allowed.includes(frame)) fail(`after 1 s at ${speed}\u00d7, frame ${frame}, expected ${allowed[0]}`);
  }
  // Loop off: play stops on the last frame.
  await page.locator('#speed').selectOption('2');
  await page.locator('#loop').uncheck();
  // From a second of the take before its end: 1.5 s of the clock at 2x
  // reach past it.
  await page.evaluate((s) => window.preview.show(s), Math.max(0, sampleCount - 1 - Math.ceil(1 / (frameTime * step))));
  await page.locator('#play').click();
  await page.clock.runFor(1500);
  checked += 2;
  if ((await shown()) !== kept(frameCount - 1)) fail(`without loop, play ended on frame ${await shown()}`);
  if (await playing()) fail('without loop, play went on past the last frame');
  // Steps: the buttons and the keys, one kept frame at a time.
  await page.evaluate(() => window.preview.show(0));
  await page.locator('#next').click();
  await page.locator('#next').click();
  await page.locator('#previous').click();
  checked += 1;
  if ((await shown()) !== Math.min(1, sampleCount - 1) * step) fail(`next, next, previous left frame ${await shown()}`);
  await page.locator('#view').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('End');
  const atEnd = await shown();
  await page.keyboard.press('Home');
  const atStart = await shown();
  await page.locator('#speed').selectOption('1');
  await page.keyboard.press(']');
  const faster = await page.evaluate(() => window.preview.speed());
  await page.keyboard.press('[');
  await page.keyboard.press('[');
  const slower = await page.evaluate(() => window.preview.speed());
  await page.keyboard.press('l');
  const loops = await page.evaluate(() => window.preview.loops());
  await page.keyboard.press(' ');
  const played = await playing();
  checked += 5;
  if (atEnd !== kept(frameCount - 1) || atStart !== 0) fail(`End and Home showed frames ${atEnd} and ${atStart}`);
  if (faster !== 2 || slower !== 0.5) fail(`] and [ [ from 1x gave ${faster} and ${slower}`);
  if (!loops) fail('L did not turn looping back on');
  if (!played) fail('space did not start play');
  const rate = await page.locator('#rate').textContent();
  if (!rate.includes(`${Number((0.5 / frameTime).toFixed(3))} fps`)) fail(`at 0.5x the rate reads "${rate}"`);
  await page.screenshot({ path: join(args.work, `${caseName}-player-controls.png`) });
  reportErrors('player page, playback', errors);
  await page.close();
}

// Touch through the browser's emulation: one finger dragged 100 px to the
// right turns the yaw by 1 (as a mouse does), two fingers spread from 100
// to 200 px apart halve the distance.
async function checkTouch() {
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(pathToFileURL(file('html')).href);
  const cdp = await context.newCDPSession(page);
  const box = await page.locator('#view').boundingBox();
  const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
  const before = await page.evaluate(() => window.preview.view());
  await touch('touchStart', [[cx, cy]]);
  for (let i = 1; i <= 4; ++i) await touch('touchMove', [[cx + 25 * i, cy]]);
  await touch('touchEnd', []);
  const orbited = await page.evaluate(() => window.preview.view());
  await touch('touchStart', [[cx - 50, cy], [cx + 50, cy]]);
  for (let i = 1; i <= 5; ++i) await touch('touchMove', [[cx - 50 - 10 * i, cy], [cx + 50 + 10 * i, cy]]);
  await touch('touchEnd', []);
  const pinched = await page.evaluate(() => window.preview.view());
  checked += 3;
  if (!(Math.abs(orbited.yaw - (before.yaw - 1)) < 1e-6)) fail(`a 100 px one-finger drag turned the yaw from ${before.yaw} to ${orbited.yaw}`);
  if (!(Math.abs(pinched.distance - orbited.distance / 2) <= 1e-6 * orbited.distance))
    fail(`spreading two fingers from 100 to 200 px took the distance from ${orbited.distance} to ${pinched.distance}`);
  if (Math.abs(pinched.yaw - orbited.yaw) > 1e-9) fail('the pinch turned the view');
  reportErrors('player page, touch', errors);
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
async function checkPixels(page, expected, what, indices = expected.map((_, j) => j)) {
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
    fail(`${what}: no joint drawn at (${x.toFixed(1)}, ${y.toFixed(1)}) for ${three.names[indices[j]]}`);
  }
  if (found.stray > 0 && expected.length === three.names.length) fail(`${what}: ${found.stray} pixels of joint colour away from every joint`);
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
