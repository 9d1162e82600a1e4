// Exports a take with take_export, reads the file back with a real BVH
// reader and checks what the reader understood against the take: joint
// names and order, parents, offsets, End Sites, frame count, frame time and
// every frame's translation and rotation (which also proves the channel
// layout, since a misread CHANNELS line moves every later value).
//
//   node check.mjs --reader three|assimp --take-export PATH --work DIR
//                  (--demo | --take FILE.json)
//
// A joint's translation is its position channels where it has them, in
// place of its offset: the take's one reading, which every reader must find
// in the file whether it adds the OFFSET to the channels (three.js) or not
// (assimp).

import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { basename, join } from 'node:path';
import { parseArgs } from 'node:util';

import { loadTake } from './take.mjs';

const { values: args } = parseArgs({
  options: {
    reader: { type: 'string' },
    'take-export': { type: 'string' },
    work: { type: 'string' },
    demo: { type: 'boolean', default: false },
    take: { type: 'string' },
  },
});

const reader = await import(`./read_${args.reader}.mjs`);
const caseName = args.demo ? 'demo' : basename(args.take, '.json');
mkdirSync(args.work, { recursive: true });
const bvh = join(args.work, `${args.reader}-${caseName}.bvh`);

let takePath = args.take;
if (args.demo) {
  takePath = join(args.work, `${args.reader}-demo.json`);
  execFileSync(args['take-export'], ['--demo', '-o', bvh, '--save-take', takePath], { stdio: 'inherit' });
} else {
  execFileSync(args['take-export'], ['--take', takePath, '-o', bvh], { stdio: 'inherit' });
}
const take = loadTake(takePath);
const reading = reader.readBvh(bvh);

const problems = [];
const fail = (text) => problems.push(text);
let checked = 0;

function near(actual, expected, tolerance, what) {
  ++checked;
  if (!(Math.abs(actual - expected) <= tolerance.absolute + tolerance.relative * Math.abs(expected)))
    fail(`${what}: read ${actual}, the take has ${expected}`);
}
const lengths = { absolute: 1e-4, relative: 1e-5 };
const angles = { absolute: 1e-4, relative: 0 };

function sameQuaternion(actual, expected, what) {
  // q and -q are the same rotation.
  const sign = actual.reduce((sum, v, i) => sum + v * expected[i], 0) < 0 ? -1 : 1;
  actual.forEach((v, i) => near(sign * v, expected[i], angles, `${what} quaternion[${i}]`));
}

if (reading.failure) {
  fail(`${reader.readerName} failed: ${reading.failure}; messages: ${JSON.stringify(reading.messages)}`);
} else {
  if (reading.messages.length) fail(`reader messages: ${JSON.stringify(reading.messages)}`);
  const names = reading.joints.map((j) => j.name).join(' ');
  const expectedNames = take.joints.map((j) => j.name).join(' ');
  if (names !== expectedNames) fail(`joints read: ${names}; the take has: ${expectedNames}`);
  if (reading.frameCount !== take.frameCount) fail(`frames read: ${reading.frameCount}, the take has ${take.frameCount}`);
  if (reading.frameTime !== null) near(reading.frameTime, take.frameTime, { absolute: 0, relative: 1e-5 }, 'frame time');

  take.joints.forEach((joint, j) => {
    const read = reading.joints[j];
    if (!read || read.name !== joint.name) return;
    if (read.parent !== joint.parent) fail(`${joint.name}: parent read ${read.parent}, the take has ${joint.parent}`);
    const isLeaf = !take.joints.some((other) => other.parent === joint.name);
    if (read.endSites !== (isLeaf ? 1 : 0)) fail(`${joint.name}: ${read.endSites} End Sites read`);
    // A joint without offset sits at its parent's origin. Under position
    // channels the OFFSET is written 0 0 0, or carries channels that
    // repeat it, so only the translation below tells.
    const offset = joint.offset ?? [0, 0, 0];
    if (!joint.position)
      offset.forEach((v, axis) => near(read.offset[axis], v, lengths, `${joint.name} offset[${axis}]`));

    for (let i = 0; i < take.frameCount && i < reading.frameCount; ++i) {
      const expected = take.frames[j][i];
      const translation = expected.position ?? offset;
      const got = reading.frames[j][i];
      translation.forEach((v, axis) =>
        near(got.translation[axis], v, lengths, `${joint.name} frame ${i} translation[${axis}]`),
      );
      sameQuaternion(got.rotation, expected.rotation, `${joint.name} frame ${i}`);
    }
  });
}

const summary = `${reader.readerName}: ${caseName}: ${take.joints.length} joints, ${take.frameCount} frames, ${checked} values checked`;
if (problems.length) {
  console.error(`${summary}; ${problems.length} problems:`);
  for (const problem of problems.slice(0, 20)) console.error(`  ${problem}`);
  process.exit(1);
}
console.log(summary);
