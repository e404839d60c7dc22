// The live page in a real browser: Debian's Chromium, headless, driven by playwright-core.
// `retablo serve` starts on a free port; the page's guide button is tapped, the scene change
// seen in the timeline panel and in the picture, a finger dragged, the session downloaded
// as a recording and replayed by `retablo run` to the same end state. Then: the phone walked
// by a drag and a map named by typing, several pages at once with one gone mid-stream,
// Ctrl-C closing the recording, and a page left open for an hour of the app's time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync, readFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import http from 'node:http';
import { chromium } from 'playwright-core';

const binary = process.env.RETABLO_BINARY;
assert.ok(binary, 'RETABLO_BINARY names the program');
const chromiumPath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

function serve(dir, args, env = {}) {
  const child = spawn(binary, ['serve', '--port', '0', ...args],
                      { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  const lines = [];
  const first = new Promise((resolve, reject) => {
    const rl = createInterface({ input: child.stdout });
    rl.on('line', (line) => { lines.push(line); if (lines.length === 1) resolve(line); });
    child.on('exit', (code) => reject(new Error(`serve ended with ${code} before serving`)));
  });
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal ?? code)));
  return { child, lines, first, stderr: () => err, exited };
}

// Ctrl-C, and the exit status it ends with.
async function interrupt(server) {
  if (server.child.exitCode === null && server.child.signalCode === null) server.child.kill('SIGINT');
  return server.exited;
}

// The recording replayed by `retablo run` over an empty data folder: its exit status (0: every
// expect held) and timeline.
function replay(dir, file) {
  try {
    return { status: 0, out: execFileSync(binary, ['run', file, '--data', join(dir, `replay-${Date.now()}`)],
                                          { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }) };
  } catch (e) {
    return { status: e.status, out: `${e.stdout}${e.stderr}` };
  }
}

async function launch(dir) {
  return chromium.launchPersistentContext(join(dir, 'profile'), {
    executablePath: chromiumPath,
    headless: true,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
    viewport: { width: 900, height: 800 },
  });
}

// Polls a function in the page until it holds (waitForFunction would evaluate a string,
// which the page's content policy refuses, as it should).
async function until(page, fn, arg, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > end) throw new Error('timed out waiting for ' + fn.toString());
    await page.waitForTimeout(25);
  }
}

// A point of the screen (pixels from the lower left) on the page.
async function pageXY(page, [x, y]) {
  const box = await page.locator('#screen').boundingBox();
  const [w, h] = await page.evaluate(() => window.retabloLive.screen);
  return [box.x + x / w * box.width, box.y + (h - y) / h * box.height];
}

// The centre of the active object of that name (or path), as the tree panel tells it, once
// it stands still for 0.3 s of the app's time (a popup slides in; a slow build lags the clock).
async function centreOf(page, name) {
  const rect = (n) => window.retabloLive.tree?.find((o) => (o.name === n || o.path === n) && o.active && o.rect)?.rect;
  let still = null, since = 0;
  for (;;) {
    await until(page, rect, name);
    const r = await page.evaluate(rect, name);
    const time = await page.evaluate(() => window.retabloLive.time ?? 0);
    if (still && r.join() === still.join()) {
      if (time - since >= 0.3) return pageXY(page, [r[0] + r[2] / 2, r[1] + r[3] / 2]);
    } else {
      [still, since] = [r, time];
    }
    await page.waitForTimeout(100);
  }
}

async function tap(page, name) {
  const [x, y] = await centreOf(page, name);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.waitForTimeout(50);
  await page.mouse.up();
}

const pictureOf = (page) => page.evaluate(() => document.getElementById('screen').toDataURL());

