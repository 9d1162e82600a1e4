// Holds take_export's forward kinematics against three.js's: the built-in
// walk is exported, read back with BVHLoader and posed frame by frame, and
// every joint's world position must be where demo_world_positions (the
// project's own forward kinematics of the same take) puts it.
//
//   node world_positions.mjs --take-export PATH --positions PATH --work DIR
//                            --frames N --fps F

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { Vector3 } from 'three';
import { BVHLoader } from 'three/addons/loaders/BVHLoader.js';

const { values: args } = parseArgs({
  options: {
    'take-export': { type: 'string' },
    positions: { type: 'string' },
    work: { type: 'string' },
    frames: { type: 'string' },
    fps: { type: 'string' },
  },
});

mkdirSync(args.work, { recursive: true });
const bvh = join(args.work, `world-positions-${args.fps}fps.bvh`);
execFileSync(args['take-export'], ['--demo', '--frames', args.frames, '--fps', args.fps, '-o', bvh], {
  stdio: 'inherit',
});
const ours = JSON.parse(execFileSync(args.positions, [args.frames, args.fps], { maxBuffer: 1 << 28 }).toString());

const { skeleton, clip } = new BVHLoader().parse(readFileSync(bvh, 'utf8'));
const bones = skeleton.bones.filter((bone) => bone.name !== 'ENDSITE');
const problems = [];
if (bones.map((b) => b.name).join(' ') !== ours.joints.join(' '))
  problems.push(`joints: three.js has ${bones.map((b) => b.name).join(' ')}; ours are ${ours.joints.join(' ')}`);
const track = (name, kind) => clip.tracks.find((t) => t.name === `${name}.${kind}`);
const tracks = bones.map((bone) => ({ position: track(bone.name, 'position'), rotation: track(bone.name, 'quaternion') }));

// The file holds 7 significant digits: about 1e-5 cm on a position of a
// metre, 1e-6 rad on an angle, so a micrometre or so on a limb's end.
const tolerance = 1e-3;
let checked = 0;
let worst = 0;
const frameCount = Number(args.frames);
if (tracks[0].position.times.length !== frameCount)
  problems.push(`three.js read ${tracks[0].position.times.length} frames, not ${frameCount}`);
const world = new Vector3();
for (let frame = 0; frame < frameCount && !problems.length; ++frame) {
  bones.forEach((bone, j) => {
    bone.position.fromArray(tracks[j].position.values, 3 * frame);
    bone.quaternion.fromArray(tracks[j].rotation.values, 4 * frame);
  });
  bones[0].updateMatrixWorld(true);
  bones.forEach((bone, j) => {
    bone.getWorldPosition(world);
    const expected = ours.frames[frame].slice(3 * j, 3 * j + 3);
    const off = Math.hypot(world.x - expected[0], world.y - expected[1], world.z - expected[2]);
    worst = Math.max(worst, off);
    ++checked;
    if (!(off <= tolerance) && problems.length < 20)
      problems.push(`frame ${frame} ${bone.name}: three.js puts it at ${world.toArray()}, ours at ${expected}`);
  });
}

const summary = `three.js world positions of the demo at ${args.fps} fps: ${checked} joint positions, largest difference ${worst.toExponential(2)} cm`;
if (problems.length) {
  console.error(`${summary}; problems:`);
  for (const problem of problems) console.error(`  ${problem}`);
  process.exit(1);
}
console.log(summary);
