// Quorvel's phone page in a real browser: Debian's Chromium driven by playwright-core
// with touch, against the real app and a virtual robot on a pseudo-terminal.
//   node phone.mjs BIN_DIR [test [SCREENSHOT_DIR] | robots [SCREENSHOT_DIR] | referee | taps N | bench N [PERIOD_MS]]
// "test" pairs, taps, holds, closes the tab and goes offline mid-hold, and checks the
// robot's frames, and ends the app mid-hold; "robots" pairs two phones for two robots
// (XERO and ZAK) and checks that each drives its own alone, byte for byte, that STOP ALL
// from a page stops both and no page resumes, and that a page closed mid-hold releases
// its robot only; "taps" taps N times as fast as the page takes them, each tap to
// drive the robot; "bench" times a tap to the robot's first frame beside a control
// socket client's press, in turn. Every process started is ended; on failure the
// app's and the robots' logs are printed.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, existsSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { chromium } from 'playwright-core';

const [binDir, mode = 'test', extra, more] = process.argv.slice(2);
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
const robotLines = []; // the first robot's, { at, text }
const zakLines = []; // the second robot's, in "robots"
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

// A connect refused as late (the desk was busy, e.g. making a new robot's window on a
// loaded machine) is sent again, as a script would: it did nothing.
async function ctlConnect(...args) {
  let r;
  for (let i = 0; i < 5; ++i) {
    r = await ctl(...args);
    if (r.status === 0 || !r.err.includes('stale:')) return r;
  }
  return r;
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

// A virtual robot; the device it serves on once it has said it.
async function startRobot(model, into) {
  const robot = start('quorvel-robot', ['--model', model], appLog);
  const lines = readline.createInterface({ input: robot.stdout });
  let device = null;
  lines.on('line', (text) => {
    if (!device) device = text.split(' ').pop();
    else into.push({ at: now(), text });
  });
  return until('the robot', () => device);
}

async function startRig() {
  const device = await startRobot('xero', robotLines);
  const port = await freePort();
  start('quorvel', ['--port', device, '--control', socketPath, '--remote', `127.0.0.1:${port}`], appLog);
  await until('the control socket', () => existsSync(socketPath), 20000);
  const connect = await ctlConnect('connect', device);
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

// A tap as a finger makes it: down until the press has reached the robot, then up. A
// press and its release that reach Quorvel together (a tap of no length) move nothing.
async function tap(page, index, lines) {
  const mark = lines.length;
  const finger = await fingerDown(page, index);
  await until('the tap\'s press', () => lines.length - mark >= 3);
  await finger.lift();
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
  await tap(page, TRIANGLE, robotLines);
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
    await tap(page, CIRCLE, robotLines);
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

// The frames a robot's report shows, each as its bytes in hex: anything that is no
// whole frame of its model shows as what the report said of it. What it says of the
// line's settings (set, or put back as the port closes) carries no bytes.
function bytesSince(lines, mark) {
  return lines.slice(mark).filter((l) => !l.text.startsWith('line: ')).map((l) => {
    const frame = /^(XERO|ZAK) {2}\S+ {2}\(([0-9A-F ]+)\)$/.exec(l.text);
    return frame ? frame[2] : '? ' + l.text;
  });
}

const XERO_UP = '80 00 01 40 40 40 40 01';
const XERO_RELEASE = '80 00 00 40 40 40 40 00';
const ZAK_UP = '0B 0B 00 00';
const ZAK_RELEASE = '00 00 00 00';
const thrice = (frame) => [frame, frame, frame];

function sameList(got, want, words) {
  check(JSON.stringify(got) === JSON.stringify(want), `${words}: got ${JSON.stringify(got)}, want ${JSON.stringify(want)}`);
}

// A request from the page's own connection, as a changed page could send it; its reply.
function askFromPage(page, request) {
  return page.evaluate((line) => new Promise((resolve) => {
    const id = 'probe-' + Math.random();
    const heard = (event) => {
      const message = JSON.parse(event.data);
      if (message.id !== id) return;
      socket.removeEventListener('message', heard);
      resolve(message);
    };
    socket.addEventListener('message', heard);
    socket.send(JSON.stringify({ ...line, id }));
  }), request);
}

// Two fingers: one kept on the pad, one on STOP ALL.
async function stopAllWhileHolding(page, holding) {
  const cdp = await page.context().newCDPSession(page);
  const held = await centre(page, holding);
  const box = await page.locator('#stop').boundingBox();
  const stop = { x: box.x + box.width / 2, y: box.y + box.height / 2, id: 1 };
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...held, id: 0 }] });
  return {
    stop: () => cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...held, id: 0 }, stop] }),
    lift: () => cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
  };
}

