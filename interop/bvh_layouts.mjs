// BVH files in the layouts found in the wild, each written from one known
// motion, read and re-exported by take_export. The input means what assimp
// (and Blender) read in it: position channels are a joint's translation in
// place of its OFFSET. In the output, three.js's BVHLoader (which adds the
// two) and assimp must both find that world position for every joint and
// End Site at every frame, and so must take_export's own preview of the
// input, standing up the way --up auto says; the output re-exports byte for
// byte.
//
//   node bvh_layouts.mjs --take-export PATH --work DIR --layout NAME [--assimp]
//
// Without --assimp, three.js's reading of the input stands in for assimp's
// where the two agree (no position channels over a non-zero OFFSET).
//
// The motion: Hips (moving and turning) -> Spine -> Head (End Site at the
// head top), Hips -> LeftLeg -> LeftFoot (End Site at the toes), every joint
// turning about all three axes except where a layout lists fewer channels.

import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { Euler, MathUtils, Quaternion, Vector3 } from 'three';
import { BVHLoader } from 'three/addons/loaders/BVHLoader.js';
import { readFileSync } from 'node:fs';

import { previewPoses } from './preview_poses.mjs';

const { values: args } = parseArgs({
  options: {
    'take-export': { type: 'string' },
    work: { type: 'string' },
    layout: { type: 'string' },
    assimp: { type: 'boolean', default: false },
  },
});

const frameCount = 24;
const skeleton = [
  { name: 'Hips', parent: null, offset: [0, 90, 0] },
  { name: 'Spine', parent: 'Hips', offset: [0, 12.5, -1] },
  { name: 'Head', parent: 'Spine', offset: [0, 30, 2], endSite: [0, 18, 1.5] },
  { name: 'LeftLeg', parent: 'Hips', offset: [9, -4, 0] },
  { name: 'LeftFoot', parent: 'LeftLeg', offset: [0, -42, 0], endSite: [0, -6, 14] },
];

// Angles (degrees) about X, Y and Z of joint j at frame i; `axes` limits
// the motion to the axes a layout lists.
function turn(j, i, axes = 'XYZ') {
  const t = (2 * Math.PI * i) / frameCount;
  const q = new Quaternion();
  for (const [k, axis] of ['X', 'Y', 'Z'].entries()) {
    if (!axes.includes(axis)) continue;
    const degrees = (20 + 7 * j + 11 * k) * Math.sin(t + j + 2 * k) + 10 * k - 5 * j;
    const v = new Vector3(k === 0 ? 1 : 0, k === 1 ? 1 : 0, k === 2 ? 1 : 0);
    q.multiply(new Quaternion().setFromAxisAngle(v, MathUtils.degToRad(degrees)));
  }
  return q;
}
const position = (i) => [3 * Math.sin((2 * Math.PI * i) / frameCount), 2 * Math.cos(i), 4 * i];
// What position channels hold unless a layout says otherwise: the root's
// path, small translations elsewhere.
const movement = (joint, j, i) => (joint.parent ? [1.5 * Math.sin(i), 0.5 * i, -Math.cos(i)] : position(i));
// The research datasets' noise around a repeated OFFSET: a few millionths,
// below what seven digits of the joint's offset resolve.
const noise = (j, i, k) => 3e-6 * Math.sin(7 * i + 3 * j + k);
const repeatOffset = (joint, j, i) => joint.offset.map((v, k) => v + noise(j, i, k));

// A layout: per joint the CHANNELS list (rotation order, subsets, position
// channels anywhere), and how the text is laid out.
const orders = ['XYZ', 'XZY', 'YXZ', 'YZX', 'ZXY', 'ZYX'];
const rotationsIn = (order) => [...order].map((axis) => `${axis}rotation`);
const everyJoint = (order, root = ['Xposition', 'Yposition', 'Zposition', ...rotationsIn(order)]) =>
  Object.fromEntries(skeleton.map((joint) => [joint.name, joint.parent ? rotationsIn(order) : root]));
const sixEverywhere = (order) =>
  Object.fromEntries(skeleton.map((joint) => [joint.name, ['Xposition', 'Yposition', 'Zposition', ...rotationsIn(order)]]));

