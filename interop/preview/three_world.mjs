// World positions of every joint (End Sites left out) at every frame of a
// BVH file, as three.js computes them: BVHLoader's bones posed with the
// clip's keyframe values and their world matrices updated.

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
  const frames = [];
  for (let frame = 0; frame < frameCount; ++frame) {
    bones.forEach((bone, j) => {
      bone.position.fromArray(tracks[j].position.values, 3 * frame);
      bone.quaternion.fromArray(tracks[j].rotation.values, 4 * frame);
    });
    root.updateMatrixWorld(true);
    frames.push(bones.map((bone) => bone.getWorldPosition(new Vector3()).toArray()));
  }
  return { names: bones.map((bone) => bone.name), frames };
}
