// World positions of every joint (End Sites left out) at every frame of a
// BVH file, as three.js's BVHLoader or assimp reads it, for the Python
// module's tests: each reader's local translations and rotations (from
// interop/read_three.mjs and interop/read_assimp.mjs) composed from the
// root down.
//
//   node reader_world_positions.mjs three|assimp FILE   -> JSON on stdout

import { readBvh as readThree } from '../../interop/read_three.mjs';
import { readBvh as readAssimp } from '../../interop/read_assimp.mjs';

const [reader, path] = process.argv.slice(2);
const read = { three: readThree, assimp: readAssimp }[reader];
if (!read) throw new Error(`no reader ${reader}: three or assimp`);
const take = read(path);
if (take.failure) {
  process.stderr.write(`${reader} failed on ${path}: ${take.failure}\n${take.messages.join('\n')}\n`);
  process.exit(1);
}

// q * v * conj(q) for q = [w, x, y, z].
function rotate([w, x, y, z], [vx, vy, vz]) {
  const tx = 2 * (y * vz - z * vy), ty = 2 * (z * vx - x * vz), tz = 2 * (x * vy - y * vx);
  return [vx + w * tx + (y * tz - z * ty), vy + w * ty + (z * tx - x * tz), vz + w * tz + (x * ty - y * tx)];
}
function multiply([aw, ax, ay, az], [bw, bx, by, bz]) {
  return [aw * bw - ax * bx - ay * by - az * bz, aw * bx + ax * bw + ay * bz - az * by,
          aw * by - ax * bz + ay * bw + az * bx, aw * bz + ax * by - ay * bx + az * bw];
}

const index = new Map(take.joints.map((joint, j) => [joint.name, j]));
const positions = [];
for (let i = 0; i < take.frameCount; ++i) {
  const world = [];
  take.joints.forEach((joint, j) => {
    const { translation, rotation } = take.frames[j][i];
    if (joint.parent === null) {
      world.push({ position: translation, rotation });
    } else {
      const parent = world[index.get(joint.parent)];
      const moved = rotate(parent.rotation, translation);
      world.push({ position: parent.position.map((p, axis) => p + moved[axis]),
                   rotation: multiply(parent.rotation, rotation) });
    }
  });
  positions.push(world.map((pose) => pose.position));
}
process.stdout.write(JSON.stringify({ names: take.joints.map((joint) => joint.name), positions }));