// The odd layouts keep rotation channels in X Y Z order (or a subset in
// that order), so that each tests one thing; the orders have their own.
const layouts = {
  ...Object.fromEntries(orders.map((order) => [`order_${order}`, { channels: everyJoint(order) }])),
  tabs_crlf: { channels: everyJoint('XYZ'), indent: '\t', newline: '\r\n', separator: '\t' },
  rotation_before_position: {
    channels: everyJoint('XYZ', [...rotationsIn('XYZ'), 'Zposition', 'Xposition', 'Yposition']),
  },
  positions_on_joints: {
    channels: { ...everyJoint('XYZ'), Spine: ['Yposition', 'Xrotation', 'Xposition', 'Yrotation', 'Zrotation', 'Zposition'] },
  },
  partial_channels: {
    channels: { ...everyJoint('XYZ'), Head: ['Yrotation'], LeftFoot: ['Xrotation', 'Zrotation'], Spine: [] },
  },
  partial_out_of_order: { channels: { ...everyJoint('XYZ'), Head: ['Zrotation', 'Xrotation'], LeftFoot: ['Yrotation', 'Xrotation'] } },
  exponent_numbers: { channels: everyJoint('XYZ'), number: (v) => v.toExponential(9) },
  everything_at_once: {
    channels: { ...everyJoint('ZXY', [...rotationsIn('ZYX'), 'Yposition', 'Zposition', 'Xposition']), Head: ['Yrotation', 'Zrotation'] },
    indent: '\t', newline: '\r\n', number: (v) => v.toExponential(12),
  },
  // A research dataset's layout: six channels on every joint, the position
  // channels of all but the root repeating the OFFSET (to a few millionths).
  dataset_six_channels: {
    channels: sixEverywhere('ZXY'),
    rootOffset: [0, 0, 0],
    positions: (joint, j, i) => (joint.parent ? repeatOffset(joint, j, i) : movement(joint, j, i)),
    says: 'position channels of 4 joints equal to their offsets dropped',
  },
  // The root's rest position in its OFFSET, absolute positions in its
  // channels: three.js would count the rest position twice.
  rest_offset_absolute_positions: {
    channels: everyJoint('XYZ'),
    positions: (joint, j, i) => position(i).map((v, k) => v + joint.offset[k]),
    says: 'offset of 1 joint set to 0 0 0 under its position channels',
  },
  // Both at once, and a joint whose positions vary: Spine slides along its
  // bone while the other joints repeat their offsets.
  varying_joint_positions: {
    channels: sixEverywhere('YXZ'),
    positions: (joint, j, i) =>
      !joint.parent
        ? position(i).map((v, k) => v + joint.offset[k])
        : joint.name === 'Spine'
          ? joint.offset.map((v, k) => v + [0.5, 2, -0.25][k] * Math.sin(i / 3))
          : repeatOffset(joint, j, i),
    says: 'position channels of 3 joints equal to their offsets dropped; offsets of 2 joints set to 0 0 0 under their position channels',
  },
  // A still reference root at the origin, Hips below it with its rest
  // position in its OFFSET and absolute positions: three.js draws a bone
  // from the origin to twice the hips' height.
  reference_root: {
    channels: { ...everyJoint('XYZ'), Reference: [] },
    referenceRoot: true,
    positions: (joint, j, i) => (joint.parent ? movement(joint, j, i) : position(i).map((v, k) => v + joint.offset[k])),
    says: 'offset of 1 joint set to 0 0 0 under its position channels',
  },
};

const layout = layouts[args.layout];
if (!layout) throw new Error(`no layout ${args.layout}; there are ${Object.keys(layouts).join(', ')}`);

