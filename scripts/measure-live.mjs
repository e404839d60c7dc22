// Measures the live page as a person sees it, in headless Chromium (run by hand, after a
// build; `npm ci` first):
//
//     node scripts/measure-live.mjs [build/default/retablo]
//
// - frames shown per second for the guide at 360 x 640, by the page's own counter, over
//   20 s after its first 2 s;
// - a tap on the page to the changed picture on the page: a launcher chooser button tapped
//   60 times (two in turn, so that every tap changes the picture), from the release of the
//   mouse to the first picture drawn after it, median and p99;
// - the server's CPU (user + system, from /proc) while nothing changes on screen (the
//   launcher, a page open), over 10 s, and while the guide plays, for comparison.
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const binary = resolve(process.argv[2] ?? 'build/default/retablo');
const chromiumPath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const dir = mkdtempSync(join(tmpdir(), 'retablo-measure-'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function serve(args) {
  const child = spawn(binary, ['serve', '--port', '0', ...args], { cwd: dir, stdio: ['ignore', 'pipe', 'inherit'] });
  const url = new Promise((res) => createInterface({ input: child.stdout }).on('line', (l) => {
    if (l.startsWith('serving ')) res(l.split(' ')[1]);
  }));
  return { child, url };
}
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticks;  // utime, stime
}
async function cpuShare(pid, ms) {
  const c0 = cpuSeconds(pid), t0 = performance.now();
  await sleep(ms);
  return (cpuSeconds(pid) - c0) / ((performance.now() - t0) / 1000);
}
const pct = (x) => `${(x * 100).toFixed(1)} %`;
function quantile(sorted, q) { return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]; }

const context = await chromium.launchPersistentContext(join(dir, 'profile'), {
  executablePath: chromiumPath, headless: true, args: ['--headless', '--disable-gpu'],
  viewport: { width: 900, height: 800 },
});
async function open(url) {
  const page = await context.newPage();
  await page.goto(url);
  for (let i = 0; i < 400 && !(await page.evaluate(() => window.retabloLive.frames > 0)); i++) await sleep(25);
  return page;
}
async function centre(page, name) {
  for (let i = 0; i < 400; i++) {
    const at = await page.evaluate((n) => {
      const o = window.retabloLive.tree?.find((t) => t.name === n && t.active && t.rect);
      if (!o) return null;
      const box = document.getElementById('screen').getBoundingClientRect();
      const [w, h] = window.retabloLive.screen;
      return [box.x + (o.rect[0] + o.rect[2] / 2) / w * box.width, box.y + (h - o.rect[1] - o.rect[3] / 2) / h * box.height];
    }, name);
    if (at) return at;
    await sleep(25);
  }
  throw new Error('no ' + name + ' on the screen');
}

try {
  // Frames shown for the guide.
  writeFileSync(join(dir, 'guide.scenario'), 'scene BodyGuide\n');
  let s = serve(['guide.scenario']);
  let page = await open(await s.url);
  await sleep(2000);
  const f0 = await page.evaluate(() => window.retabloLive.frames), t0 = performance.now();
  const guideCpu = cpuShare(s.child.pid, 20000);
  await sleep(20000);
  const fps = (await page.evaluate(() => window.retabloLive.frames) - f0) / ((performance.now() - t0) / 1000);
  console.log(`guide at 360 x 640: ${fps.toFixed(2)} frames shown a second over 20 s; server CPU ${pct(await guideCpu)}`);
  await page.close();
  s.child.kill('SIGINT');

  // A tap to the changed picture, and the CPU of a screen that stands still.
  s = serve([]);
  page = await open(await s.url);
  await sleep(1500);
  console.log(`launcher, nothing changing, a page open: server CPU ${pct(await cpuShare(s.child.pid, 10000))}`);
  await page.evaluate(() => {
    window.measured = [];
    document.getElementById('screen').addEventListener('pointerup', () => {
      const upAt = performance.now(), frames = window.retabloLive.frames;
      const wait = () => {
        if (window.retabloLive.frames > frames) window.measured.push(window.retabloLive.lastFrameAt - upAt);
        else requestAnimationFrame(wait);
      };
      wait();
    });
  });
  const buttons = [await centre(page, 'Guide'), await centre(page, 'Tracking')];
  for (let i = 0; i < 60; i++) {
    const [x, y] = buttons[i % 2];
    await page.mouse.move(x, y);
    await page.mouse.down();
    await sleep(60);  // the press's own picture (the button's pressed colour) comes and goes first
    await page.mouse.up();
    await sleep(250);
  }
  const ms = (await page.evaluate(() => window.measured)).sort((a, b) => a - b);
  console.log(`tap to changed picture: median ${quantile(ms, 0.5).toFixed(1)} ms, p99 ${quantile(ms, 0.99).toFixed(1)} ms,` +
              ` min ${ms[0].toFixed(1)}, max ${ms[ms.length - 1].toFixed(1)} (${ms.length} taps)`);
  await page.close();
  s.child.kill('SIGINT');
} finally {
  await context.close();
  rmSync(dir, { recursive: true, force: true });
}