// A name that would be markup if it were ever taken as such.
const ZAK_NAME = '<img src=x onerror=pwned=1>Z&k';

async function robots(pairingX, screenshots) {
  const zakDevice = await startRobot('zak', zakLines);
  let r = await ctl('robots', 'add', ZAK_NAME, '--port', zakDevice, '--model', 'zak');
  check(r.status === 0, 'robots add: ' + r.err);
  r = await ctlConnect('--robot', ZAK_NAME, 'connect');
  check(r.status === 0, 'connect ZAK: ' + r.err);
  r = await ctl('--robot', ZAK_NAME, 'remote');
  check(r.status === 0 && r.out.includes('?pair='), 'no pairing address for ZAK: ' + r.err);
  const pairingZ = r.out;
  const list = JSON.parse((await ctl('robots')).out).robots;
  const colours = Object.fromEntries(list.map((robot) => [robot.name, robot.colour]));

  // Two phones: two browsers' worth of cookies.
  const phone = () => browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 },
                                          deviceScaleFactor: 2 });
  const contextX = await phone();
  const contextZ = await phone();
  const pageX = await openPad(contextX, pairingX);
  const pageZ = await openPad(contextZ, pairingZ);

  // Each shows its robot's name, as text, on its colour.
  for (const [page, name] of [[pageX, '1'], [pageZ, ZAK_NAME]]) {
    const shown = await page.evaluate(() => ({
      name: document.getElementById('name').textContent,
      title: document.title,
      images: document.querySelectorAll('img').length,
      pwned: window.pwned,
      band: getComputedStyle(document.getElementById('band')).backgroundColor,
    }));
    check(shown.name === name, `the page shows "${shown.name}", not "${name}"`);
    check(shown.title.endsWith(name), 'the title is ' + shown.title);
    check(shown.images === 1 && shown.pwned === undefined, 'the name was taken as markup');
    const hex = colours[name];
    const rgb = `rgb(${parseInt(hex.slice(1, 3), 16)}, ${parseInt(hex.slice(3, 5), 16)}, ${parseInt(hex.slice(5, 7), 16)})`;
    check(shown.band === rgb, `the band is ${shown.band}, the robot's colour ${hex}`);
  }

  // Each page drives its own robot alone, byte for byte.
  for (const [page, own, other, press, release] of [[pageX, robotLines, zakLines, XERO_UP, XERO_RELEASE],
                                                     [pageZ, zakLines, robotLines, ZAK_UP, ZAK_RELEASE]]) {
    const markOwn = own.length;
    const markOther = other.length;
    await tap(page, UP, own);
    await until('the tap\'s frames', () => own.length - markOwn >= 6);
    await page.waitForTimeout(200);
    sameList(bytesSince(own, markOwn), [...thrice(press), ...thrice(release)], 'a tap');
    sameList(bytesSince(other, markOther), [], 'the other robot');
  }

  // Naming the other robot gets a page nothing, and a pin nothing can change.
  let markX = robotLines.length;
  let markZ = zakLines.length;
  for (const [page, request] of [[pageZ, { cmd: 'press', button: 'up', robot: '1', ms: 50 }],
                                 [pageZ, { cmd: 'status', robot: '1' }],
                                 [pageZ, { cmd: 'watch', robot: '1' }],
                                 [pageX, { cmd: 'neutral', robot: ZAK_NAME }],
                                 [pageX, { cmd: 'press', button: 'up', robot: 'nobody' }]]) {
    const reply = await askFromPage(page, request);
    check(reply.ok === false && reply.error === 'a phone drives only the robot it was paired for',
          JSON.stringify(request) + ' got ' + JSON.stringify(reply));
  }
  const status = await askFromPage(pageZ, { cmd: 'status' });
  check(status.name === ZAK_NAME && status.robot === 'zak', 'ZAK\'s page is told ' + JSON.stringify(status));
  await pageZ.waitForTimeout(200);
  sameList(bytesSince(robotLines, markX), [], 'XERO after the refusals');
  sameList(bytesSince(zakLines, markZ), [], 'ZAK after the refusals');

  // A page closed mid-hold releases its robot, and only its robot.
  markX = robotLines.length;
  markZ = zakLines.length;
  const fingerX = await fingerDown(pageX, UP);
  await fingerDown(pageZ, UP);
  await until('both presses', () => robotLines.length - markX >= 3 && zakLines.length - markZ >= 3);
  const from = now();
  await pageZ.close();
  const release = await until('ZAK\'s release', () => zakLines.length - markZ >= 6 && zakLines[zakLines.length - 1], 3000);
  const closeMs = release.at - from;
  check(closeMs <= RELEASE_LIMIT_MS, `ZAK released ${closeMs.toFixed(0)} ms after its page closed`);
  await pageX.waitForTimeout(700); // beyond a lease: XERO's page still holds it
  sameList(bytesSince(robotLines, markX), thrice(XERO_UP), 'XERO while the other page closed');
  sameList(bytesSince(zakLines, markZ), [...thrice(ZAK_UP), ...thrice(ZAK_RELEASE)], 'ZAK as its page closed');
  await fingerX.lift();
  await until('XERO\'s release', () => robotLines.length - markX >= 6);
  sameList(bytesSince(robotLines, markX), [...thrice(XERO_UP), ...thrice(XERO_RELEASE)], 'XERO let go');

  // STOP ALL from a page, a finger still on the other robot's pad: both stop, and no page resumes.
  const pageZ2 = await openPad(contextZ, pairingZ.replace(/\?.*/, ''));
  markX = robotLines.length;
  markZ = zakLines.length;
  const holdX = await fingerDown(pageX, UP);
  const hands = await stopAllWhileHolding(pageZ2, UP);
  await until('both presses', () => robotLines.length - markX >= 3 && zakLines.length - markZ >= 3);
  await hands.stop();
  await until('both releases', () => robotLines.length - markX >= 6 && zakLines.length - markZ >= 6, 3000);
  for (const page of [pageX, pageZ2])
    await page.locator('#line').filter({ hasText: 'stopped: resume at the desk' }).waitFor({ timeout: 3000 });
  await hands.lift();
  await holdX.lift();
  if (screenshots) await pageX.screenshot({ path: path.join(screenshots, 'phone-stopped.png') });
  await pageX.tap('.button >> nth=' + UP);
  await pageZ2.tap('.button >> nth=' + UP);
  const resume = await askFromPage(pageZ2, { cmd: 'resume' });
  check(resume.ok === false && /not taken/.test(resume.error), 'a page resumed: ' + JSON.stringify(resume));
  const refused = await askFromPage(pageX, { cmd: 'press', button: 'up' });
  check(refused.error === 'stopped: resume at the desk', 'a press while stopped got ' + JSON.stringify(refused));
  await pageX.waitForTimeout(300);
  sameList(bytesSince(robotLines, markX), [...thrice(XERO_UP), ...thrice(XERO_RELEASE)], 'XERO through STOP ALL');
  sameList(bytesSince(zakLines, markZ), [...thrice(ZAK_UP), ...thrice(ZAK_RELEASE)], 'ZAK through STOP ALL');
  r = await ctl('resume');
  check(r.status === 0, 'resume at the desk: ' + r.err);
  for (const page of [pageX, pageZ2])
    await page.locator('#line').filter({ hasText: 'Robot on' }).waitFor({ timeout: 3000 });
  markZ = zakLines.length;
  await tap(pageZ2, UP, zakLines);
  await until('a tap after the desk resumed', () => zakLines.length - markZ >= 6);

  // Shown which robot it is: a buzz and a flash of about a second.
  const flash = await pageX.evaluate(() => {
    let buzz = null;
    navigator.vibrate = (pattern) => { buzz = pattern; return true; };
    identify();
    return { on: document.body.classList.contains('identify'), buzz };
  });
  check(flash.on && Array.isArray(flash.buzz), 'identify: ' + JSON.stringify(flash));
  // The page's policy allows no evaluated strings, which waitForFunction needs.
  const flashFrom = now();
  while (await pageX.evaluate(() => document.body.classList.contains('identify'))) {
    check(now() - flashFrom < 2000, 'the flash did not end');
    await pageX.waitForTimeout(50);
  }
  const flashMs = now() - flashFrom;
  check(flashMs > 700, `the flash lasted ${flashMs.toFixed(0)} ms`);

  if (screenshots) {
    await pageZ2.screenshot({ path: path.join(screenshots, 'phone-zak-portrait.png') });
    await pageX.setViewportSize({ width: 844, height: 390 });
    await pageX.waitForTimeout(300);
    await pageX.screenshot({ path: path.join(screenshots, 'phone-xero-landscape.png') });
  }

  // ZAK removed mid-hold: released, and its page says why, through the reconnects that follow.
  markZ = zakLines.length;
  await fingerDown(pageZ2, UP);
  await until('the press', () => zakLines.length - markZ >= 3);
  r = await ctl('robots', 'remove', ZAK_NAME);
  check(r.status === 0, 'robots remove: ' + r.err);
  await until('ZAK\'s release as it was removed', () => zakLines.length - markZ >= 6, 3000);
  const removed = pageZ2.locator('#line').filter({ hasText: 'was removed: scan the code' });
  await removed.waitFor({ timeout: 3000 });
  await pageZ2.waitForTimeout(1500);
  check(await removed.count() === 1, 'the page forgot why: ' + await pageZ2.locator('#line').textContent());
  sameList(bytesSince(zakLines, markZ), [...thrice(ZAK_UP), ...thrice(ZAK_RELEASE)], 'ZAK as it was removed');
  await contextX.close();
  await contextZ.close();
  console.log(`ok: two pages drive XERO and ZAK each alone, byte for byte; refusals for the other robot; ZAK released `
              + `${closeMs.toFixed(0)} ms after its page closed, XERO held on; STOP ALL from a page stopped both, `
              + 'no page resumed; ZAK removed mid-hold released, its page told why');
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

