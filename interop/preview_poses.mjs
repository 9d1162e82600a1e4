// The poses and the up axis a take_export --preview FILE.html page holds:
// its take description and its joint positions (float32, little endian,
// x y z per joint per kept frame).

import { readFileSync } from 'node:fs';

export function previewPoses(path) {
  const page = readFileSync(path, 'utf8');
  const take = JSON.parse(page.match(/<script id="take" type="application\/json">(.*?)<\/script>/s)[1]);
  const encoded = page.match(/<script id="poses" type="application\/octet-stream">(.*?)<\/script>/s)[1];
  const bytes = Buffer.from(encoded.replace(/\s/g, ''), 'base64');
  const values = new Float32Array(bytes.length / 4);
  for (let i = 0; i < values.length; ++i) values[i] = bytes.readFloatLE(4 * i);
  const names = take.joints.map((joint) => joint.name);
  const at = (frame) => {
    if (frame % take.step) return undefined;
    const base = (frame / take.step) * 3 * names.length;
    return new Map(names.map((name, j) => [name, Array.from(values.subarray(base + 3 * j, base + 3 * j + 3))]));
  };
  return { up: take.up, step: take.step, names, frameCount: take.frameCount, at };
}
