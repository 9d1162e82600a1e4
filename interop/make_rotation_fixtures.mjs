// Writes the takes in fixtures/rotation_*.json: one skeleton and one motion
// given in every rotation form, in both sample layouts. The motion turns
// the root through 180 degrees about Y, takes the arm through gimbal lock of
// the written X, Y, Z angles, and spins the hand through more than a turn.
// The files are checked in; run this again only to change them.
//
//   node make_rotation_fixtures.mjs

import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { axisQuaternion, multiply } from './rotation_forms.mjs';

// Hips -> Spine (no channels) -> Chest -> Head, Chest -> Arm -> Hand,
// Hips -> Leg.
const skeleton = [
  { name: 'Hips', offset: [0, 90, 0], channels: ['position', 'rotation'] },
  { name: 'Spine', parent: 'Hips', offset: [0, 10, 0], channels: [] },
  { name: 'Chest', parent: 'Spine', offset: [0, 15, 0] },
  { name: 'Head', parent: 'Chest', offset: [0, 20, 2] },
  { name: 'Arm', parent: 'Chest', offset: [-18, 12, 0] },
  { name: 'Hand', parent: 'Arm', offset: [-30, 0, 0] },
  { name: 'Leg', parent: 'Hips', offset: [9, -5, 0] },
];
const fps = 120;
const frameCount = 48;
const eulerOrders = ['XYZ', 'XZY', 'YXZ', 'YZX', 'ZXY', 'ZYX'];

// Each rotating joint's angles at frame i, degrees, in the order of
// whatever Euler form it is given in; the X, Y, Z path of the quaternion
// takes is the same function.
function angles(joint, i) {
  const t = i / fps;
  switch (joint) {
    case 'Hips': return [5 * Math.sin(9 * t), 150 + 150 * t, 3 * Math.cos(7 * t)];
    case 'Chest': return [10 * t, -20 * Math.sin(5 * t), 15 * t];
    case 'Head': return [-30 * t, 40 * t, 5];
    case 'Arm': return [40 + 30 * t, 75 + 40 * t, -20 + 60 * t]; // middle angle through 90
    case 'Hand': return [20, -10 * t, -170 + 1000 * t]; // past +-180 and round again
    case 'Leg': return [-60 + 90 * t, 10, -5 * t];
    default: throw new Error(joint);
  }
}

const eulerQuaternion = (order, values) =>
  [0, 1, 2].reduce((q, k) => multiply(q, axisQuaternion(order[k], values[k])), [1, 0, 0, 0]);

const round = (v) => Number(v.toPrecision(12));
const rotating = (joint) => joint.channels === undefined || joint.channels.includes('rotation');
const moving = (joint) => joint.channels?.includes('position');

// Values of each joint's groups at frame i, given the joints' forms.
function groupsAt(forms, i) {
  const world = new Map();
  const result = new Map();
  for (const joint of skeleton) {
    const form = forms[joint.name] ?? 'XYZ';
    const above = joint.parent ? world.get(joint.parent) : [1, 0, 0, 0];
    let local = [1, 0, 0, 0];
    const groups = {};
    if (moving(joint)) groups.position = [30 * Math.sin(2 * i / fps), 2 * Math.cos(9 * i / fps), 40 * i / fps];
    if (rotating(joint)) {
      const values = angles(joint.name, i);
      local = eulerQuaternion(form.length === 3 ? form : 'XYZ', values);
      if (form === 'quaternion') groups.rotation = local;
      else if (form === 'world_quaternion') groups.rotation = multiply(above, local);
      else groups.rotation = values;
      // Every third frame the other sign: q and -q are one rotation.
      if (form.endsWith('quaternion') && i % 3 === 1) groups.rotation = groups.rotation.map((v) => -v);
    }
    world.set(joint.name, multiply(above, local));
    result.set(joint.name, groups);
  }
  return result;
}

function take(forms, layout) {
  const joints = skeleton.map((joint) =>
    rotating(joint) && forms[joint.name] && forms[joint.name] !== 'XYZ'
      ? { ...joint, rotation_form: forms[joint.name] }
      : joint,
  );
  const frames = Array.from({ length: frameCount }, (_, i) => groupsAt(forms, i));
  const motion = {};
  if (layout === 'frames') {
    motion.frames = frames.map((groups) =>
      skeleton.flatMap((joint) => [...(groups.get(joint.name).position ?? []), ...(groups.get(joint.name).rotation ?? [])].map(round)),
    );
  } else {
    motion.samples = {};
    for (const joint of skeleton) {
      const first = frames[0].get(joint.name);
      if (!first.position && !first.rotation) continue;
      const entry = {};
      for (const group of ['position', 'rotation'])
        if (first[group]) entry[group] = first[group].map((_, k) => frames.map((groups) => round(groups.get(joint.name)[group][k])));
      motion.samples[joint.name] = entry;
    }
  }
  return { fps, joints, ...motion };
}

const everyJoint = (form) => Object.fromEntries(skeleton.map((joint) => [joint.name, form]));
const rotatingNames = skeleton.filter(rotating).map((joint) => joint.name);
const orders = (shift) => Object.fromEntries(rotatingNames.map((name, k) => [name, eulerOrders[(k + shift) % 6]]));

const fixtures = {
  rotation_world_quaternions: take(everyJoint('world_quaternion'), 'frames'),
  rotation_local_quaternions: take(everyJoint('quaternion'), 'samples'),
  rotation_euler_orders: take(orders(0), 'frames'),
  rotation_euler_orders_samples: take(orders(3), 'samples'),
  // World orientations below a joint without channels, below local
  // quaternions and below Euler angles.
  rotation_mixed_forms: take(
    { Hips: 'ZXY', Chest: 'world_quaternion', Head: 'quaternion', Arm: 'YZX', Hand: 'world_quaternion', Leg: 'world_quaternion' },
    'samples',
  ),
};

const here = new URL('.', import.meta.url).pathname;
for (const [name, json] of Object.entries(fixtures)) {
  const text = JSON.stringify(json, null, 1).replace(/\[\s+([^[\]{}]*?)\s+\]/g, (_, inner) => `[${inner.replace(/\s+/g, ' ')}]`);
  writeFileSync(join(here, 'fixtures', `${name}.json`), `${text}\n`);
}
