// BVH files in the layouts found in the wild, each written from one known
// motion, read and re-exported by take_export; three.js's BVHLoader must
// find the same world position of every joint and End Site at every frame
// in the input and in the output, and assimp must read the output.
//
//   node bvh_layouts.mjs --take-export PATH --work DIR --layout NAME [--assimp]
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

// A layout: per joint the CHANNELS list (rotation order, subsets, position
// channels anywhere), and how the text is laid out.
const orders = ['XYZ', 'XZY', 'YXZ', 'YZX', 'ZXY', 'ZYX'];
const rotationsIn = (order) => [...order].map((axis) => `${axis}rotation`);
const everyJoint = (order, root = ['Xposition', 'Yposition', 'Zposition', ...rotationsIn(order)]) =>
  Object.fromEntries(skeleton.map((joint) => [joint.name, joint.parent ? rotationsIn(order) : root]));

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
    lines.push(`${pad}${joint.parent ? 'JOINT' : 'ROOT'} ${joint.name}`, `${pad}{`);
    lines.push(`${pad}${ind}OFFSET${sep}${joint.offset.map(num).join(sep)}`);
    const channels = layout.channels[joint.name];
    // three.js wants a CHANNELS line on every joint, "CHANNELS 0" included.
    lines.push(`${pad}${ind}CHANNELS ${channels.length}${channels.map((c) => sep + c).join('')}`);
    for (const child of skeleton.filter((other) => other.parent === joint.name)) write(child, depth + 1);
    if (joint.endSite)
      lines.push(`${pad}${ind}End Site`, `${pad}${ind}{`, `${pad}${ind}${ind}OFFSET ${joint.endSite.map(num).join(sep)}`, `${pad}${ind}}`);
    lines.push(`${pad}}`);
  };
  write(skeleton[0], 0);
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
      const p = joint.parent ? [1.5 * Math.sin(i), 0.5 * i, -Math.cos(i)] : position(i);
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
// the joint they hang from.
function worldPositions(path) {
  const { skeleton: read, clip } = new BVHLoader().parse(readFileSync(path, 'utf8'));
  const tracks = new Map(clip.tracks.map((track) => [track.name, track]));
  const bones = read.bones;
  const frames = [];
  for (let i = 0; i < frameCount; ++i) {
    for (const bone of bones) {
      const p = tracks.get(`${bone.name}.position`);
      const q = tracks.get(`${bone.name}.quaternion`);
      if (p && bone.name !== 'ENDSITE') bone.position.fromArray(p.values, 3 * i);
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
writeFileSync(input, writeBvh());
// What take_export says of the export is on its standard error.
const exported = spawnSync(args['take-export'], ['--take', input, '-o', output], { encoding: 'utf8' });
if (exported.status !== 0) throw new Error(`take_export failed (${exported.status}): ${exported.stderr}`);
const said = exported.stderr;

const problems = [];
const before = worldPositions(input);
const after = worldPositions(output);
let checked = 0;
for (let i = 0; i < frameCount; ++i) {
  for (const [key, expected] of before.frames[i]) {
    // An End Site with a length is now a joint named after its parent.
    const got = after.frames[i].get(key.endsWith('/End Site') ? `${key.split('/')[0]}_End` : key);
    if (!got) {
      problems.push(`frame ${i}: ${key} is missing from the output`);
      continue;
    }
    ++checked;
    const distance = got.distanceTo(expected);
    if (!(distance <= 2e-3)) problems.push(`frame ${i}: ${key} moved by ${distance} (${expected.toArray()} -> ${got.toArray()})`);
  }
}

if (args.assimp) {
  const assimp = await import('./read_assimp.mjs');
  const reading = assimp.readBvh(output);
  if (reading.failure) problems.push(`${assimp.readerName} failed: ${reading.failure} ${reading.messages.join(' ')}`);
  else {
    const names = reading.joints.map((joint) => joint.name).join(' ');
    if (names !== after.names.join(' ')) problems.push(`${assimp.readerName} read the joints ${names}; three.js ${after.names.join(' ')}`);
    if (reading.frameCount !== frameCount) problems.push(`${assimp.readerName} read ${reading.frameCount} frames`);
    if (reading.messages.length) problems.push(`${assimp.readerName} said: ${reading.messages.join(' ')}`);
  }
}

const summary = `layout ${args.layout}: ${checked} world positions compared${args.assimp ? ', output read by assimp' : ''}; take_export said: ${said.trim()}`;
if (problems.length) {
  console.error(`${summary}; ${problems.length} problems:`);
  for (const problem of problems.slice(0, 20)) console.error(`  ${problem}`);
  process.exit(1);
}
console.log(summary);
