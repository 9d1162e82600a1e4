// A scene file (glTF, GLB, FBX or Collada) converted by take_export must
// move as the source does: three.js's own loader for the format poses the
// source at every frame time, BVHLoader poses the output, and every joint's
// world position must agree within a fraction of the skeleton's size.
//
//   node scene_world_positions.mjs --take-export PATH --work DIR --scene FILE
//        [--animation NAME] [--tolerance 1e-4] [--expect-joints N]

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { parseArgs } from 'node:util';

import { AnimationMixer, Group, LoopOnce, PropertyBinding, Vector3 } from 'three';
import { BVHLoader } from 'three/addons/loaders/BVHLoader.js';

const { values: args } = parseArgs({
  options: {
    'take-export': { type: 'string' },
    work: { type: 'string' },
    scene: { type: 'string' },
    animation: { type: 'string' },
    tolerance: { type: 'string', default: '1e-4' },
    'expect-joints': { type: 'string' },
  },
});

// What the loaders look for in a browser.
globalThis.window ??= globalThis;
globalThis.self ??= globalThis;
globalThis.ProgressEvent ??= class ProgressEvent extends Event {
  constructor(type, init = {}) {
    super(type);
    Object.assign(this, init);
  }
};

const file = readFileSync(args.scene);
const asArrayBuffer = (bytes) => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
const head = file.subarray(0, 64).toString('latin1');
let format;
let scale = 1;
let source; // { root, clips, nodeOf(name) }
if (head.startsWith('glTF') || head.trimStart().startsWith('{')) {
  format = 'gltf';
  const { GLTFLoader } = await import('three/addons/loaders/GLTFLoader.js');
  const gltf = await new Promise((resolve, reject) =>
    new GLTFLoader().parse(asArrayBuffer(file), `${dirname(args.scene)}/`, resolve, reject));
  // Assimp calls an unnamed node by its index.
  const byIndex = new Map();
  for (const [object, where] of gltf.parser.associations) if (where && where.nodes !== undefined) byIndex.set(where.nodes, object);
  source = {
    root: gltf.scene,
    clips: gltf.animations,
    nodeOf: (name) => {
      const unnamed = /^nodes\[(\d+)\]$/.exec(name);
      return unnamed ? byIndex.get(Number(unnamed[1])) : gltf.scene.getObjectByName(PropertyBinding.sanitizeNodeName(name));
    },
  };
} else if (head.startsWith('Kaydara FBX Binary') || head.trimStart().startsWith('; FBX')) {
  format = 'fbx';
  const { FBXLoader } = await import('three/addons/loaders/FBXLoader.js');
  const warn = console.warn;
  let turned = false;
  console.warn = (message, ...rest) => (String(message).includes('Z-UP') ? (turned = true) : warn(message, ...rest));
  const loaded = new FBXLoader().parse(asArrayBuffer(file), `${dirname(args.scene)}/`);
  console.warn = warn;
  // FBXLoader turns a Z up file by rotating its top object; when that
  // object is animated too (Blender's armatures are), the animation
  // overwrites the turn. Above every node, where the file's axes apply:
  const root = new Group();
  if (turned) {
    root.rotation.copy(loaded.rotation);
    loaded.rotation.set(0, 0, 0);
  }
  root.add(loaded);
  source = { root, clips: loaded.animations, nodeOf: (name) => root.getObjectByName(PropertyBinding.sanitizeNodeName(name)) };
} else {
  format = 'collada';
  // ColladaLoader parses with the browser's DOMParser.
  globalThis.DOMParser ??= (await import('@xmldom/xmldom')).DOMParser;
  const { ColladaLoader } = await import('three/addons/loaders/ColladaLoader.js');
  const text = file.toString('utf8');
  const collada = new ColladaLoader().parse(text, `${dirname(args.scene)}/`);
  // three.js brings Collada to metres; take_export keeps the file's unit
  // unless told.
  scale = Number(/<unit[^>]*meter="([^"]+)"/.exec(text)?.[1] ?? 1);
  source = { root: collada.scene, clips: collada.scene.animations, nodeOf: (name) => collada.scene.getObjectByName(name) };
}

