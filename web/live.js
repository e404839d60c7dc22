// The live page: shows the phone's screen as the server streams it and sends what a person
// does on it. It sends input only; the server checks every message as it checks scenario lines.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const canvas = document.getElementById('screen');
const ctx = canvas.getContext('2d');
const $ = (id) => document.getElementById(id);
const live = { frames: 0, lastFrameAt: 0, screen: [360, 640], timeline: [], recording: null, focused: '' };
window.retabloLive = live;  // what a test reads

let socket = null;
function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

function setScreen(w, h) {
  live.screen = [w, h];
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  canvas.style.aspectRatio = `${w} / ${h}`;
  $('size').value = `${w}x${h}`;
}

function addTimeline(lines) {
  const list = $('timeline');
  for (const line of lines) {
    live.timeline.push(line);
    const li = document.createElement('li');
    li.textContent = line;
    list.appendChild(li);
  }
  while (list.childElementCount > 500) list.firstElementChild.remove();
  if (live.timeline.length > 2000) live.timeline.splice(0, live.timeline.length - 2000);
  list.scrollTop = list.scrollHeight;
}

let selected = '', selectedField = '';
function select(path) {
  selected = path;
  selectedField = '';
  $('expect').disabled = true;
  send({ type: 'select', path });
}
live.select = select;

function showTree(objects) {
  live.tree = objects;
  const list = $('tree');
  list.replaceChildren();
  for (const o of objects) {
    const li = document.createElement('li');
    li.textContent = '  '.repeat(o.depth) + o.name;
    li.title = o.path;
    if (!o.active) li.classList.add('inactive');
    if (o.path === selected) li.classList.add('selected');
    li.addEventListener('click', () => {
      select(o.path);
      for (const other of list.children) other.classList.toggle('selected', other === li);
    });
    list.appendChild(li);
  }
}

function showFields(message) {
  live.fields = message;
  const table = $('fields');
  table.replaceChildren();
  $('fieldsTitle').textContent = 'Fields of ' + message.path;
  if (message.error) {
    const row = table.insertRow();
    row.insertCell().textContent = message.error;
    return;
  }
  for (const [path, value] of message.fields) {
    const row = table.insertRow();
    row.insertCell().textContent = path;
    row.insertCell().textContent = value;
    if (path === selectedField) row.classList.add('selected');
    row.addEventListener('click', () => {
      selectedField = path;
      $('expect').disabled = false;
      for (const other of table.rows) other.classList.toggle('selected', other === row);
    });
  }
}

function showTargets(names) {
  const box = $('targets');
  box.replaceChildren();
  for (const name of names) {
    for (const event of ['found', 'lost']) {
      const b = document.createElement('button');
      b.textContent = `${name} ${event}`;
      b.addEventListener('click', () => send({ type: 'target', event, name }));
      box.appendChild(b);
    }
  }
}

function download(text) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  a.download = 'session.scenario';
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

let drawing = Promise.resolve();
function connect() {
  socket = new WebSocket(`ws://${location.host}/live?token=${encodeURIComponent(token)}`);
  socket.binaryType = 'blob';
  socket.onopen = () => { $('status').textContent = 'live'; };
  socket.onclose = () => {
    $('status').textContent = 'disconnected: reload the page to try again';
  };
  socket.onmessage = (event) => {
    if (typeof event.data !== 'string') {
      const blob = event.data;
      drawing = drawing.then(() => createImageBitmap(blob)).then((bitmap) => {
        if (canvas.width !== bitmap.width || canvas.height !== bitmap.height) setScreen(bitmap.width, bitmap.height);
        ctx.drawImage(bitmap, 0, 0);
        bitmap.close();
        live.frames++;
        live.lastFrameAt = performance.now();
      }).catch(() => {});
      return;
    }
    const m = JSON.parse(event.data);
    if (m.kind === 'hello') {
      setScreen(m.width, m.height);
      addTimeline(m.timeline);
      showTargets(m.targets);
    } else if (m.kind === 'timeline') {
      addTimeline(m.lines);
    } else if (m.kind === 'clock') {
      live.frame = m.frame;
      live.time = m.time;
      $('status').textContent = `live · frame ${m.frame} · ${m.time.toFixed(1)} s`;
    } else if (m.kind === 'tree') {
      live.focused = m.focused;
      followFocus();
      if (m.width !== live.screen[0] || m.height !== live.screen[1]) setScreen(m.width, m.height);
      showTree(m.objects);
    } else if (m.kind === 'fields') {
      showFields(m);
    } else if (m.kind === 'recording') {
      live.recording = m.text;
      download(m.text);
    }
  };
}