function writeBvh() {
  const nl = layout.newline ?? '\n';
  const ind = layout.indent ?? '  ';
  const sep = layout.separator ?? ' ';
  const num = layout.number ?? ((v) => String(Math.round(v * 1e6) / 1e6));
  const lines = ['HIERARCHY'];
  const write = (joint, depth) => {
    const pad = ind.repeat(depth);
    lines.push(`${pad}${depth === 0 ? 'ROOT' : 'JOINT'} ${joint.name}`, `${pad}{`);
    const offset = !joint.parent && layout.rootOffset ? layout.rootOffset : joint.offset;
    lines.push(`${pad}${ind}OFFSET${sep}${offset.map(num).join(sep)}`);
    const channels = layout.channels[joint.name];
    // three.js wants a CHANNELS line on every joint, "CHANNELS 0" included.
    lines.push(`${pad}${ind}CHANNELS ${channels.length}${channels.map((c) => sep + c).join('')}`);
    for (const child of skeleton.filter((other) => other.parent === joint.name)) write(child, depth + 1);
    if (joint.endSite)
      lines.push(`${pad}${ind}End Site`, `${pad}${ind}{`, `${pad}${ind}${ind}OFFSET ${joint.endSite.map(num).join(sep)}`, `${pad}${ind}}`);
    lines.push(`${pad}}`);
  };
  if (layout.referenceRoot) {
    // A still joint at the origin above the whole skeleton.
    lines.push(`ROOT Reference`, `{`, `${ind}OFFSET${sep}${[0, 0, 0].map(num).join(sep)}`, `${ind}CHANNELS 0`);
    write(skeleton[0], 1);
    lines.push('}');
  } else {
    write(skeleton[0], 0);
  }
  lines.push('MOTION', `Frames:${sep}${frameCount}`, `Frame Time:${sep}0.0333333`);
  for (let i = 0; i < frameCount; ++i) {
    const values = [];
    skeleton.forEach((joint, j) => {
      const channels = layout.channels[joint.name];
      const axes = channels.filter((c) => c.endsWith('rotation')).map((c) => c[0]);
      const q = turn(j, i, axes.join(''));
      // Euler angles in the order the channels list them (missing ones are
      // zero in this motion, so any completion of the order will do).
      const order = [...axes, ...['X', 'Y', 'Z'].filter((a) => !axes.includes(a))].join('');
      const euler = new Euler().setFromQuaternion(q, order);
      const p = (layout.positions ?? movement)(joint, j, i);
      for (const channel of channels) {
        const k = 'XYZ'.indexOf(channel[0]);
        values.push(channel.endsWith('rotation') ? MathUtils.radToDeg(euler['xyz'[k]]) : p[k]);
      }
    });
    lines.push(values.map(num).join(sep));
  }
  return lines.join(nl) + nl;
}

// World positions of every bone at every frame, End Sites by the name of
// the joint they hang from. `replacing`: position channels taken as the
// joint's translation in place of its OFFSET, which BVHLoader adds to them.
function worldPositions(path, replacing = false) {
  const { skeleton: read, clip } = new BVHLoader().parse(readFileSync(path, 'utf8'));
  const tracks = new Map(clip.tracks.map((track) => [track.name, track]));
  const bones = read.bones;
  const rest = new Map(bones.map((bone) => [bone, bone.position.clone()]));
  const frames = [];
  for (let i = 0; i < frameCount; ++i) {
    for (const bone of bones) {
      const p = tracks.get(`${bone.name}.position`);
      const q = tracks.get(`${bone.name}.quaternion`);
      if (p && bone.name !== 'ENDSITE') {
        bone.position.fromArray(p.values, 3 * i);
        // Channels on the joint: BVHLoader has added its OFFSET.
        if (replacing && layout.channels[bone.name].some((c) => c.endsWith('position')))
          bone.position.sub(rest.get(bone));
      }
      if (q && bone.name !== 'ENDSITE') bone.quaternion.fromArray(q.values, 4 * i);
    }
    bones[0].updateMatrixWorld(true);
    const at = new Map();
    for (const bone of bones) {
      const key = bone.name === 'ENDSITE' ? `${bone.parent.name}/End Site` : bone.name;
      if (!at.has(key)) at.set(key, bone.getWorldPosition(new Vector3()));
    }
    frames.push(at);
  }
  return { frames, names: bones.filter((bone) => bone.name !== 'ENDSITE').map((bone) => bone.name) };
}

mkdirSync(args.work, { recursive: true });
const input = join(args.work, `layout-${args.layout}.bvh`);
const output = join(args.work, `layout-${args.layout}.out.bvh`);
const again = join(args.work, `layout-${args.layout}.again.bvh`);
const page = join(args.work, `layout-${args.layout}.html`);
writeFileSync(input, writeBvh());
// What take_export says of the export is on its standard error.
const exported = spawnSync(
  args['take-export'],
  ['--take', input, '-o', output, '--preview', page, '--up', 'auto'],
  { encoding: 'utf8' },
);
if (exported.status !== 0) throw new Error(`take_export failed (${exported.status}): ${exported.stderr}`);
const said = exported.stderr;