mkdirSync(args.work, { recursive: true });
const output = join(args.work, `${basename(args.scene)}${args.animation ? `.${args.animation}` : ''}.bvh`);
const command = ['--take', args.scene, '-o', output];
if (args.animation) command.push('--animation', args.animation);
if (scale !== 1) command.push('--scale', String(scale));
const said = execFileSync(args['take-export'], command, { encoding: 'utf8' }).trim();

const { skeleton, clip } = new BVHLoader().parse(readFileSync(output, 'utf8'));
const bones = skeleton.bones.filter((bone) => bone.name !== 'ENDSITE');
const track = (name, kind) => clip.tracks.find((t) => t.name === `${name}.${kind}`);
const times = track(bones[0].name, 'position').times;
// The file rounds the frame time; take_export sampled at whole frames
// per second (1 / 30 s, not 0.0333333 s), which matters for STEP keys.
const writtenFrameTime = times.length > 1 ? times[1] - times[0] : 0;
const fps = Math.round(1 / writtenFrameTime);
const timeOf = (frame) => (Math.abs(1 / fps - writtenFrameTime) < 1e-6 ? frame / fps : frame * writtenFrameTime);

const problems = [];
const wanted = args.animation
  ? source.clips.find((c) => c.name === args.animation) ?? source.clips[Number(args.animation)]
  : source.clips[0];
if (!wanted) throw new Error(`three.js found no animation ${args.animation ?? 0} in ${args.scene}`);
const start = Math.min(...wanted.tracks.map((t) => t.times[0]));
const mixer = new AnimationMixer(source.root);
const action = mixer.clipAction(wanted);
action.setLoop(LoopOnce);
action.clampWhenFinished = true;
action.play();

const joints = bones.map((bone) => ({ bone, node: source.nodeOf(bone.name) }));
for (const { bone, node } of joints) if (!node) problems.push(`three.js has no node for the joint ${bone.name}`);
if (args['expect-joints'] && bones.length !== Number(args['expect-joints']))
  problems.push(`${bones.length} joints, not ${args['expect-joints']}: ${bones.map((b) => b.name).join(' ')}`);

const sourceAt = (time) => {
  mixer.setTime(time);
  source.root.updateMatrixWorld(true);
  return joints.map(({ node }) => node.getWorldPosition(new Vector3()));
};
const outputAt = (frame) => {
  for (const bone of bones) {
    const p = track(bone.name, 'position');
    const q = track(bone.name, 'quaternion');
    if (p) bone.position.fromArray(p.values, 3 * frame);
    if (q) bone.quaternion.fromArray(q.values, 4 * frame);
  }
  bones[0].updateMatrixWorld(true);
  return bones.map((bone) => bone.getWorldPosition(new Vector3()));
};

let size = 0;
let worst = 0;
let checked = 0;
if (!problems.length) {
  // The skeleton's size at the first frame, in the output's unit.
  const first = sourceAt(start);
  for (const a of first) for (const b of first) size = Math.max(size, a.distanceTo(b));
  const limit = Number(args.tolerance) * Math.max(size, 1e-9);
  for (let frame = 0; frame < times.length; ++frame) {
    const expected = sourceAt(start + timeOf(frame));
    const got = outputAt(frame);
    got.forEach((position, j) => {
      const distance = position.distanceTo(expected[j]);
      worst = Math.max(worst, distance);
      ++checked;
      if (!(distance <= limit) && problems.length < 20)
        problems.push(`frame ${frame}: ${bones[j].name} is ${distance} away (${expected[j].toArray()} in the source, ${position.toArray()} written)`);
    });
  }
}

const summary = `${basename(args.scene)} (${format}): ${bones.length} joints, ${times.length} frames, ${checked} world positions within ${worst.toPrecision(3)} of three.js's (limit ${args.tolerance} of the skeleton's ${size.toPrecision(4)}); take_export said: ${said}`;
if (problems.length) {
  console.error(`${summary}; problems:`);
  for (const problem of problems) console.error(`  ${problem}`);
  process.exit(1);
}
console.log(summary);