// ---- Touches: pointers become fingers, origin at the lower left in screen pixels ----

const fingers = new Map();  // pointerId -> finger
const mirrored = new Map(); // pointerId -> the mirrored finger of a desktop pinch (Alt)
function freeFinger() {
  const used = new Set([...fingers.values(), ...mirrored.values()]);
  for (let f = 0; f < 10; f++) if (!used.has(f)) return f;
  return -1;
}
function at(event) {
  const r = canvas.getBoundingClientRect();
  const [w, h] = live.screen;
  const x = Math.min(w, Math.max(0, (event.clientX - r.left) / r.width * w));
  const y = Math.min(h, Math.max(0, h - (event.clientY - r.top) / r.height * h));
  return [Math.round(x * 10) / 10, Math.round(y * 10) / 10];
}
function touch(phase, finger, [x, y]) { send({ type: 'touch', phase, x, y, finger }); }
function mirror([x, y]) { return [live.screen[0] - x, live.screen[1] - y]; }

const moves = new Map();  // finger -> latest position, sent once an animation frame
function flushMoves() {
  for (const [finger, xy] of moves) touch('moved', finger, xy);
  moves.clear();
}
function tick() {
  flushMoves();
  if (poseDue) { poseDue = false; sendPose(); }
  requestAnimationFrame(tick);
}
requestAnimationFrame(tick);

canvas.addEventListener('contextmenu', (e) => e.preventDefault());
canvas.addEventListener('pointerdown', (e) => {
  canvas.focus();
  e.preventDefault();
  let finger = freeFinger();
  if (finger < 0) return;
  // The right button is a second finger on a desktop.
  if (e.pointerType === 'mouse' && e.button === 2 && !fingers.size) finger = 1;
  canvas.setPointerCapture(e.pointerId);
  fingers.set(e.pointerId, finger);
  touch('began', finger, at(e));
  if (e.pointerType === 'mouse' && e.altKey) {
    const second = freeFinger();
    if (second >= 0) {
      mirrored.set(e.pointerId, second);
      touch('began', second, mirror(at(e)));
    }
  }
});
canvas.addEventListener('pointermove', (e) => {
  const finger = fingers.get(e.pointerId);
  if (finger === undefined) return;
  moves.set(finger, at(e));
  if (mirrored.has(e.pointerId)) moves.set(mirrored.get(e.pointerId), mirror(at(e)));
});
function lift(e, phase) {
  const finger = fingers.get(e.pointerId);
  if (finger === undefined) return;
  flushMoves();
  touch(phase, finger, at(e));
  if (mirrored.has(e.pointerId)) touch(phase, mirrored.get(e.pointerId), mirror(at(e)));
  fingers.delete(e.pointerId);
  mirrored.delete(e.pointerId);
}
canvas.addEventListener('pointerup', (e) => lift(e, 'ended'));
canvas.addEventListener('pointercancel', (e) => lift(e, 'canceled'));

// ---- The phone's pose: keys walk and turn it, or the device's own sensors ----

