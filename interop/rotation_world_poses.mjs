// Exports a take whose rotations are given in other forms (world or local
// quaternions, Euler angles of other orders), reads the file with three.js's
// BVHLoader, poses it frame by frame, and holds every joint's world
// orientation and world position against those the take's own values
// imply (worked out here, in rotation_forms.mjs, not by take_export).
//
//   node rotation_world_poses.mjs --take-export PATH --take FILE.json --work DIR

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { parseArgs } from 'node:util';

import { Quaternion, Vector3 } from 'three';
import { BVHLoader } from 'three/addons/loaders/BVHLoader.js';

import { rotate } from './rotation_forms.mjs';
import { loadTake } from './take.mjs';

const { values: args } = parseArgs({
  options: { 'take-export': { type: 'string' }, take: { type: 'string' }, work: { type: 'string' } },
});
mkdirSync(args.work, { recursive: true });
const name = basename(args.take, '.json');
const bvh = join(args.work, `world-poses-${name}.bvh`);
execFileSync(args['take-export'], ['--take', args.take, '-o', bvh], { stdio: 'inherit' });
const take = loadTake(args.take);

// Where the take's values put each joint: its position channels in place
// of its offset (the take's one reading), the parent's world orientation
// carrying it.
const index = new Map(take.joints.map((joint, k) => [joint.name, k]));
function expectedPositions(frame) {
  const positions = [];
  take.joints.forEach((joint, k) => {
    const own = take.frames[k][frame];
    const local = own.position ?? joint.offset ?? [0, 0, 0];
    if (joint.parent == null) {
      positions[k] = local;
    } else {
      const p = index.get(joint.parent);
      const turned = rotate(take.frames[p][frame].world, local);
      positions[k] = positions[p].map((v, axis) => v + turned[axis]);
    }
  });
  return positions;
}

const { skeleton, clip } = new BVHLoader().parse(readFileSync(bvh, 'utf8'));
const bones = skeleton.bones.filter((bone) => bone.name !== 'ENDSITE');
const problems = [];
if (bones.map((b) => b.name).join(' ') !== take.joints.map((j) => j.name).join(' '))
  problems.push(`joints: three.js has ${bones.map((b) => b.name).join(' ')}`);
const track = (bone, kind) => clip.tracks.find((t) => t.name === `${bone}.${kind}`);

// Seven significant digits in the file: about 1e-6 rad on an angle.
const tolerance = { position: 1e-3, quaternion: 1e-5 };
let worstPosition = 0;
let worstQuaternion = 0;
let checked = 0;
const world = new Vector3();
const orientation = new Quaternion();
for (let frame = 0; frame < take.frameCount && !problems.length; ++frame) {
  bones.forEach((bone) => {
    bone.position.fromArray(track(bone.name, 'position').values, 3 * frame);
    bone.quaternion.fromArray(track(bone.name, 'quaternion').values, 4 * frame);
  });
  bones[0].updateMatrixWorld(true);
  const expected = expectedPositions(frame);
  bones.forEach((bone, k) => {
    bone.getWorldPosition(world);
    const off = Math.hypot(world.x - expected[k][0], world.y - expected[k][1], world.z - expected[k][2]);
    bone.getWorldQuaternion(orientation);
    const [w, x, y, z] = take.frames[k][frame].world;
    // q and -q are one orientation.
    const dot = orientation.w * w + orientation.x * x + orientation.y * y + orientation.z * z;
    const turned = Math.hypot(orientation.w - Math.sign(dot) * w, orientation.x - Math.sign(dot) * x,
      orientation.y - Math.sign(dot) * y, orientation.z - Math.sign(dot) * z);
    worstPosition = Math.max(worstPosition, off);
    worstQuaternion = Math.max(worstQuaternion, turned);
    checked += 2;
    if (!(off <= tolerance.position) && problems.length < 20)
      problems.push(`frame ${frame} ${bone.name}: three.js puts it at ${world.toArray()}, the take at ${expected[k]}`);
    if (!(turned <= tolerance.quaternion) && problems.length < 20)
      problems.push(`frame ${frame} ${bone.name}: three.js turns it to ${orientation.toArray()} (x, y, z, w), the take to [${[w, x, y, z]}] (w, x, y, z)`);
  });
}

const summary = `three.js world poses of ${name}: ${checked} orientations and positions, largest differences ${worstQuaternion.toExponential(2)} (quaternion) and ${worstPosition.toExponential(2)} cm`;
if (problems.length) {
  console.error(`${summary}; problems:`);
  for (const problem of problems) console.error(`  ${problem}`);
  process.exit(1);
}
console.log(summary);
