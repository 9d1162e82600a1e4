// Reads a take in take_export's JSON format (both sample layouts) and says
// what a BVH reader should report for it: joints in file order, their
// parents and offsets, and per frame each joint's position channel values
// and its rotation as a quaternion.

import { readFileSync } from 'node:fs';

// Rotation channels in the order Xrotation Yrotation Zrotation, degrees:
// the joint's rotation is Rx * Ry * Rz, as a quaternion [w, x, y, z].
export function rotationQuaternion(x, y, z) {
  const axis = (angle, i) => {
    const half = (angle * Math.PI) / 360;
    const q = [Math.cos(half), 0, 0, 0];
    q[i + 1] = Math.sin(half);
    return q;
  };
  return multiply(multiply(axis(x, 0), axis(y, 1)), axis(z, 2));
}

function multiply([aw, ax, ay, az], [bw, bx, by, bz]) {
  return [
    aw * bw - ax * bx - ay * by - az * bz,
    aw * bx + ax * bw + ay * bz - az * by,
    aw * by - ax * bz + ay * bw + az * bx,
    aw * bz + ax * by - ay * bx + az * bw,
  ];
}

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
    };
  });

  // Series per joint: position [[x...],[y...],[z...]] and rotation alike.
  const series = new Map(listed.map((joint) => [joint.name, { position: null, rotation: null }]));
  let frameCount;
  if (json.frames) {
    frameCount = json.frames.length;
    for (const joint of listed) {
      for (const group of ['position', 'rotation'])
        if (joint[group]) series.get(joint.name)[group] = [[], [], []];
    }
    for (const frame of json.frames) {
      let k = 0;
      for (const joint of listed) {
        for (const group of ['position', 'rotation']) {
          if (!joint[group]) continue;
          for (let axis = 0; axis < 3; ++axis) series.get(joint.name)[group][axis].push(frame[k++]);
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

  const frames = ordered.map((joint) => {
    const { position, rotation } = series.get(joint.name);
    return Array.from({ length: frameCount }, (_, i) => ({
      position: position && [position[0][i], position[1][i], position[2][i]],
      rotation: rotation ? rotationQuaternion(rotation[0][i], rotation[1][i], rotation[2][i]) : [1, 0, 0, 0],
    }));
  });

  return {
    joints: ordered,
    frames, // frames[joint][frame]
    frameCount,
    frameTime: json.frame_time ?? 1 / json.fps,
  };
}