const problems = [];
let checked = 0;
// An End Site with a length is now a joint named after its parent.
const outputName = (key) => (key.endsWith('/End Site') ? `${key.split('/')[0]}_End` : key);
const near = (got, expected, what, i, key) => {
  if (!got) {
    problems.push(`frame ${i}: ${key} is missing from ${what}`);
    return;
  }
  ++checked;
  const distance = new Vector3(...(Array.isArray(got) ? got : got.toArray())).distanceTo(expected);
  if (!(distance <= 2e-3))
    problems.push(`frame ${i}: ${key} in ${what} is off by ${distance} (${expected.toArray()} -> ${Array.isArray(got) ? got : got.toArray()})`);
};

// What the input means, by its one reading.
let meant = worldPositions(input, true);
let reference = 'the input read with position channels in place of OFFSETs';
if (args.assimp) {
  const { assimpWorldPositions } = await import('./assimp_world.mjs');
  const read = assimpWorldPositions(input);
  if (read.failure) problems.push(`assimp failed on the input: ${read.failure}`);
  else {
    // Our understanding of assimp's reading, held against assimp itself.
    for (let i = 0; i < frameCount; ++i)
      for (const [key, expected] of read.frames[i]) near(meant.frames[i].get(key), expected, 'the input as we read it', i, key);
    meant = read;
    reference = "assimp's reading of the input";
  }
  const out = assimpWorldPositions(output);
  if (out.failure) problems.push(`assimp failed on the output: ${out.failure}`);
  else
    for (let i = 0; i < frameCount; ++i)
      for (const [key, expected] of meant.frames[i]) near(out.frames[i].get(outputName(key)), expected, "assimp's reading of the output", i, key);
}

const three = worldPositions(output);
const preview = previewPoses(page);
if (preview.up !== 'y') problems.push(`--up auto took the take for ${preview.up}-up`);
for (let i = 0; i < frameCount; ++i) {
  for (const [key, expected] of meant.frames[i]) {
    near(three.frames[i].get(outputName(key)), expected, "three.js's reading of the output", i, key);
    // The preview draws joints; End Sites at their parent's origin are not.
    const drawn = preview.at(i);
    if (drawn && (!key.endsWith('/End Site') || drawn.has(outputName(key))))
      near(drawn.get(outputName(key)), expected, 'the preview', i, key);
  }
}

// take_export's output needs nothing more.
const exportedAgain = spawnSync(args['take-export'], ['--take', output, '-o', again], { encoding: 'utf8' });
if (exportedAgain.status !== 0) throw new Error(`take_export failed on its output (${exportedAgain.status}): ${exportedAgain.stderr}`);
const saidAgain = exportedAgain.stderr;
if (readFileSync(again, 'utf8') !== readFileSync(output, 'utf8')) problems.push('the output does not re-export byte for byte');
if (saidAgain.includes(';')) problems.push(`re-exporting the output changed something: ${saidAgain.trim()}`);
if (layout.says && !said.includes(layout.says)) problems.push(`take_export did not say "${layout.says}": ${said.trim()}`);

if (args.assimp) {
  const assimp = await import('./read_assimp.mjs');
  const reading = assimp.readBvh(output);
  if (reading.failure) problems.push(`${assimp.readerName} failed: ${reading.failure} ${reading.messages.join(' ')}`);
  else {
    const names = reading.joints.map((joint) => joint.name).join(' ');
    if (names !== three.names.join(' ')) problems.push(`${assimp.readerName} read the joints ${names}; three.js ${three.names.join(' ')}`);
    if (reading.frameCount !== frameCount) problems.push(`${assimp.readerName} read ${reading.frameCount} frames`);
    if (reading.messages.length) problems.push(`${assimp.readerName} said: ${reading.messages.join(' ')}`);
  }
}

const summary = `layout ${args.layout}: ${checked} world positions held against ${reference} (three.js${args.assimp ? ', assimp' : ''} and the preview on the output); take_export said: ${said.trim().split('\n')[0]}`;
if (problems.length) {
  console.error(`${summary}; ${problems.length} problems:`);
  for (const problem of problems.slice(0, 20)) console.error(`  ${problem}`);
  process.exit(1);
}
console.log(summary);