test('the guide from the page, recorded and replayed', { timeout: 60000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'retablo-live-'));
  const server = serve(dir, []);
  let context;
  try {
    const url = (await server.first).split(' ')[1];
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/);
    context = await launch(dir);
    const page = context.pages()[0] ?? await context.newPage();
    await page.goto(url);
    await until(page, () => window.retabloLive.frames > 0);
    const launcher = await pictureOf(page);

    await tap(page, 'Guide');
    await tap(page, 'Open_BodyGuide');
    await page.locator('#timeline li', { hasText: 'scene: BodyGuide' }).waitFor();
    // The picture follows the scene.
    await until(page, (before) => document.getElementById('screen').toDataURL() !== before, launcher);

    // A finger dragged across the guide's body.
    const [x0, y0] = await pageXY(page, [180, 300]);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) {
      await page.mouse.move(x0 + i * 8, y0);
      await page.waitForTimeout(20);
    }
    await page.mouse.up();
    await page.waitForTimeout(200);

    // The end state as a field reads it: one click adds an expect for it to the recording.
    await page.evaluate(() => window.retabloLive.select('@Touch_Behaviour.gameObject'));
    await until(page, () => window.retabloLive.fields?.fields?.some(([p]) => p.endsWith('.position')));
    const row = page.locator('#fields tr').filter({ has: page.locator('td:first-child', { hasText: /\.position$/ }) }).first();
    await page.waitForTimeout(300);
    await row.click();
    await page.click('#expect');
    await page.locator('#timeline li', { hasText: 'recorded: expect' }).waitFor();
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#record')]);
    await download.cancel();
    const recording = await page.evaluate(() => window.retabloLive.recording);
    assert.match(recording, /^touch began /m);
    assert.match(recording, /^click "/m);
    assert.match(recording, /^touch moved /m);
    const file = join(dir, 'session.scenario');
    assert.match(recording, /^expect "@Touch_Behaviour\.gameObject\.position" /m);
    writeFileSync(file, recording);
    // Exit status 0: every expect held, the recorded one included.
    const replay = execFileSync(binary, ['run', file, '--data', join(dir, 'replay-data')], { encoding: 'utf8' });
    assert.match(replay, /scene: BodyGuide/);
  } finally {
    await context?.close();
    server.child.kill('SIGINT');
    await new Promise((resolve) => server.child.on('exit', resolve));
    rmSync(dir, { recursive: true, force: true });
  }
});

// Without the picture module the pages get no picture, one line says why, and the app still
// runs from the page.
test('a screen that cannot be encoded is one error line and the page works on', { timeout: 60000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'retablo-live-nopicture-'));
  mkdirSync(join(dir, 'modules'));
  writeFileSync(join(dir, 'modules', 'libretablo_picture.so'), 'x');
  const server = serve(dir, [], { RETABLO_MODULE_DIR: join(dir, 'modules') });
  let context;
  try {
    const url = (await server.first).split(' ')[1];
    context = await launch(dir);
    const page = context.pages()[0] ?? await context.newPage();
    await page.goto(url);
    await page.locator('#timeline li', { hasText: 'scene: AllSamplesLauncher' }).waitFor();
    await tap(page, 'Guide');
    await tap(page, 'Open_BodyGuide');
    await page.locator('#timeline li', { hasText: 'scene: BodyGuide' }).waitFor();
    const lines = () => server.stderr().split('\n').filter((l) => l.includes('the pages get no picture of the screen'));
    for (let i = 0; i < 100 && lines().length === 0; i++) await page.waitForTimeout(50);
    const said = lines();
    assert.equal(said.length, 1, server.stderr());
    assert.match(said[0], /^retablo serve: the pages get no picture of the screen: cannot load the module libretablo_picture\.so: /);
    assert.equal(await page.evaluate(() => window.retabloLive.frames), 0);
    assert.equal(server.child.exitCode, null);
  } finally {
    await context?.close();
    server.child.kill('SIGINT');
    await new Promise((resolve) => server.child.on('exit', resolve));
    rmSync(dir, { recursive: true, force: true });
  }
});