// A finger put on △ and lifted at once, through the page's own touch handling; the
// time from the touch to the robot's first frame.
async function tapOnce(cdp, point) {
  const mark = robotLines.length;
  const from = now();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  const first = await until('the tap', () => framesSince(mark, '△')[0]);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await until('the release', () => framesSince(mark, 'release').length >= 3);
  check(framesSince(mark, '△').length === 3, 'a tap sent ' + framesSince(mark, '△').length + ' press frames');
  return first.at - from;
}

// Taps on △ as fast as the page takes them: every one drives the robot, 3 + 3 frames.
async function taps(context, pairing, count) {
  const page = await openPad(context, pairing);
  const cdp = await context.newCDPSession(page);
  const point = await centre(page, TRIANGLE);
  const from = now();
  for (let i = 0; i < count; ++i) {
    try {
      await tapOnce(cdp, point);
    } catch (error) {
      throw new Error(`tap ${i + 1} of ${count}: ${error.message}; the page says "${await page.locator('#line').textContent()}"`);
    }
  }
  const perSecond = count / ((now() - from) / 1000);
  console.log(`ok: ${count} taps in a row, ${perSecond.toFixed(1)} a second, each drove the robot`);
}

async function phaseShown(page, words) {
  await page.locator('#phase').filter({ hasText: words }).waitFor({ timeout: 10000 });
}

