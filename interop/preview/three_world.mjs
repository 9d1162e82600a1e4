// World positions of every joint (End Sites left out) at any frame of a
// BVH file, as three.js computes them: BVHLoader's bones posed with the
// clip's keyframe values and their world matrices updated. Frames are
// posed when asked for, so that a long file costs only its parse.

import { readFileSync } from 'node:fs';
import { Vector3 } from 'three';
import { BVHLoader } from 'three/addons/loaders/BVHLoader.js';

export function worldPositions(path) {
  const { skeleton, clip } = new BVHLoader().parse(readFileSync(path, 'utf8'));
  const bones = skeleton.bones.filter((bone) => bone.name !== 'ENDSITE');
  const track = (bone, kind) => clip.tracks.find((t) => t.name === `${bone.name}.${kind}`);
  const tracks = bones.map((bone) => ({ position: track(bone, 'position'), rotation: track(bone, 'quaternion') }));
  const frameCount = tracks[0].position.times.length;
  const root = skeleton.bones[0];
  const posed = new Map();
  const at = (frame) => {
    if (!(frame >= 0 && frame < frameCount)) return undefined;
    if (!posed.has(frame)) {
      bones.forEach((bone, j) => {
        bone.position.fromArray(tracks[j].position.values, 3 * frame);
        bone.quaternion.fromArray(tracks[j].rotation.values, 4 * frame);
      });
      root.updateMatrixWorld(true);
      posed.set(frame, bones.map((bone) => bone.getWorldPosition(new Vector3()).toArray()));
    }
    return posed.get(frame);
  };
  // Each joint's parent, as an index into names (-1 for the root).
  const parents = bones.map((bone) => bones.indexOf(bone.parent));
  return { names: bones.map((bone) => bone.name), parents, frameCount, at };
}