// A raw HTTP request with the headers given (Host and Origin as a hostile page would set them).
function request(port, path, headers) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path, headers }, (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on('upgrade', (res, socket) => { socket.destroy(); resolve(101); });
    req.on('error', reject);
    req.end();
  });
}

test('the server refuses what is not its own page, and outlives bad messages', { timeout: 60000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'retablo-live-'));
  const server = serve(dir, []);
  let context;
  try {
    const url = new URL((await server.first).split(' ')[1]);
    const port = Number(url.port), token = url.searchParams.get('token');
    const host = `127.0.0.1:${port}`;
    const upgrade = { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
                      'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==' };
    const cases = [
      ['the page', `/?token=${token}`, { Host: host }, 200],
      ['no token', '/', { Host: host }, 403],
      ['a wrong token', `/?token=${'0'.repeat(32)}`, { Host: host }, 403],
      ['a token one short', `/?token=${token.slice(1)}`, { Host: host }, 403],
      ['another host name (rebinding)', `/?token=${token}`, { Host: `attacker.example:${port}` }, 421],
      ['another port', `/?token=${token}`, { Host: `127.0.0.1:${port + 1}` }, 421],
      ['a path out of the page', `/../CMakeLists.txt?token=${token}`, { Host: host }, 404],
      ['a file not of the page', `/Version.cmake?token=${token}`, { Host: host }, 404],
      ['the socket from the page', `/live?token=${token}`, { Host: host, Origin: `http://${host}`, ...upgrade }, 101],
      ['the socket from another origin', `/live?token=${token}`, { Host: host, Origin: 'http://attacker.example', ...upgrade }, 403],
      ['the socket with no origin', `/live?token=${token}`, { Host: host, ...upgrade }, 403],
      ['the socket with no token', '/live', { Host: host, Origin: `http://${host}`, ...upgrade }, 403],
    ];
    for (const [name, path, headers, status] of cases)
      assert.equal(await request(port, path, headers), status, name);

    // Bad messages from a page: each a line on the timeline; the app goes on.
    context = await launch(dir);
    const page = context.pages()[0] ?? await context.newPage();
    await page.goto(url.href);
    await until(page, () => window.retabloLive.frames > 0);
    const bad = ['not json', '{"type":"shot","file":"/tmp/x.png"}', '{"type":"touch","phase":"moved","x":1,"y":1,"finger":0}',
                 '{"type":"touch","phase":"began","x":1e9,"y":1,"finger":0}', 'x'.repeat(5000)];
    await page.evaluate((messages) => new Promise((resolve) => {
      const ws = new WebSocket(`ws://${location.host}/live${location.search}`);
      ws.onopen = () => { for (const m of messages) ws.send(m); };
      ws.onclose = resolve;  // the oversized one closes it
    }), bad);
    await page.locator('#timeline li', { hasText: 'over 4096 bytes' }).waitFor();
    const refused = await page.evaluate(() => window.retabloLive.timeline.filter((l) => l.includes('refused')));
    assert.equal(refused.length, bad.length, refused.join('\n'));
    assert.match(refused.join('\n'), /not JSON/);
    assert.match(refused.join('\n'), /unknown message type "shot"/);
    // The first page is still served.
    const before = await page.evaluate(() => window.retabloLive.timeline.length);
    await page.evaluate(() => window.retabloLive.select('@Touch_Behaviour'));
    await until(page, (n) => window.retabloLive.timeline.length >= n && window.retabloLive.fields, before);
    assert.equal(server.child.exitCode, null);
  } finally {
    await context?.close();
    server.child.kill('SIGINT');
    await new Promise((resolve) => server.child.on('exit', resolve));
    rmSync(dir, { recursive: true, force: true });
  }
});

// The session so far as the page's download gives it.
async function recordingOf(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#record')]);
  await download.cancel();
  return page.evaluate(() => window.retabloLive.recording);
}