async function matchPhase() {
  const r = await ctl('match');
  check(r.status === 0, 'match: ' + r.err);
  return JSON.parse(r.out).match.phase;
}

async function referee(context, pairing, screenshots) {
  const phone = () => browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 },
                                          deviceScaleFactor: 2 });
  let r = await ctl('remote', 'referee');
  check(r.status === 0 && r.out.includes('?pair='), 'no referee pairing address: ' + r.err);
  const refereeAddress = r.out;
  const pad = await openPad(context, pairing);
  const refereeContext = await phone();
  let ref = await refereeContext.newPage();
  await ref.goto(refereeAddress);
  check(new URL(ref.url()).search === '', 'the token stayed in the address: ' + ref.url());
  await phaseShown(ref, 'No match armed');
  check(await ref.locator('#start').isDisabled(), 'Start is offered with no match armed');

  // Its page's own connection may send the match clock's moves and nothing else.
  let mark = robotLines.length;
  for (const line of [{ cmd: 'press', button: 'up' }, { cmd: 'press', button: 'up', ms: 500 }, { cmd: 'neutral' },
                      { cmd: 'release' }, { cmd: 'stop-all' }, { cmd: 'connect' }, { cmd: 'status' },
                      { cmd: 'match', action: 'arm', seconds: 5 }, { cmd: 'match', action: 'start', robots: ['1'] }]) {
    const reply = await askFromPage(ref, line);
    check(reply.ok === false && reply.error.includes('referee\'s phone only'),
          `the referee's ${JSON.stringify(line)} got ${JSON.stringify(reply)}`);
  }
  // And an ordinary phone may not run the match.
  const driverMatch = await askFromPage(pad, { cmd: 'match', action: 'abort' });
  check(driverMatch.ok === false && driverMatch.error.includes('not taken'), 'a driver\'s match: ' + JSON.stringify(driverMatch));
  check((await matchPhase()) === 'idle', 'the match moved without the desk');
  await pad.waitForTimeout(150);
  sameList(bytesSince(robotLines, mark), [], 'what the refusals sent the robot');

  // The desk arms; the referee starts, pauses, resumes.
  r = await ctl('match', 'arm', '--seconds', '4', '--countdown', '0');
  check(r.status === 0, 'match arm: ' + r.err);
  await phaseShown(ref, 'Armed');
  await ref.locator('#start').click();
  await phaseShown(ref, 'Running');
  const left = await ref.locator('#left').textContent();
  check(/^0:0[1-4]$/.test(left), 'time left shown as ' + left);
  mark = robotLines.length;
  let finger = await fingerDown(pad, UP);
  await until('the press in the round', () => framesSince(mark, '↑').length >= 3);
  await ref.locator('#pause').click();
  await until('the release at the pause', () => framesSince(mark, 'release').length >= 3, 2000);
  await phaseShown(ref, 'Paused');
  await finger.lift();
  if (screenshots) await ref.screenshot({ path: path.join(screenshots, 'phone-referee.png') });
  await ref.locator('#resume').click();
  await phaseShown(ref, 'Running');
  await pad.waitForTimeout(150);
  check(framesSince(mark, '↑').length === 3, 'a press came back after the resume');

  // The referee's tab closed mid-round: the round runs on, and the desk's clock ends it.
  mark = robotLines.length;
  finger = await fingerDown(pad, UP);
  await until('the press after the resume', () => framesSince(mark, '↑').length >= 3);
  await ref.close();
  await pad.waitForTimeout(300);
  check(framesSince(mark, 'release').length === 0, 'the referee\'s tab closing released the robot');
  check((await matchPhase()) === 'running', 'the referee\'s tab closing stopped the round');
  await until('the release at time-up', () => framesSince(mark, 'release').length >= 3, 8000);
  await finger.lift();
  check((await matchPhase()) === 'over', 'after time-up the match is ' + (await matchPhase()));

  // Paired still: the page opens again, and its Stop aborts a match under way.
  r = await ctl('resume');
  check(r.status === 0, 'resume: ' + r.err);
  r = await ctl('match', 'arm', '--seconds', '60', '--countdown', '0');
  check(r.status === 0, 'match arm: ' + r.err);
  ref = await refereeContext.newPage();
  await ref.goto(refereeAddress.replace(/\?.*/, ''));
  await phaseShown(ref, 'Armed');
  await ref.locator('#start').click();
  await phaseShown(ref, 'Running');
  mark = robotLines.length;
  finger = await fingerDown(pad, UP);
  await until('the press in the second match', () => framesSince(mark, '↑').length >= 3);
  await ref.locator('#abort').click();
  await until('the release at the abort', () => framesSince(mark, 'release').length >= 3, 2000);
  await phaseShown(ref, 'Over');
  await finger.lift();
  const status = JSON.parse((await ctl('status')).out);
  check(status.stopped === true, 'the abort left STOP ALL off: ' + JSON.stringify(status));
  await refereeContext.close();
  console.log('ok: the referee\'s page refused every other command, started, paused, resumed and stopped the '
              + 'match, and its tab closing stopped nothing');
}

