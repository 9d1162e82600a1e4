// Reads a BVH file with the Open Asset Import Library's command-line tool
// (`assimp export FILE OUT -fassjson`) and reports what it understood in
// the reader-neutral shape check.mjs compares.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function assimpVersion() {
  try {
    return execFileSync('dpkg-query', ['-W', '-f', '${Version}', 'assimp-utils'], { encoding: 'utf8' }).trim();
  } catch {
    const banner = execFileSync('assimp', ['version'], { encoding: 'utf8' });
    return (banner.match(/Version (\S+)/) || [, 'unknown'])[1];
  }
}

export const readerName = `assimp ${assimpVersion()}`;

export function readBvh(path) {
  const scratch = mkdtempSync(join(tmpdir(), 'interop-assimp-'));
  try {
    const out = join(scratch, 'scene.json');
    let log;
    try {
      log = execFileSync('assimp', ['export', path, out, '-fassjson'], { encoding: 'utf8', stdio: 'pipe' });
    } catch (error) {
      return { messages: [String(error.stdout), String(error.stderr)], failure: `assimp exited with ${error.status}` };
    }
    const scene = JSON.parse(readFileSync(out, 'utf8'));
    const animation = scene.animations[0];
    const channels = new Map(animation.channels.map((channel) => [channel.name, channel]));

    const joints = [];
    const visit = (node, parent) => {
      if (node.name.startsWith('EndSite_')) return;
      const m = node.transformation; // row major: translation in 3, 7, 11
      joints.push({
        name: node.name,
        parent,
        offset: [m[3], m[7], m[11]],
        endSites: (node.children ?? []).filter((child) => child.name.startsWith('EndSite_')).length,
      });
      for (const child of node.children ?? []) visit(child, node.name);
    };
    visit(scene.rootnode, null);

    const frameCount = Math.round(animation.duration) + 1;
    // A key list of one stands for the whole take; otherwise key i is at
    // tick i, one tick per frame.
    const at = (keys, i) => {
      if (keys.length === 1) return keys[0];
      if (keys[i][0] !== i) throw new Error(`assimp: key ${i} stands at tick ${keys[i][0]}`);
      return keys[i];
    };
    return {
      messages: log.split('\n').filter((line) => /warn|error/i.test(line)),
      joints,
      frameCount,
      frameTime: 1 / animation.tickspersecond,
      frames: joints.map((joint) => {
        const channel = channels.get(joint.name);
        return Array.from({ length: frameCount }, (_, i) => ({
          translation: at(channel.positionkeys, i)[1],
          rotation: at(channel.rotationkeys, i)[1],
        }));
      }),
    };
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}
