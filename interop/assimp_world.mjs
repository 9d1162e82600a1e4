// World positions of every joint and End Site at every frame of a BVH
// file, as assimp computes them: `assimp export FILE OUT -fassjson`, then
// each node's animation keys (or its fixed transformation) composed from
// the root down. End Sites go by "PARENT/End Site", as in bvh_layouts.mjs.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Matrix4, Quaternion, Vector3 } from 'three';

export function assimpWorldPositions(path) {
  const scratch = mkdtempSync(join(tmpdir(), 'interop-assimp-world-'));
  let scene;
  try {
    const out = join(scratch, 'scene.json');
    try {
      execFileSync('assimp', ['export', path, out, '-fassjson'], { encoding: 'utf8', stdio: 'pipe' });
    } catch (error) {
      return { failure: `assimp exited with ${error.status}: ${error.stdout} ${error.stderr}` };
    }
    scene = JSON.parse(readFileSync(out, 'utf8'));
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
  const animation = scene.animations[0];
  const channels = new Map(animation.channels.map((channel) => [channel.name, channel]));
  const frameCount = Math.round(animation.duration) + 1;
  const key = (keys, i) => (keys.length === 1 ? keys[0] : keys[i])[1];
  const names = [];
  const frames = [];
  for (let i = 0; i < frameCount; ++i) {
    const at = new Map();
    const visit = (node, above, parentName) => {
      const channel = channels.get(node.name);
      let local;
      if (channel) {
        const [w, x, y, z] = key(channel.rotationkeys, i);
        local = new Matrix4().compose(new Vector3(...key(channel.positionkeys, i)), new Quaternion(x, y, z, w),
                                      new Vector3(1, 1, 1));
      } else {
        // Row major in the file, column major in three.js.
        local = new Matrix4().fromArray(node.transformation).transpose();
      }
      const world = above.clone().multiply(local);
      const endSite = node.name.startsWith('EndSite_');
      const name = endSite ? `${parentName}/End Site` : node.name;
      if (i === 0 && !endSite) names.push(name);
      at.set(name, new Vector3().setFromMatrixPosition(world));
      for (const child of node.children ?? []) visit(child, world, node.name);
    };
    visit(scene.rootnode, new Matrix4(), null);
    frames.push(at);
  }
  return { names, frameCount, frames };
}
