// Reads a take in take_export's JSON format (both sample layouts, every
// rotation form) and says what a BVH reader should report for it: joints in
// file order, their parents and offsets, and per frame each joint's
// position channel values, its rotation as a quaternion and its world
// orientation.

import { readFileSync } from 'node:fs';

import { localRotation, multiply as multiplyQuaternions, rotationValueCount } from './rotation_forms.mjs';

// Rotation channels in the order Xrotation Yrotation Zrotation, degrees:
// the joint's rotation is Rx * Ry * Rz, as a quaternion [w, x, y, z].
export const rotationQuaternion = (x, y, z) => localRotation('XYZ', [x, y, z]);

export function loadTake(path) {
  const json = JSON.parse(readFileSync(path, 'utf8'));
  const listed = json.joints.map((joint) => {
    const hasChannels = Array.isArray(joint.channels);
    return {
      name: joint.name,
      parent: joint.parent ?? null,
      offset: joint.offset === null ? null : (joint.offset ?? [0, 0, 0]),
      position: hasChannels ? joint.channels.includes('position') : joint.parent == null,
      rotation: hasChannels ? joint.channels.includes('rotation') : true,
      form: joint.rotation_form ?? 'XYZ',
    };
  });

  // Series per joint: position [[x...],[y...],[z...]] and rotation alike.
  const series = new Map(listed.map((joint) => [joint.name, { position: null, rotation: null }]));
  let frameCount;
  if (json.frames) {
    frameCount = json.frames.length;
    for (const joint of listed) {
      for (const group of ['position', 'rotation']) {
        const count = group === 'rotation' ? rotationValueCount(joint.form) : 3;
        if (joint[group]) series.get(joint.name)[group] = Array.from({ length: count }, () => []);
      }
    }
    for (const frame of json.frames) {
      let k = 0;
      for (const joint of listed) {
        for (const group of ['position', 'rotation']) {
          if (!joint[group]) continue;
          for (const values of series.get(joint.name)[group]) values.push(frame[k++]);
        }
      }
    }
  } else {
    for (const [name, groups] of Object.entries(json.samples)) {
      for (const group of ['position', 'rotation'])
        if (groups[group]) series.get(name)[group] = groups[group];
    }
    const first = listed.find((joint) => joint.position || joint.rotation);
    const group = series.get(first.name).position ?? series.get(first.name).rotation;
    frameCount = group[0].length;
  }

  // File order: depth first from the root, children in listed order.
  const ordered = [];
  const visit = (joint) => {
    ordered.push(joint);
    for (const child of listed.filter((other) => other.parent === joint.name)) visit(child);
  };
  visit(listed.find((joint) => joint.parent == null));

  // Parents come before their children in `ordered`.
  const index = new Map(ordered.map((joint, k) => [joint.name, k]));
  const frames = ordered.map(() => []);
  for (let i = 0; i < frameCount; ++i) {
    const world = [];
    ordered.forEach((joint, k) => {
      const { position, rotation } = series.get(joint.name);
      const above = joint.parent == null ? [1, 0, 0, 0] : world[index.get(joint.parent)];
      const local = rotation
        ? localRotation(
            joint.form,
            rotation.map((values) => values[i]),
            above,
          )
        : [1, 0, 0, 0];
      world[k] = multiplyQuaternions(above, local);
      frames[k].push({
        position: position && [position[0][i], position[1][i], position[2][i]],
        rotation: local,
        world: world[k],
      });
    });
  }

  return {
    joints: ordered,
    frames, // frames[joint][frame]
    frameCount,
    frameTime: json.frame_time ?? 1 / json.fps,
  };
}
