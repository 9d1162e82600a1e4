// The walk rebuilt from sensors, as three.js reads it: the built-in walk is
// made into a sensor file (sensor_walk_source), converted by take_export
// with calibration and root motion from the feet, read back with BVHLoader
// and posed frame by frame. Against the source motion: every joint's
// position relative to the root within 1% of the skeleton's height (3% with
// noise), the root's way from the start within 5% of the distance walked,
// its height within 5% of the skeleton's height.
//
//   node sensor_walk.mjs --take-export PATH --source PATH --work DIR --turn DEG_PER_S --noise DEG

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { Vector3 } from 'three';
import { BVHLoader } from 'three/addons/loaders/BVHLoader.js';

const { values: args } = parseArgs({
  options: {
    'take-export': { type: 'string' },
    source: { type: 'string' },
    work: { type: 'string' },
    turn: { type: 'string' },
    noise: { type: 'string' },
  },
});

mkdirSync(args.work, { recursive: true });
const name = `sensor-walk-${args.turn}-${args.noise}`;
const csv = join(args.work, `${name}.csv`);
const skeletonFile = join(args.work, `${name}-skeleton.bvh`);
const bvh = join(args.work, `${name}.bvh`);
const source = JSON.parse(execFileSync(args.source, [csv, args.turn, args.noise], { maxBuffer: 1 << 28 }).toString());
execFileSync(args['take-export'], ['--demo', '--frames', '1', '-o', skeletonFile], { stdio: 'ignore' });
execFileSync(args['take-export'], ['--take', csv, '--skeleton', skeletonFile, '--calibrate', '0:0.9',
  '--root-motion', 'feet', '-o', bvh], { stdio: 'ignore' });

const { skeleton, clip } = new BVHLoader().parse(readFileSync(bvh, 'utf8'));
const bones = skeleton.bones.filter((bone) => bone.name !== 'ENDSITE');
const problems = [];
if (bones.map((b) => b.name).join(' ') !== source.joints.join(' '))
  problems.push(`joints: three.js has ${bones.map((b) => b.name).join(' ')}; the source's are ${source.joints.join(' ')}`);
const track = (bone, kind) => clip.tracks.find((t) => t.name === `${bone}.${kind}`);
const tracks = bones.map((bone) => ({ position: track(bone.name, 'position'), rotation: track(bone.name, 'quaternion') }));

const world = new Vector3();
let pose = 0, path = 0, height = 0, walked = 0;
let start = null, sourceStart = null, last = null;
for (let frame = 0; frame < source.frames.length && !problems.length; ++frame) {
  const at = frame + source.rest_frames;
  bones.forEach((bone, j) => {
    bone.position.fromArray(tracks[j].position.values, 3 * at);
    bone.quaternion.fromArray(tracks[j].rotation.values, 4 * at);
  });
  bones[0].updateMatrixWorld(true);
  const positions = bones.map((bone) => bone.getWorldPosition(world).toArray());
  const expected = source.frames[frame];
  const root = positions[0], sourceRoot = expected.slice(0, 3);
  bones.forEach((bone, j) => {
    const off = Math.hypot(...[0, 1, 2].map((a) => (positions[j][a] - root[a]) - (expected[3 * j + a] - sourceRoot[a])));
    pose = Math.max(pose, off);
  });
  if (!start) {
    start = root;
    sourceStart = sourceRoot;
    last = sourceRoot;
  }
  path = Math.max(path, Math.hypot((root[0] - start[0]) - (sourceRoot[0] - sourceStart[0]),
    (root[2] - start[2]) - (sourceRoot[2] - sourceStart[2])));
  height = Math.max(height, Math.abs(root[1] - sourceRoot[1]));
  walked += Math.hypot(sourceRoot[0] - last[0], sourceRoot[2] - last[2]);
  last = sourceRoot;
}
const poseShare = Number(args.noise) > 0 ? 0.03 : 0.01;
const percent = (value, of) => `${(100 * value / of).toFixed(2)}%`;
if (!(pose <= poseShare * source.height)) problems.push(`pose error ${percent(pose, source.height)} of the height`);
if (!(path <= 0.05 * walked)) problems.push(`path error ${percent(path, walked)} of ${walked.toFixed(0)} cm walked`);
if (!(height <= 0.05 * source.height)) problems.push(`root height error ${percent(height, source.height)} of the height`);

const summary = `three.js on the sensor walk (turning ${args.turn} deg/s, noise ${args.noise} deg): pose ${percent(pose, source.height)} of the height, path ${percent(path, walked)} of ${walked.toFixed(0)} cm walked, root height ${percent(height, source.height)}`;
if (problems.length) {
  console.error(`${summary}; problems:`);
  for (const problem of problems) console.error(`  ${problem}`);
  process.exit(1);
}
console.log(summary);
