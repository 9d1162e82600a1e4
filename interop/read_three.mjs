// Reads a BVH file with three.js's BVHLoader and reports what it understood
// in the reader-neutral shape check.mjs compares: joints (end sites left
// out), per-frame local translation and rotation [w, x, y, z], frame time,
// and the loader's console messages.

import { readFileSync } from 'node:fs';
import { REVISION } from 'three';
import { BVHLoader } from 'three/addons/loaders/BVHLoader.js';

export const readerName = `three.js r${REVISION} BVHLoader`;

export function readBvh(path) {
  const messages = [];
  const saved = { error: console.error, warn: console.warn };
  console.error = console.warn = (...parts) => messages.push(parts.join(' '));
  try {
    const { skeleton, clip } = new BVHLoader().parse(readFileSync(path, 'utf8'));
    const bones = skeleton.bones.filter((bone) => bone.name !== 'ENDSITE');
    const track = (name, kind) => clip.tracks.find((t) => t.name === `${name}.${kind}`);
    const times = track(bones[0].name, 'position').times;
    return {
      messages,
      joints: bones.map((bone) => ({
        name: bone.name,
        parent: bone.parent && bone.parent.isBone ? bone.parent.name : null,
        offset: bone.position.toArray(),
        endSites: bone.children.filter((child) => child.name === 'ENDSITE').length,
      })),
      frameCount: times.length,
      frameTime: times.length > 1 ? times[1] - times[0] : null,
      frames: bones.map((bone) => {
        const position = track(bone.name, 'position').values;
        const rotation = track(bone.name, 'quaternion').values;
        return Array.from(times, (_, i) => ({
          translation: Array.from(position.slice(3 * i, 3 * i + 3)),
          // three stores x, y, z, w.
          rotation: [rotation[4 * i + 3], rotation[4 * i], rotation[4 * i + 1], rotation[4 * i + 2]],
        }));
      }),
    };
  } catch (error) {
    return { messages, failure: String(error) };
  } finally {
    console.error = saved.error;
    console.warn = saved.warn;
  }
}