const pose = { x: 0, y: 1.5, z: 0, yaw: 0, pitch: 0, roll: 0 };
const round = (v, d) => Math.round(v * 10 ** d) / 10 ** d;
function sendPose() {
  const wrap = (a) => ((a + 540) % 360) - 180;
  pose.yaw = wrap(pose.yaw);
  pose.roll = wrap(pose.roll);
  pose.pitch = Math.max(-90, Math.min(90, pose.pitch));
  const p = {};
  for (const k of ['x', 'y', 'z']) p[k] = round(Math.max(-10000, Math.min(10000, pose[k])), 3);
  for (const k of ['yaw', 'pitch', 'roll']) p[k] = round(pose[k], 2);
  send({ type: 'device', ...p });
  $('pose').textContent = `phone at ${p.x} ${p.y} ${p.z}, turned ${p.yaw} ${p.pitch} ${p.roll}`;
}
function walk(forward, right) {
  const a = pose.yaw * Math.PI / 180;
  pose.x += Math.sin(a) * forward + Math.cos(a) * right;
  pose.z += Math.cos(a) * forward - Math.sin(a) * right;
}
const step = 0.05, turn = 3;
canvas.addEventListener('keydown', (e) => {
  if (live.focused) {
    if (e.key === 'Backspace' || e.key === 'Enter') send({ type: 'key', key: e.key });
    else if (e.key.length === 1 && !e.ctrlKey && !e.metaKey) send({ type: 'text', text: e.key });
    else return;
    e.preventDefault();
    return;
  }
  const k = e.key.toLowerCase();
  const actions = {
    w: () => walk(step, 0), s: () => walk(-step, 0), a: () => walk(0, -step), d: () => walk(0, step),
    r: () => { pose.y += step; }, f: () => { pose.y -= step; },
    arrowleft: () => { if (e.shiftKey) pose.roll -= turn; else pose.yaw -= turn; },
    arrowright: () => { if (e.shiftKey) pose.roll += turn; else pose.yaw += turn; },
    arrowup: () => { pose.pitch -= turn; }, arrowdown: () => { pose.pitch += turn; },
  };
  if (!actions[k]) return;
  e.preventDefault();
  actions[k]();
  sendPose();
});
// A drag on the pad: up and down walk, left and right turn; with Shift, left and right step
// aside and up and down look down and up. One pose a display frame at most.
const walkPad = $('walk');
const metresPerPixel = 0.01, degreesPerPixel = 0.3;
let dragFrom = null, poseDue = false;
walkPad.addEventListener('pointerdown', (e) => {
  e.preventDefault();
  walkPad.setPointerCapture(e.pointerId);
  walkPad.classList.add('dragging');
  dragFrom = { id: e.pointerId, x: e.clientX, y: e.clientY };
});
walkPad.addEventListener('pointermove', (e) => {
  if (!dragFrom || e.pointerId !== dragFrom.id) return;
  const dx = e.clientX - dragFrom.x, dy = e.clientY - dragFrom.y;
  dragFrom.x = e.clientX;
  dragFrom.y = e.clientY;
  if (!dx && !dy) return;
  if (e.shiftKey) {
    walk(0, dx * metresPerPixel);
    pose.pitch += dy * degreesPerPixel;
  } else {
    walk(-dy * metresPerPixel, 0);
    pose.yaw += dx * degreesPerPixel;
  }
  poseDue = true;
});
function endDrag(e) {
  if (!dragFrom || e.pointerId !== dragFrom.id) return;
  dragFrom = null;
  walkPad.classList.remove('dragging');
  if (poseDue) { poseDue = false; sendPose(); }
}
walkPad.addEventListener('pointerup', endDrag);
walkPad.addEventListener('pointercancel', endDrag);

// Text for a field chosen on the screen comes through a hidden input of the page's own, so
// that what a keyboard composes (accents, an input method, a phone's keyboard, a paste) is
// sent as the text it makes; Backspace and Enter edit the field.
const keys = $('keys');
function followFocus() {
  if (live.focused && document.activeElement === canvas) keys.focus();
  else if (!live.focused && document.activeElement === keys) canvas.focus();
}
function sendTyped() {
  if (keys.value) send({ type: 'text', text: keys.value });
  keys.value = '';
}
keys.addEventListener('input', (e) => { if (!e.isComposing) sendTyped(); });
keys.addEventListener('compositionend', sendTyped);
keys.addEventListener('keydown', (e) => {
  if (e.isComposing || (e.key !== 'Backspace' && e.key !== 'Enter')) return;
  e.preventDefault();
  send({ type: 'key', key: e.key });
});

let lastSensor = 0;
function onOrientation(e) {
  if (e.alpha === null || performance.now() - lastSensor < 33) return;
  lastSensor = performance.now();
  // Upright in portrait (beta 90) looks level along the horizon.
  pose.yaw = -e.alpha;
  pose.pitch = 90 - e.beta;
  pose.roll = e.gamma;
  sendPose();
}
$('sensors').addEventListener('change', async (e) => {
  if (!e.target.checked) return window.removeEventListener('deviceorientation', onOrientation);
  if (typeof DeviceOrientationEvent !== 'undefined' && DeviceOrientationEvent.requestPermission) {
    try { await DeviceOrientationEvent.requestPermission(); } catch { e.target.checked = false; return; }
  }
  window.addEventListener('deviceorientation', onOrientation);
});

// ---- The controls ----

$('size').addEventListener('change', (e) => {
  const [w, h] = e.target.value.split('x').map(Number);
  send({ type: 'screen', width: w, height: h });
});
$('tracking').addEventListener('change', (e) => send({ type: 'tracking', status: e.target.value }));
$('record').addEventListener('click', () => send({ type: 'recording' }));
$('expect').addEventListener('click', () => { if (selectedField) send({ type: 'expect', path: selectedField }); });

connect();
