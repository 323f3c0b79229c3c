// Quorvel's phone page in a real browser: Debian's Chromium driven by playwright-core
// with touch, against the real app and a virtual robot on a pseudo-terminal.
//   node phone.mjs BIN_DIR [test [SCREENSHOT_DIR] | bench N]
// "test" pairs, taps, holds, closes the tab and goes offline mid-hold, and checks the
// robot's frames, and ends the app mid-hold; "bench" times a tap to the robot's first frame beside a control
// socket client's press, in turn. Every process started is ended; on failure the
// app's and the robot's logs are printed.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, existsSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { chromium } from 'playwright-core';

const [binDir, mode = 'test', extra] = process.argv.slice(2);
const CHROMIUM = process.env.QUORVEL_CHROMIUM || '/usr/bin/chromium';
const TRIANGLE = 0;
const CIRCLE = 1;
const UP = 4;
const RELEASE_LIMIT_MS = 600;

const work = mkdtempSync(path.join(os.tmpdir(), 'quorvel-phone-'));
const runtime = path.join(work, 'run');
mkdirSync(runtime);
chmodSync(runtime, 0o700);
const socketPath = path.join(runtime, 'control.sock');
const env = { ...process.env, HOME: work, XDG_RUNTIME_DIR: runtime, QT_QPA_PLATFORM: 'offscreen' };
delete env.DISPLAY;
delete env.WAYLAND_DISPLAY;

const children = [];
const appLog = [];
const robotLines = []; // { at, text }
let browser = null;

function now() {
  return performance.now();
}

function start(program, args, log) {
  const child = spawn(path.join(binDir, program), args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  child.stderr.on('data', (d) => log.push(d.toString()));
  return child;
}

function ctl(...args) {
  return new Promise((resolve) => {
    execFile(path.join(binDir, 'quorvel-ctl'), ['--socket', socketPath, ...args], { env, timeout: 15000 },
             (error, stdout, stderr) => resolve({ status: error ? (error.code ?? -1) : 0, out: stdout.trim(),
                                                  err: stderr.trim() }));
  });
}

async function until(what, check, timeoutMs = 10000) {
  const deadline = now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 5));
  }
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function framesSince(index, kind) {
  return robotLines.slice(index).filter((l) => l.text.startsWith('XERO') && l.text.includes(kind));
}

async function startRig() {
  const robot = start('quorvel-robot', ['--model', 'xero'], appLog);
  const lines = readline.createInterface({ input: robot.stdout });
  let device = null;
  lines.on('line', (text) => {
    if (!device) device = text.split(' ').pop();
    else robotLines.push({ at: now(), text });
  });
  await until('the robot', () => device);
  const port = await freePort();
  start('quorvel', ['--port', device, '--control', socketPath, '--remote', `127.0.0.1:${port}`], appLog);
  await until('the control socket', () => existsSync(socketPath), 20000);
  const connect = await ctl('connect', device);
  if (connect.status !== 0) throw new Error('connect: ' + connect.err);
  // The remote goes on once the window has painted; the pairing address says it is up.
  let pairing;
  for (let i = 0; i < 100 && !pairing; ++i) {
    const r = await ctl('remote');
    if (r.status === 0) pairing = r.out;
    else await new Promise((res) => setTimeout(res, 100));
  }
  if (!pairing) throw new Error('no pairing address from quorvel-ctl remote');
  return { pairing, port };
}

async function openPad(context, pairing) {
  const page = await context.newPage();
  await page.goto(pairing);
  if (new URL(page.url()).search !== '') throw new Error('the token stayed in the address: ' + page.url());
  await page.locator('#line').filter({ hasText: 'Robot on' }).waitFor({ timeout: 10000 });
  return page;
}