// The value of one field of the object at `path`, as the fields panel shows it.
async function fieldOf(page, path, field) {
  await page.evaluate((p) => window.retabloLive.select(p), path);
  await until(page, ([p, f]) => window.retabloLive.fields?.path === p && window.retabloLive.fields.fields?.some(([k]) => k === f),
              [path, field]);
  return page.evaluate((f) => window.retabloLive.fields.fields.find(([k]) => k === f)[1], field);
}

// One click on the field's row and one on "Expect this value": the recording gains its expect.
async function expectField(page, path, field) {
  await fieldOf(page, path, field);
  const before = await page.evaluate(() => window.retabloLive.timeline.filter((l) => l.includes('recorded: expect')).length);
  await page.locator('#fields tr').filter({ has: page.locator('td:first-child', { hasText: field }) }).first().click();
  await page.click('#expect');
  await until(page, (n) => window.retabloLive.timeline.filter((l) => l.includes('recorded: expect')).length > n, before);
}

// A socket of the page's own (handshake by hand) that reads a little of the stream and is then
// cut off with a reset, as a browser killed mid-frame would be.
function socketCutMidStream(port, token) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(
      `GET /live?token=${token} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nOrigin: http://127.0.0.1:${port}\r\n` +
      'Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n' +
      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n'));
    let got = 0;
    socket.on('data', (d) => {
      got += d.length;
      if (got > 2000) {
        socket.resetAndDestroy();
        resolve(got);
      }
    });
    socket.on('error', reject);
  });
}

async function pressAt(page, xy) {
  const [x, y] = await pageXY(page, xy);
  await page.mouse.move(x, y);
  await page.mouse.down();
}

test('the phone walked by a drag on the pad, and a map named by typing into its field', { timeout: 180000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'retablo-live-'));
  const server = serve(dir, []);
  let context;
  try {
    const url = (await server.first).split(' ')[1];
    context = await launch(dir);
    const page = context.pages()[0] ?? await context.newPage();
    await page.goto(url);
    await until(page, () => window.retabloLive.frames > 0);
    await tap(page, 'Tracking');
    await tap(page, 'Open_MotionTracking');
    await page.locator('#timeline li', { hasText: 'scene: MotionTracking' }).waitFor();

    // Up the pad walks forward, right turns right: 50 px up and 30 px right.
    const pad = await page.locator('#walk').boundingBox();
    const [cx, cy] = [pad.x + pad.width / 2, pad.y + pad.height / 2];
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) {
      await page.mouse.move(cx + i * 3, cy - i * 5);
      await page.waitForTimeout(20);
    }
    await page.mouse.up();
    // The phone's camera went where the page says: 0.5 m walked, turned 9 degrees right.
    await page.evaluate(() => window.retabloLive.select('Main Camera'));
    await until(page, () => {
      const row = window.retabloLive.fields?.fields?.find(([k]) => k === 'Main Camera.eulerAngles');
      return row && Math.abs(Number(row[1].split(' ')[1]) - 9) < 0.01;
    });
    const [x, y, z] = (await fieldOf(page, 'Main Camera', 'Main Camera.position')).split(' ').map(Number);
    assert.ok(Math.abs(y - 1.5) < 1e-3 && z > 0.45 && z <= 0.5 && x >= 0 && x < 0.08, `the phone at ${x} ${y} ${z}`);
    await expectField(page, 'Main Camera', 'Main Camera.position');

    // The map tool's create view: its upload popup's map name, typed into.
    await tap(page, 'Back');
    await tap(page, 'SparseSpatialMap');
    await tap(page, 'Open_SparseSpatialMap');
    await tap(page, 'Create');
    await tap(page, 'SaveMap');
    const field = 'Canvas/CreateView/UploadPopup/MapName';
    const named = await fieldOf(page, field, `${field}.InputField.text`);
    await tap(page, field);
    await until(page, (f) => window.retabloLive.focused === f, field);
    for (let i = 0; i < 4; i++) await page.keyboard.press('Backspace');
    await page.keyboard.type('kitchen é');
    const typed = named.slice(0, -4) + 'kitchen é';
    await until(page, ([f, t]) => window.retabloLive.fields?.fields?.some(([k, v]) => k === `${f}.InputField.text` && v === t),
                [field, typed]);
    await expectField(page, field, `${field}.InputField.text`);

    const recording = await recordingOf(page);
    assert.match(recording, /^device [\d.]+ 1\.5 0\.\d+ 9 0 0$/m);
    assert.match(recording, new RegExp(`^type "${field}" "${typed}"$`, 'm'));
    assert.match(recording, /^expect "Main Camera\.position" /m);
    assert.match(recording, new RegExp(`^expect "${field}\\.InputField\\.text" "${typed}"$`, 'm'));
    const file = join(dir, 'session.scenario');
    writeFileSync(file, recording);
    const run = replay(dir, file);
    assert.equal(run.status, 0, run.out);
    assert.match(run.out, /scene: SparseSpatialMap/);
  } finally {
    await context?.close();
    await interrupt(server);
    rmSync(dir, { recursive: true, force: true });
  }
});