// Rounds of a tap, then a control socket client's press; with periodMs, each round
// starts that long after the one before, as a thumb taps.
async function bench(context, pairing, rounds, periodMs) {
  const page = await openPad(context, pairing);
  const cdp = await context.newCDPSession(page);
  const point = await centre(page, TRIANGLE);
  const client = net.connect(socketPath);
  await new Promise((r) => client.once('connect', r));
  client.on('data', () => {});
  const tap = [];
  const socket = [];
  const start = now();
  for (let i = 0; i < rounds; ++i) {
    if (periodMs > 0) {
      const due = start + i * periodMs;
      if (now() < due) await new Promise((r) => setTimeout(r, due - now()));
    }
    try {
      tap.push(await tapOnce(cdp, point));
    } catch (error) {
      throw new Error(`round ${i + 1} of ${rounds}: ${error.message}; the page says "${await page.locator('#line').textContent()}"`);
    }

    const mark = robotLines.length;
    const from = now();
    client.write('{"cmd":"press","button":"triangle"}\n');
    const first = await until('the socket press', () => framesSince(mark, '△')[0]);
    socket.push(first.at - from);
    client.write('{"cmd":"release"}\n');
    await until('the release', () => framesSince(mark, 'release').length >= 3);
  }
  client.destroy();
  const seconds = (now() - start) / 1000;
  console.log(`${rounds} taps in ${seconds.toFixed(1)} s (${(rounds / seconds).toFixed(1)} a second), each beside a socket press`);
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
  if (mode === 'bench') await bench(context, pairing, Number(extra || 200), Number(more || 0));
  else if (mode === 'taps') await taps(context, pairing, Number(extra || 60));
  else if (mode === 'robots') await robots(pairing, extra);
  else if (mode === 'referee') await referee(context, pairing, extra);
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
    if (zakLines.length)
      console.error('--- ZAK robot (last 30 lines) ---\n' + zakLines.slice(-30).map((l) => l.text).join('\n'));
  }
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
