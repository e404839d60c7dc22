// The live page in a real browser: Debian's Chromium, headless, driven by playwright-core.
// `retablo serve` starts on a free port; the page's guide button is tapped, the scene change
// seen in the timeline panel and in the picture, a finger dragged, the session downloaded
// as a recording and replayed by `retablo run` to the same end state.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import http from 'node:http';
import { chromium } from 'playwright-core';

const binary = process.env.RETABLO_BINARY;
assert.ok(binary, 'RETABLO_BINARY names the program');
const chromiumPath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

function serve(dir, args) {
  const child = spawn(binary, ['serve', '--port', '0', ...args], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  const first = new Promise((resolve, reject) => {
    const rl = createInterface({ input: child.stdout });
    rl.on('line', (line) => { lines.push(line); if (lines.length === 1) resolve(line); });
    child.on('exit', (code) => reject(new Error(`serve ended with ${code} before serving`)));
  });
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  return { child, lines, first, stderr: () => err };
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

// The centre of the active object of that name, as the tree panel tells it.
async function centreOf(page, name) {
  await until(page, (n) => window.retabloLive.tree?.some((o) => o.name === n && o.active && o.rect), name);
  const r = await page.evaluate((n) => window.retabloLive.tree.find((o) => o.name === n && o.active && o.rect).rect, name);
  return pageXY(page, [r[0] + r[2] / 2, r[1] + r[3] / 2]);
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