test('several pages see one app, one gone mid-stream leaves the others, Ctrl-C closes the recording',
     { timeout: 180000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'retablo-live-'));
  const record = join(dir, 'live.scenario');
  const server = serve(dir, ['--record', record]);
  let context;
  try {
    const url = new URL((await server.first).split(' ')[1]);
    context = await launch(dir);
    const a = context.pages()[0] ?? await context.newPage();
    const b = await context.newPage();
    for (const page of [a, b]) {
      await page.goto(url.href);
      await until(page, () => window.retabloLive.frames > 0);
    }
    // One page opens the chooser, the other, seeing it open, the guide.
    await tap(a, 'Guide');
    await tap(b, 'Open_BodyGuide');
    for (const page of [a, b]) await page.locator('#timeline li', { hasText: 'scene: BodyGuide' }).waitFor();
    const since = (page) => page.evaluate(() => {
      const t = window.retabloLive.timeline;
      return t.slice(t.findIndex((l) => l.includes('scene: BodyGuide')));
    });
    const [ta, tb] = [await since(a), await since(b)];
    const n = Math.min(ta.length, tb.length);
    assert.deepEqual(ta.slice(0, n), tb.slice(0, n));

    // Two pages touching at once are two fingers on the phone.
    await pressAt(a, [100, 300]);
    await pressAt(b, [260, 300]);
    await a.waitForTimeout(100);
    await b.mouse.up();
    await a.mouse.up();

    // A third page goes with its finger down, and a socket is cut mid-frame, while the
    // guide's video streams: the server goes on and the first page with it.
    const c = await context.newPage();
    await c.goto(url.href);
    await until(c, () => window.retabloLive.frames > 0);
    await pressAt(c, [180, 200]);
    await c.waitForTimeout(200);
    await c.close();
    await socketCutMidStream(Number(url.port), url.searchParams.get('token'));
    const shown = await a.evaluate(() => window.retabloLive.frames);
    await until(a, (f) => window.retabloLive.frames > f + 15, shown);
    const refused = await a.evaluate(() => window.retabloLive.timeline.filter((l) => l.includes('refused')));
    assert.deepEqual(refused, []);

    // Ctrl-C: the recording is closed as a scenario that replays.
    assert.equal(await interrupt(server), 0, server.stderr());
    const recording = readFileSync(record, 'utf8');
    assert.match(recording, /^seed \d+$/m);
    assert.match(recording, /^touch began [\d.]+ [\d.]+ 0\n(frames \d+\n)?touch began [\d.]+ [\d.]+ 10$/m);
    assert.match(recording, /^touch canceled [\d.]+ [\d.]+ 20$/m);
    assert.match(recording, /\nframes \d+\n$/);
    const run = replay(dir, record);
    assert.equal(run.status, 0, run.out);
    assert.match(run.out, /scene: BodyGuide/);
  } finally {
    await context?.close();
    await interrupt(server);
    rmSync(dir, { recursive: true, force: true });
  }
});

