// The rotation a joint's values stand for in each rotation form of the
// JSON take, worked out apart from take_export: Euler angles (degrees)
// composed in the order the form names them, a local unit quaternion, or a
// world orientation, which the parent's world orientation turns into the
// joint's own rotation. Quaternions are [w, x, y, z].

export const multiply = ([aw, ax, ay, az], [bw, bx, by, bz]) => [
  aw * bw - ax * bx - ay * by - az * bz,
  aw * bx + ax * bw + ay * bz - az * by,
  aw * by - ax * bz + ay * bw + az * bx,
  aw * bz + ax * by - ay * bx + az * bw,
];

export const conjugate = ([w, x, y, z]) => [w, -x, -y, -z];

export const normalize = (q) => {
  const length = Math.hypot(...q);
  return q.map((v) => v / length);
};

// Rotation by `degrees` about the axis named 'X', 'Y' or 'Z'.
export function axisQuaternion(axis, degrees) {
  const half = (degrees * Math.PI) / 360;
  const q = [Math.cos(half), 0, 0, 0];
  q[1 + 'XYZ'.indexOf(axis)] = Math.sin(half);
  return q;
}

export const isQuaternionForm = (form) => form === 'quaternion' || form === 'world_quaternion';

// Series in a joint's rotation group.
export const rotationValueCount = (form) => (isQuaternionForm(form) ? 4 : 3);

// The joint's rotation relative to its parent, from its values in `form`
// ('XYZ' ... 'ZYX', 'quaternion', 'world_quaternion'); `parentWorld` is the
// parent's world orientation.
export function localRotation(form, values, parentWorld) {
  if (form === 'quaternion') return normalize(values);
  if (form === 'world_quaternion') return multiply(conjugate(parentWorld), normalize(values));
  return [0, 1, 2].reduce((q, k) => multiply(q, axisQuaternion(form[k], values[k])), [1, 0, 0, 0]);
}

// v turned by the unit quaternion q.
export function rotate(q, [x, y, z]) {
  const p = multiply(multiply(q, [0, x, y, z]), conjugate(q));
  return [p[1], p[2], p[3]];
}
