// The player of a take_export preview page: decodes the joint positions
// embedded in the page, draws the skeleton on a canvas over a ground grid
// at the take's floor with a perspective camera that orbits a target, and
// plays the take at its own frame rate times the chosen speed. window.preview lets a test (or a curious user in the
// console) read the data and set the view.
'use strict';
(() => {
  const take = JSON.parse(document.getElementById('take').textContent);
  const jointCount = take.joints.length;
  // Joints in full colour; bones lighter, so that joints stand out on them.
  const colours = { left: '#1f6fd1', right: '#d0431f', centre: '#333333' };
  const boneColours = { left: '#8fb4e8', right: '#eba18d', centre: '#9c9c96' };

  // Positions: float32, little-endian, x y z per joint per kept frame, in
  // the file's own coordinates.
  function decode(text) {
    let bytes;
    if (typeof Uint8Array.fromBase64 === 'function') {
      bytes = Uint8Array.fromBase64(text.trim());
    } else {
      const binary = atob(text.trim());
      bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    }
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const values = new Float32Array(bytes.byteLength / 4);
    for (let i = 0; i < values.length; ++i) values[i] = view.getFloat32(4 * i, true);
    return values;
  }
  const positions = decode(document.getElementById('poses').textContent);
  const sampleCount = positions.length / (3 * jointCount);

  // Display space is Y up; a Z-up take turns (x, y, z) into (x, z, -y).
  const display = take.up === 'z'
    ? (x, y, z) => [x, z, -y]
    : (x, y, z) => [x, y, z];
  function displayed(sample, joint) {
    const at = 3 * (sample * jointCount + joint);
    return display(positions[at], positions[at + 1], positions[at + 2]);
  }

  // Extent of the poses: over the take (the first view shows it whole),
  // around the root (the view that follows it), and the size that sets
  // the grid's spacing and the zoom's range.
  const floor = take.floor;
  let low = floor, high = -Infinity, reach = 0;
  const whole = { low: [Infinity, floor, Infinity], high: [-Infinity, -Infinity, -Infinity] };
  const around = { low: [Infinity, floor, Infinity], high: [-Infinity, -Infinity, -Infinity] };
  for (let s = 0; s < sampleCount; ++s) {
    const root = displayed(s, 0);
    for (let j = 0; j < jointCount; ++j) {
      const p = displayed(s, j);
      low = Math.min(low, p[1]);
      high = Math.max(high, p[1]);
      reach = Math.max(reach, Math.hypot(p[0] - root[0], p[2] - root[2]));
      for (let axis = 0; axis < 3; ++axis) {
        whole.low[axis] = Math.min(whole.low[axis], p[axis]);
        whole.high[axis] = Math.max(whole.high[axis], p[axis]);
        const relative = axis === 1 ? p[1] : p[axis] - root[axis];
        around.low[axis] = Math.min(around.low[axis], relative);
        around.high[axis] = Math.max(around.high[axis], relative);
      }
    }
  }
  const size = Math.max(high - low, 2 * reach, 1e-6);
  const gridStep = (() => {
    const rough = size / 3, power = Math.pow(10, Math.floor(Math.log10(rough)));
    return [5, 2, 1].map((m) => m * power).find((v) => v <= rough) || power;
  })();

  const canvas = document.getElementById('view');
  const context = canvas.getContext('2d');
  const slider = document.getElementById('frame');
  const playButton = document.getElementById('play');
  const frameLabel = document.getElementById('frame-label');
  const followBox = document.getElementById('follow');
  const loopBox = document.getElementById('loop');
  const speedChoice = document.getElementById('speed');

  // The way the figure faces, on the ground: from its right side to its
  // left (by joint names) crossed with up, over the take so that a stride
  // does not turn it. +Z when the names say no sides.
  const facing = (() => {
    const sides = take.joints.map((joint) => (joint.side === 'left' ? 1 : joint.side === 'right' ? -1 : 0));
    const lefts = sides.filter((side) => side > 0).length, rights = sides.filter((side) => side < 0).length;
    if (!lefts || !rights) return [0, 0, 1];
    const across = [0, 0];
    const every = Math.max(1, Math.ceil(sampleCount / 2000));
    for (let s = 0; s < sampleCount; s += every)
      sides.forEach((side, j) => {
        if (!side) return;
        const p = displayed(s, j);
        across[0] += p[0] / (side > 0 ? lefts : -rights);
        across[1] += p[2] / (side > 0 ? lefts : -rights);
      });
    const length = Math.hypot(...across);
    return length > 0 ? [-across[1] / length, 0, across[0] / length] : [0, 0, 1];
  })();

  const camera = { yaw: 0, pitch: 0, distance: size, target: [0, 0, 0], fov: 30 * Math.PI / 180 };
  let sample = 0;
  let playing = false, playStart = 0, playFrom = 0;
  // Until the user turns or zooms, a resize frames the take again.
  let framed = true;

  function followTarget() {
    const root = displayed(sample, 0);
    camera.target = [root[0] + (around.low[0] + around.high[0]) / 2, (around.low[1] + around.high[1]) / 2,
      root[2] + (around.low[2] + around.high[2]) / 2];
  }

  // The first view: three-quarters from the front, a little from above,
  // as close as lets every corner of `box` (centred on the target) into
  // the canvas with a small margin.
  function fit(box, target) {
    const view = { yaw: Math.atan2(facing[0], facing[2]) + 40 * Math.PI / 180, pitch: 8 * Math.PI / 180, target, fov: camera.fov };
    const corners = [];
    for (const x of [box.low[0], box.high[0]])
      for (const y of [box.low[1], box.high[1]])
        for (const z of [box.low[2], box.high[2]]) corners.push([x, y, z]);
    const w = canvas.clientWidth || 1, h = canvas.clientHeight || 1;
    const fits = (distance) => {
      Object.assign(camera, view, { distance });
      const b = basis();
      const focal = (h / 2) / Math.tan(camera.fov / 2);
      return corners.every((corner) => {
        const c = toCamera(b, corner);
        return c[2] > near() && Math.abs(focal * c[0] / c[2]) <= 0.46 * w && Math.abs(focal * c[1] / c[2]) <= 0.44 * h;
      });
    };
    let nearer = 1e-3 * size, farther = 1e4 * size;
    for (let i = 0; i < 60; ++i) {
      const middle = Math.sqrt(nearer * farther);
      if (fits(middle)) farther = middle; else nearer = middle;
    }
    return { ...view, distance: farther };
  }

  // The whole take's extent, unless that leaves the figure under half the
  // view's height (a long walk): then its extent around the root, followed.
  function frameTake() {
    const centre = (box) => box.low.map((v, axis) => (v + box.high[axis]) / 2);
    let view = fit(whole, centre(whole));
    Object.assign(camera, view);
    followBox.checked = false;
    if (figureShare() < 0.5) {
      const root = displayed(sample, 0);
      const box = { low: [root[0] + around.low[0], around.low[1], root[2] + around.low[2]],
        high: [root[0] + around.high[0], around.high[1], root[2] + around.high[2]] };
      view = fit(box, [root[0] + (around.low[0] + around.high[0]) / 2, (around.low[1] + around.high[1]) / 2,
        root[2] + (around.low[2] + around.high[2]) / 2]);
      Object.assign(camera, view);
      followBox.checked = true;
    }
    framed = true;
  }

  // The figure's height on the canvas at the first frame, as a share of
  // the canvas's.
  function figureShare() {
    const b = basis();
    let top = Infinity, bottom = -Infinity;
    width = canvas.clientWidth;
    height = canvas.clientHeight;
    for (let j = 0; j < jointCount; ++j) {
      const c = toCamera(b, displayed(0, j));
      if (c[2] <= near()) continue;
      const y = toScreen(c)[1];
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
    return (bottom - top) / (height || 1);
  }

  // Camera basis from yaw and pitch around the target.
  function basis() {
    const { yaw, pitch, distance, target } = camera;
    const eye = [target[0] + distance * Math.cos(pitch) * Math.sin(yaw),
      target[1] + distance * Math.sin(pitch),
      target[2] + distance * Math.cos(pitch) * Math.cos(yaw)];
    const forward = [target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]];
    const length = Math.hypot(...forward);
    const f = forward.map((v) => v / length);
    const r = [-f[2], 0, f[0]]; // f x (0, 1, 0)
    const rl = Math.hypot(...r) || 1;
    const right = r.map((v) => v / rl);
    const up = [right[1] * f[2] - right[2] * f[1], right[2] * f[0] - right[0] * f[2], right[0] * f[1] - right[1] * f[0]];
    return { eye, f, right, up };
  }

  function toCamera(b, p) {
    const v = [p[0] - b.eye[0], p[1] - b.eye[1], p[2] - b.eye[2]];
    return [v[0] * b.right[0] + v[1] * b.right[1] + v[2] * b.right[2],
      v[0] * b.up[0] + v[1] * b.up[1] + v[2] * b.up[2],
      v[0] * b.f[0] + v[1] * b.f[1] + v[2] * b.f[2]];
  }

  let width = 0, height = 0;
  function toScreen(c) {
    const focal = (height / 2) / Math.tan(camera.fov / 2);
    return [width / 2 + focal * c[0] / c[2], height / 2 - focal * c[1] / c[2]];
  }
  const near = () => camera.distance * 1e-3;

  // A segment in camera space, cut where it passes behind the near plane.
  function segment(a, b) {
    const n = near();
    if (a[2] < n && b[2] < n) return;
    if (a[2] < n || b[2] < n) {
      const t = (n - a[2]) / (b[2] - a[2]);
      const cut = [a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), n];
      if (a[2] < n) a = cut; else b = cut;
    }
    const p = toScreen(a), q = toScreen(b);
    context.moveTo(p[0], p[1]);
    context.lineTo(q[0], q[1]);
  }

  function drawGrid(b) {
    const cells = 12;
    const cx = Math.round(camera.target[0] / gridStep) * gridStep;
    const cz = Math.round(camera.target[2] / gridStep) * gridStep;
    const extent = cells * gridStep;
    context.lineWidth = 1;
    for (const heavy of [false, true]) {
      context.beginPath();
      for (let i = -cells; i <= cells; ++i) {
        const x = cx + i * gridStep, z = cz + i * gridStep;
        const onAxis = (v) => Math.abs(v) < gridStep / 2;
        if (onAxis(x) === heavy)
          segment(toCamera(b, [x, floor, cz - extent]), toCamera(b, [x, floor, cz + extent]));
        if (onAxis(z) === heavy)
          segment(toCamera(b, [cx - extent, floor, z]), toCamera(b, [cx + extent, floor, z]));
      }
      context.strokeStyle = heavy ? '#b9b9ae' : '#dcdcd3';
      context.stroke();
    }
  }

  function drawTrail(b) {
    const every = Math.max(1, Math.ceil(sampleCount / 2000));
    context.beginPath();
    let previous = null;
    for (let s = 0; s < sampleCount; s += every) {
      const root = displayed(s, 0);
      const c = toCamera(b, [root[0], floor, root[2]]);
      if (previous) segment(previous, c);
      previous = c;
    }
    context.strokeStyle = 'rgba(224, 155, 0, 0.55)';
    context.lineWidth = 2;
    context.stroke();
  }

  function drawSkeleton(b) {
    const points = [];
    for (let j = 0; j < jointCount; ++j) points.push(toCamera(b, displayed(sample, j)));
    // Far joints and bones first, so that near limbs are drawn over them.
    const order = points.map((_, j) => j).sort((a, c) => points[c][2] - points[a][2]);
    context.lineWidth = 3;
    context.lineCap = 'round';
    for (const j of order) {
      const parent = take.joints[j].parent;
      if (parent < 0) continue;
      context.beginPath();
      segment(points[parent], points[j]);
      context.strokeStyle = boneColours[take.joints[j].side];
      context.stroke();
    }
    for (const j of order) {
      if (points[j][2] < near()) continue;
      const p = toScreen(points[j]);
      context.beginPath();
      context.arc(p[0], p[1], j === 0 ? 5 : 4, 0, 2 * Math.PI);
      context.fillStyle = colours[take.joints[j].side];
      context.fill();
    }
  }

  function frameOf(s) { return s * take.step; }
  function seconds(frame) {
    const ms = Math.round(frame * take.frameTime * 1000);
    if (ms < 60000) return `${(frame * take.frameTime).toFixed(3)} s`;
    const h = Math.floor(ms / 3600000), m = Math.floor((ms % 3600000) / 60000), rest = (ms % 60000) / 1000;
    const ss = (rest < 10 ? '0' : '') + rest.toFixed(3);
    return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${ss}` : `${m}:${ss}`;
  }

  function draw() {
    const ratio = window.devicePixelRatio || 1;
    width = canvas.clientWidth;
    height = canvas.clientHeight;
    if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
    }
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.fillStyle = '#f6f6f2';
    context.fillRect(0, 0, width, height);
    if (followBox.checked) followTarget();
    const b = basis();
    drawGrid(b);
    drawTrail(b);
    drawSkeleton(b);
    const frame = frameOf(sample);
    frameLabel.textContent = `frame ${frame} / ${take.frameCount - 1} \u00b7 ${seconds(frame)}`;
    slider.value = String(sample);
  }

  function show(s) {
    sample = Math.min(Math.max(0, s), sampleCount - 1);
    draw();
  }

  const speed = () => Number(speedChoice.value);

  // The frame the take's clock has reached at `now`, at the chosen speed:
  // looping at the end, or held on the last frame.
  function frameAt(now) {
    const elapsed = Math.max(0, now - playStart) / 1000 * speed();
    const frame = playFrom + Math.floor(elapsed / take.frameTime + 1e-9);
    return loopBox.checked ? frame % take.frameCount : Math.min(frame, take.frameCount - 1);
  }

  function tick(now) {
    if (!playing) return;
    const frame = frameAt(now);
    show(Math.floor(frame / take.step));
    if (!loopBox.checked && frame === take.frameCount - 1) { setPlaying(false); return; }
    requestAnimationFrame(tick);
  }

  function setPlaying(on) {
    playing = on;
    playButton.textContent = on ? 'Pause' : 'Play';
    if (on) {
      // Play from the start again once the end was reached without looping.
      if (!loopBox.checked && frameOf(sample) >= frameOf(sampleCount - 1)) show(0);
      playStart = performance.now();
      playFrom = frameOf(sample);
      requestAnimationFrame(tick);
    }
  }

  // A new speed (or loop) goes on from the frame shown, without a jump.
  function restartClock() {
    if (!playing) return;
    playStart = performance.now();
    playFrom = frameOf(sample);
  }

  function showRate() {
    document.getElementById('rate').textContent = `${Number((speed() / take.frameTime).toFixed(3))} fps`;
  }

  function step(by) { setPlaying(false); show(sample + by); }

  function changeSpeed(by) {
    const index = Math.min(Math.max(0, speedChoice.selectedIndex + by), speedChoice.options.length - 1);
    speedChoice.selectedIndex = index;
    restartClock();
    showRate();
  }

  function resetView() { frameTake(); draw(); }

  slider.max = String(sampleCount - 1);
  slider.addEventListener('input', () => { setPlaying(false); show(Number(slider.value)); });
  playButton.addEventListener('click', () => setPlaying(!playing));
  document.getElementById('previous').addEventListener('click', () => step(-1));
  document.getElementById('next').addEventListener('click', () => step(1));
  speedChoice.addEventListener('change', () => { restartClock(); showRate(); });
  loopBox.addEventListener('change', restartClock);
  followBox.addEventListener('change', draw);
  document.getElementById('reset').addEventListener('click', resetView);
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.target instanceof HTMLSelectElement) return;
    if (event.target instanceof HTMLInputElement && event.target.type !== 'checkbox' && event.target !== slider) return;
    // The slider moves itself on arrows, Home and End.
    const onSlider = event.target === slider;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    const actions = {
      ' ': () => setPlaying(!playing),
      ArrowRight: () => { if (!onSlider) step(1); },
      ArrowLeft: () => { if (!onSlider) step(-1); },
      Home: () => { if (!onSlider) step(-sampleCount); },
      End: () => { if (!onSlider) step(sampleCount); },
      '[': () => changeSpeed(-1),
      ']': () => changeSpeed(1),
      l: () => { loopBox.checked = !loopBox.checked; restartClock(); },
      f: () => { followBox.checked = !followBox.checked; draw(); },
      r: resetView,
    };
    if (!(key in actions)) return;
    event.preventDefault();
    actions[key]();
  });

  // Pointers down on the canvas: one (a mouse, a finger) orbits; two
  // fingers pinch to zoom.
  const pointers = new Map();
  const spread = () => { const [a, b] = [...pointers.values()]; return Math.hypot(a.x - b.x, a.y - b.y); };
  let pinch = 0;
  const zoomBy = (factor) => {
    camera.distance = Math.min(1e3 * size, Math.max(0.05 * size, camera.distance * factor));
    framed = false;
    draw();
  };
  canvas.addEventListener('pointerdown', (event) => {
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    canvas.setPointerCapture(event.pointerId);
    canvas.classList.add('dragging');
    if (pointers.size === 2) pinch = spread();
  });
  canvas.addEventListener('pointermove', (event) => {
    const last = pointers.get(event.pointerId);
    if (!last) return;
    const now = { x: event.clientX, y: event.clientY };
    pointers.set(event.pointerId, now);
    if (pointers.size === 1) {
      camera.yaw -= (now.x - last.x) * 0.01;
      camera.pitch = Math.min(1.5, Math.max(-1.5, camera.pitch + (now.y - last.y) * 0.01));
      framed = false;
      draw();
    } else if (pointers.size === 2) {
      const apart = spread();
      if (pinch > 0 && apart > 0) zoomBy(pinch / apart);
      pinch = apart;
    }
  });
  const endDrag = (event) => {
    pointers.delete(event.pointerId);
    pinch = pointers.size === 2 ? spread() : 0;
    if (!pointers.size) canvas.classList.remove('dragging');
  };
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
  canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    zoomBy(Math.exp(event.deltaY * 0.001));
  }, { passive: false });
  window.addEventListener('resize', () => { if (framed) frameTake(); draw(); });

  const fps = 1 / take.frameTime;
  document.getElementById('facts').textContent =
    `${jointCount} joints \u00b7 ${take.frameCount} frames at ${Number(fps.toFixed(3))} fps (${seconds(take.frameCount)}) \u00b7 ${take.upNote}`;
  showRate();
  document.getElementById('scale').textContent =
    `Skeleton ${take.heightNote} \u00b7 floor at ${take.up.toUpperCase()} = ${take.floorText} (lowest point of the ${take.floorFrom} over the take)`;
  document.getElementById('grid-note').textContent =
    `Grid squares of ${Number(gridStep.toPrecision(6))} file unit${gridStep === 1 ? '' : 's'}`;
  if (take.upWarning) {
    const warning = document.getElementById('warning');
    warning.textContent = take.upWarning;
    warning.hidden = false;
  }
  if (take.step > 1) {
    const note = document.getElementById('sampling');
    note.textContent = `Long take: this page keeps one frame in ${take.step} (${sampleCount} of ${take.frameCount}) to stay light; ` +
      'it plays by the take\'s own clock at the chosen speed, showing the kept frame nearest before the time reached.';
    note.hidden = false;
  }
  document.title = `${take.title} \u2014 take_export preview`;

  window.preview = {
    take, sampleCount, jointCount,
    // File coordinates of every joint at a kept frame.
    positions(s) {
      return Array.from({ length: jointCount }, (_, j) => Array.from(positions.subarray(3 * (s * jointCount + j), 3 * (s * jointCount + j) + 3)));
    },
    frameShown: () => frameOf(sample),
    sampleShown: () => sample,
    playing: () => playing,
    show,
    speed,
    loops: () => loopBox.checked,
    floor,
    gridStep,
    // { yaw, pitch, distance (radians, file units), target (display
    // space, Y up), follow }: the camera looks from
    // target + distance * (cos pitch sin yaw, sin pitch, cos pitch cos yaw).
    setView(view) {
      if ('follow' in view) followBox.checked = view.follow;
      for (const key of ['yaw', 'pitch', 'distance', 'fov']) if (key in view) camera[key] = view[key];
      if (view.target) camera.target = view.target.slice();
      framed = false;
      draw();
    },
    view: () => ({ yaw: camera.yaw, pitch: camera.pitch, distance: camera.distance, fov: camera.fov, target: camera.target.slice(), follow: followBox.checked }),
  };
  frameTake();
  show(0);
  document.documentElement.dataset.ready = 'true';
  // Time from navigation to the first pose drawn (see page_load_time.mjs).
  performance.mark('preview-ready');
})();