// A page left open for an hour, without waiting an hour: an hour of the app's time at 4
// frames a second, run 240 times faster than the clock (RETABLO_SERVE_SPEED: about 15 s, or
// as fast as the machine goes when that is slower; unpaced, a fast machine ran the hour before
// the page's first look at it), the page
// turning the phone all along so that pictures keep coming, and beside it a socket that never
// reads (a phone asleep with the page open). The server's memory stays where it was after its
// first quarter hour (not under the address sanitizer, whose quarantine of freed memory grows
// to a quarter of a GiB), the page is still served at the end, and the recording replays.
test('a page left open for an hour of the app\'s time: memory bounded, the stream alive', { timeout: 1100000 },
     async () => {
  const dir = mkdtempSync(join(tmpdir(), 'retablo-live-'));
  writeFileSync(join(dir, 'walk.scenario'), 'scene MotionTracking\n');
  const record = join(dir, 'hour.scenario');
  const server = serve(dir, ['--dt', '0.25', '--record', record, 'walk.scenario'], { RETABLO_SERVE_SPEED: '240' });
  let context, asleep;
  try {
    const url = new URL((await server.first).split(' ')[1]);
    context = await launch(dir);
    const page = context.pages()[0] ?? await context.newPage();
    await page.goto(url.href);
    await until(page, () => window.retabloLive.frames > 0 && window.retabloLive.time > 0);
    asleep = net.connect(Number(url.port), '127.0.0.1', () => asleep.write(
      `GET /live?token=${url.searchParams.get('token')} HTTP/1.1\r\nHost: ${url.host}\r\nOrigin: ${url.origin}\r\n` +
      'Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n' +
      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n'));
    asleep.pause();
    asleep.on('error', () => {});

    const rss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${server.child.pid}/status`, 'utf8'))[1]) / 1024;
    const samples = [];  // [app seconds since the page watches, MiB, pictures shown]
    await page.focus('#screen');
    const start = await page.evaluate(() => window.retabloLive.time);
    for (let last = 0; ;) {
      await page.keyboard.press('ArrowRight');
      await page.waitForTimeout(40);
      const [now, frames] = await page.evaluate(() => [window.retabloLive.time, window.retabloLive.frames]);
      const time = now - start;
      if (time - last >= 300) {
        samples.push([Math.round(time), Math.round(rss() * 10) / 10, frames]);
        last = time;
      }
      if (time >= 3600) break;
    }
    const report = JSON.stringify(samples);
    // Memory: after the first quarter hour, no more than 8 MiB above it (a leak of 1 KiB a
    // frame would break that).
    const settled = samples.find(([t]) => t >= 900)[1];
    if (!process.env.RETABLO_SANITIZED) assert.ok(Math.max(...samples.map(([, m]) => m)) < settled + 8, report);
    // The stream: pictures kept coming through the last quarter hour.
    const lastQuarter = samples.filter(([t]) => t >= 2700);
    assert.ok(lastQuarter.at(-1)[2] > lastQuarter[0][2] + 20, report);
    assert.equal(await interrupt(server), 0, server.stderr());
    const run = replay(dir, record);
    assert.equal(run.status, 0, run.out);
    const frames = [...readFileSync(record, 'utf8').matchAll(/^frames (\d+)$/gm)].reduce((n, m) => n + Number(m[1]), 0);
    assert.ok(frames >= 3600 * 4, `${frames} frames recorded`);
    console.log(`an hour of the app's time: [app seconds, server MiB, pictures shown] ${report}`);
  } finally {
    asleep?.destroy();
    await context?.close();
    await interrupt(server);
    rmSync(dir, { recursive: true, force: true });
  }
});
