// The player of a take_export preview page: decodes the joint positions
// embedded in the page, draws the skeleton on a canvas over a ground grid
// with a perspective camera that orbits a target, and plays the take at
// its own frame rate. window.preview lets a test (or a curious user in the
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

  // Extent of the poses, for the default view and the grid spacing.
  let low = Infinity, high = -Infinity, reach = 0;
  for (let s = 0; s < sampleCount; ++s) {
    const root = displayed(s, 0);
    for (let j = 0; j < jointCount; ++j) {
      const p = displayed(s, j);
      low = Math.min(low, p[1]);
      high = Math.max(high, p[1]);
      reach = Math.max(reach, Math.hypot(p[0] - root[0], p[2] - root[2]));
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

  const defaults = () => ({ yaw: 35 * Math.PI / 180, pitch: 12 * Math.PI / 180, distance: 2.4 * size });
  const camera = { ...defaults(), target: [0, 0, 0], fov: 40 * Math.PI / 180 };
  let sample = 0;
  let playing = false, playStart = 0, playFrom = 0;

  function followTarget() {
    const root = displayed(sample, 0);
    camera.target = [root[0], (low + high) / 2, root[2]];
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
          segment(toCamera(b, [x, 0, cz - extent]), toCamera(b, [x, 0, cz + extent]));
        if (onAxis(z) === heavy)
          segment(toCamera(b, [cx - extent, 0, z]), toCamera(b, [cx + extent, 0, z]));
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
      const c = toCamera(b, [root[0], 0, root[2]]);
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

  function tick(now) {
    if (!playing) return;
    // 1x: the frame the take's own clock has reached, looping at the end.
    const elapsed = Math.max(0, now - playStart) / 1000;
    const frame = (playFrom + Math.floor(elapsed / take.frameTime + 1e-9)) % take.frameCount;
    show(Math.floor(frame / take.step));
    requestAnimationFrame(tick);
  }

  function setPlaying(on) {
    playing = on;
    playButton.textContent = on ? 'Pause' : 'Play';
    if (on) {
      playStart = performance.now();
      playFrom = frameOf(sample);
      requestAnimationFrame(tick);
    }
  }

  slider.max = String(sampleCount - 1);
  slider.addEventListener('input', () => { setPlaying(false); show(Number(slider.value)); });
  playButton.addEventListener('click', () => setPlaying(!playing));
  followBox.addEventListener('change', draw);
  document.getElementById('reset').addEventListener('click', () => { Object.assign(camera, defaults()); followBox.checked = true; draw(); });
  document.addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLInputElement && event.target.type !== 'checkbox' && event.target !== slider) return;
    if (event.key === ' ') { event.preventDefault(); setPlaying(!playing); }
    else if (event.key === 'ArrowRight' && event.target !== slider) { setPlaying(false); show(sample + 1); }
    else if (event.key === 'ArrowLeft' && event.target !== slider) { setPlaying(false); show(sample - 1); }
  });

  let drag = null;
  canvas.addEventListener('pointerdown', (event) => {
    drag = { x: event.clientX, y: event.clientY };
    canvas.setPointerCapture(event.pointerId);
    canvas.classList.add('dragging');
  });
  canvas.addEventListener('pointermove', (event) => {
    if (!drag) return;
    camera.yaw -= (event.clientX - drag.x) * 0.01;
    camera.pitch = Math.min(1.5, Math.max(-1.5, camera.pitch + (event.clientY - drag.y) * 0.01));
    drag = { x: event.clientX, y: event.clientY };
    draw();
  });
  const endDrag = () => { drag = null; canvas.classList.remove('dragging'); };
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
  canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    camera.distance = Math.min(1e3 * size, Math.max(0.05 * size, camera.distance * Math.exp(event.deltaY * 0.001)));
    draw();
  }, { passive: false });
  window.addEventListener('resize', draw);

  const fps = 1 / take.frameTime;
  document.getElementById('title').textContent = take.title;
  document.getElementById('facts').textContent =
    `${jointCount} joints \u00b7 ${take.frameCount} frames at ${Number(fps.toFixed(3))} fps (${seconds(take.frameCount)}) \u00b7 ${take.upNote}`;
  document.getElementById('rate').textContent = `1\u00d7 at ${Number(fps.toFixed(3))} fps`;
  if (take.upWarning) {
    const warning = document.getElementById('warning');
    warning.textContent = take.upWarning;
    warning.hidden = false;
  }
  if (take.step > 1) {
    const note = document.getElementById('sampling');
    note.textContent = `Long take: this page keeps one frame in ${take.step} (${sampleCount} of ${take.frameCount}) to stay light; ` +
      'it plays at the take\'s own speed, showing the kept frame nearest before the time reached.';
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
    // { yaw, pitch, distance (radians, file units), target (display
    // space, Y up), follow }: the camera looks from
    // target + distance * (cos pitch sin yaw, sin pitch, cos pitch cos yaw).
    setView(view) {
      if ('follow' in view) followBox.checked = view.follow;
      for (const key of ['yaw', 'pitch', 'distance', 'fov']) if (key in view) camera[key] = view[key];
      if (view.target) camera.target = view.target.slice();
      draw();
    },
    view: () => ({ yaw: camera.yaw, pitch: camera.pitch, distance: camera.distance, fov: camera.fov, target: camera.target.slice(), follow: followBox.checked }),
  };
  show(0);
  document.documentElement.dataset.ready = 'true';
  // Time from navigation to the first pose drawn (see page_load_time.mjs).
  performance.mark('preview-ready');
})();