async function centre(page, index) {
  const box = await page.locator('.button').nth(index).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// A finger put down and kept there; lift() takes it away.
async function fingerDown(page, index) {
  const cdp = await page.context().newCDPSession(page);
  const point = await centre(page, index);
  const at = now();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  return {
    at,
    lift: () => cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
  };
}

function check(condition, words) {
  if (!condition) throw new Error(words);
}

async function test(context, pairing, screenshots) {
  // Pairing spends the token.
  const page = await openPad(context, pairing);
  const spent = await (await context.newPage()).goto(pairing);
  check(spent.status() === 403, 'a spent token answered ' + spent.status());

  // A tap: three frames and three releases.
  let mark = robotLines.length;
  await page.tap('.button >> nth=' + TRIANGLE);
  await until('the tap\'s frames', () => framesSince(mark, 'release').length >= 3);
  check(framesSince(mark, '△').length === 3, 'a tap sent ' + framesSince(mark, '△').length + ' press frames');

  // A 2 s hold is one press, kept alive by the page's pings.
  mark = robotLines.length;
  let finger = await fingerDown(page, UP);
  await until('the press', () => framesSince(mark, '↑').length >= 3);
  await page.waitForTimeout(2000);
  check(framesSince(mark, 'release').length === 0, 'the hold ended by itself');
  check(framesSince(mark, '↑').length === 3, 'a hold sent ' + framesSince(mark, '↑').length + ' press frames');
  await finger.lift();
  await until('the release', () => framesSince(mark, 'release').length >= 3);

  // Turned on its side and back: on its side only the controller's top shows, upright
  // the whole of it, and the buttons move with the picture.
  for (const [viewport, aspect] of [[{ width: 844, height: 390 }, 420 / 232], [{ width: 390, height: 844 }, 460 / 330]]) {
    await page.setViewportSize(viewport);
    // The page hears of the turn a moment later, as a phone's does.
    await page.waitForFunction((want) => {
      const r = document.getElementById('pad').getBoundingClientRect();
      return Math.abs(r.width / r.height - want) < 0.05;
    }, aspect, { timeout: 3000 }).catch(() => {});
    const box = await page.locator('#pad').boundingBox();
    check(Math.abs(box.width / box.height - aspect) < 0.05,
          `at ${viewport.width} x ${viewport.height} the pad is ${box.width} x ${box.height}`);
    mark = robotLines.length;
    await page.tap('.button >> nth=' + CIRCLE);
    await until('a tap at ' + viewport.width + ' x ' + viewport.height, () => framesSince(mark, 'release').length >= 3);
    check(framesSince(mark, '\u25EF').length === 3, `at ${viewport.width} x ${viewport.height} a tap on ◯ sent `
          + framesSince(mark, '\u25EF').length + ' of its frames');
  }

  if (screenshots) {
    // As the user sees it: a finger on △, the robot told so.
    finger = await fingerDown(page, TRIANGLE);
    await page.locator('#line').filter({ hasText: 'holding △' }).waitFor({ timeout: 5000 });
    await page.screenshot({ path: path.join(screenshots, 'phone-portrait.png') });
    await finger.lift();
    await until('the release', () => framesSince(mark, 'release').length >= 6);
    // Turned on its side: a page of its own, as a phone loads it that way.
    const wide = await context.newPage();
    await wide.setViewportSize({ width: 844, height: 390 });
    await wide.goto(pairing.replace(/\?.*/, ''));
    await wide.locator('#line').filter({ hasText: 'Robot on' }).waitFor({ timeout: 10000 });
    await wide.screenshot({ path: path.join(screenshots, 'phone-landscape.png') });
    await wide.close();
  }

  // The tab closed mid-hold.
  mark = robotLines.length;
  finger = await fingerDown(page, UP);
  await until('the press', () => framesSince(mark, '↑').length >= 3);
  let from = now();
  await page.close();
  let release = await until('the release after closing', () => framesSince(mark, 'release')[0], 3000);
  const closeMs = release.at - from;
  check(closeMs <= RELEASE_LIMIT_MS, `release ${closeMs.toFixed(0)} ms after the tab closed`);

  // Offline mid-hold: the page hears of it, or the lease runs out.
  const again = await openPad(context, pairing.replace(/\?.*/, ''));
  mark = robotLines.length;
  finger = await fingerDown(again, UP);
  await until('the press', () => framesSince(mark, '↑').length >= 3);
  from = now();
  await context.setOffline(true);
  release = await until('the release after going offline', () => framesSince(mark, 'release')[0], 3000);
  const offlineMs = release.at - from;
  check(offlineMs <= RELEASE_LIMIT_MS, `release ${offlineMs.toFixed(0)} ms after going offline`);
  await context.setOffline(false);
  // Back online it reconnects, and nothing is pressed again.
  await again.locator('#line').filter({ hasText: 'Robot on' }).waitFor({ timeout: 10000 });
  await again.waitForTimeout(300);
  check(framesSince(mark, '↑').length === 3, 'a hold resumed after the connection came back');

  // The app ended mid-hold: its last word is the release, as for every other source.
  mark = robotLines.length;
  finger = await fingerDown(again, UP);
  await until('the press', () => framesSince(mark, '↑').length >= 3);
  const app = children.find((c) => c.spawnfile.endsWith('/quorvel'));
  app.kill('SIGTERM');
  await until('the release as the app ended', () => framesSince(mark, 'release').length >= 3, 5000);
  console.log(`ok: tap 3+3 frames, 2 s hold one press, taps after turning, release ${closeMs.toFixed(0)} ms after closing the tab, `
              + `${offlineMs.toFixed(0)} ms after going offline, and as the app ended`);
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

async function bench(context, pairing, rounds) {
  const page = await openPad(context, pairing);
  const cdp = await context.newCDPSession(page);
  const point = await centre(page, TRIANGLE);
  const client = net.connect(socketPath);
  await new Promise((r) => client.once('connect', r));
  client.on('data', () => {});
  const tap = [];
  const socket = [];
  for (let i = 0; i < rounds; ++i) {
    let mark = robotLines.length;
    let from = now();
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
    let first = await until('the tap', () => framesSince(mark, '△')[0]);
    tap.push(first.at - from);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await until('the release', () => framesSince(mark, 'release').length >= 3);

    mark = robotLines.length;
    from = now();
    client.write('{"cmd":"press","button":"triangle"}\n');
    first = await until('the socket press', () => framesSince(mark, '△')[0]);
    socket.push(first.at - from);
    client.write('{"cmd":"release"}\n');
    await until('the release', () => framesSince(mark, 'release').length >= 3);
  }
  client.destroy();
  const us = (ms) => (ms * 1000).toFixed(1);
  console.log(`RESULT phone_tap_p50_us ${us(percentile(tap, 0.5))} ${us(percentile(socket, 0.5))}`);
  console.log(`RESULT phone_tap_p99_us ${us(percentile(tap, 0.99))} ${us(percentile(socket, 0.99))}`);
}

let failed = false;
try {
  const { pairing } = await startRig();
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
  const context = await browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 },
                                             deviceScaleFactor: 2 });
  if (mode === 'bench') await bench(context, pairing, Number(extra || 200));
  else await test(context, pairing, extra);
} catch (error) {
  failed = true;
  console.error('FAILED: ' + (error.stack || error));
} finally {
  if (browser) await browser.close().catch(() => {});
  for (const child of children.reverse()) {
    if (child.exitCode === null) {
      child.kill('SIGTERM');
      await new Promise((r) => {
        const t = setTimeout(() => { child.kill('SIGKILL'); r(); }, 10000);
        child.once('exit', () => { clearTimeout(t); r(); });
      });
    }
  }
  if (failed) {
    console.error('--- app and robot stderr (tail) ---\n' + appLog.join('').slice(-4000));
    console.error('--- robot (last 30 lines) ---\n' + robotLines.slice(-30).map((l) => l.text).join('\n'));
  }
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
