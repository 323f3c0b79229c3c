'use strict';

// The part of the 500 x 440 picture that is shown. On its side the screen's height
// decides how large the buttons are, so only the controller's top, where they all
// are, shows; upright its width decides, and the whole controller fits as large.
const TOP = { x: 40, y: 12, width: 420, height: 232 };
const WHOLE = { x: 20, y: 12, width: 460, height: 330 };
const upright = window.matchMedia('(orientation: portrait)');
let VIEW = TOP;

// The pad's buttons in picture coordinates, by command index, and NEUTRAL.
const BUTTONS = [
  { name: '△', x: 360, y: 140, w: 32, h: 32 },
  { name: '◯', x: 397, y: 171, w: 32, h: 32 },
  { name: '×', x: 362, y: 203, w: 32, h: 32 },
  { name: '□', x: 326, y: 172, w: 32, h: 32 },
  { name: '↑', x: 108, y: 141, w: 25, h: 36 },
  { name: '↓', x: 108, y: 196, w: 25, h: 34 },
  { name: '→', x: 133, y: 174, w: 40, h: 29 },
  { name: '←', x: 71, y: 174, w: 36, h: 29 },
  { name: 'R1', x: 355, y: 101, w: 50, h: 26 },
  { name: 'R2', x: 355, y: 24, w: 50, h: 58 },
  { name: 'L1', x: 93, y: 100, w: 50, h: 26 },
  { name: 'L2', x: 93, y: 24, w: 50, h: 62 },
  { name: '▭ right', x: 267, y: 167, w: 32, h: 16 },
  { name: '▭ left', x: 199, y: 169, w: 32, h: 16 },
];
const NEUTRAL = { name: 'NEUTRAL', x: 214, y: 62, w: 80, h: 20 };
const NAMES = ['triangle', 'circle', 'cross', 'square', 'up', 'down', 'right', 'left', 'r1', 'r2', 'l1', 'l2',
               'start', 'select'];
// A fingertip is wider than the small keys: a touch this near a button (picture units) still presses it.
const REACH = 10;
const PING_MS = 100;

const pad = document.getElementById('pad');
const line = document.getElementById('line');
const band = document.getElementById('band');
const nameField = document.getElementById('name');
const stopKey = document.getElementById('stop');
const areas = [];
let socket = null;
let retryMs = 500;
let pinger = null;
// Fingers on buttons, in order of pressing; the last one is the held one.
let fingers = [];
let held = -1;
// The one robot this phone was paired for: Quorvel sends nothing of any other.
let robot = { connected: false, port: null, held: null, name: '', colour: null, stopped: false };
let notice = '';
// Why the connection was closed, until it opens again.
let why = '';

function percent(value, whole) {
  return (100 * value / whole) + '%';
}

function layOut() {
  for (const b of [...BUTTONS, NEUTRAL]) {
    const div = document.createElement('div');
    div.className = b === NEUTRAL ? 'button neutral' : 'button';
    div.title = b.name;
    // NEUTRAL is no drawing of the picture: a key of its own, as on the desktop.
    if (b === NEUTRAL) div.textContent = 'NEUTRAL';
    pad.appendChild(div);
    areas.push(div);
  }
  place();
  upright.addEventListener('change', place);
}

// Puts the picture and the buttons where the orientation's view has them.
function place() {
  VIEW = upright.matches ? WHOLE : TOP;
  pad.style.setProperty('--aspect', VIEW.width / VIEW.height);
  const img = pad.querySelector('img');
  img.style.left = percent(-VIEW.x, VIEW.width);
  img.style.top = percent(-VIEW.y, VIEW.height);
  img.style.width = percent(500, VIEW.width);
  img.style.height = percent(440, VIEW.height);
  [...BUTTONS, NEUTRAL].forEach((b, i) => {
    const div = areas[i];
    div.style.left = percent(b.x - VIEW.x, VIEW.width);
    div.style.top = percent(b.y - VIEW.y, VIEW.height);
    div.style.width = percent(b.w, VIEW.width);
    div.style.height = percent(b.h, VIEW.height);
  });
}

// The button under a point of the page: -1 for none, 14 for NEUTRAL.
function buttonAt(clientX, clientY) {
  const box = pad.getBoundingClientRect();
  const x = VIEW.x + (clientX - box.left) * VIEW.width / box.width;
  const y = VIEW.y + (clientY - box.top) * VIEW.height / box.height;
  let best = -1;
  let bestDistance = Infinity;
  [...BUTTONS, NEUTRAL].forEach((b, i) => {
    const dx = Math.max(b.x - x, 0, x - (b.x + b.w));
    const dy = Math.max(b.y - y, 0, y - (b.y + b.h));
    const d = Math.hypot(dx, dy);
    if (d <= REACH && d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  });
  return best;
}

// Each request carries this device's clock: one that reaches Quorvel late (a
// stalled network or desk) is refused instead of moving the robot late.
function send(request) {
  if (socket && socket.readyState === WebSocket.OPEN) {
    socket.send(JSON.stringify({ ...request, at: Date.now() }));
    return true;
  }
  return false;
}

function light(button) {
  areas.forEach((div, i) => div.classList.toggle('lit', i === button));
}

// A colour reaches the style only as #rrggbb.
function validColour(colour) {
  return typeof colour === 'string' && /^#[0-9a-fA-F]{6}$/.test(colour) ? colour : null;
}

// The robot's name as text, never as markup, and its colour, with ink that reads on it.
function showRobot() {
  const name = typeof robot.name === 'string' ? robot.name : '';
  nameField.textContent = name;
  document.title = name ? 'Quorvel · ' + name : 'Quorvel';
  const colour = validColour(robot.colour);
  if (colour) {
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16) / 255);
    const light = 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.55;
    band.style.setProperty('--robot', colour);
    band.style.setProperty('--robot-ink', light ? '#1d2128' : '#ffffff');
    document.documentElement.style.setProperty('--robot', colour);
  } else {
    band.style.removeProperty('--robot');
    band.style.removeProperty('--robot-ink');
    document.documentElement.style.removeProperty('--robot');
  }
  pad.classList.toggle('stopped', !!robot.stopped);
}

// Quorvel asked which phone drives this robot: a buzz and a flash of about a second.
let identifying = null;
function identify() {
  if (navigator.vibrate) navigator.vibrate([200, 100, 200, 100, 200]);
  document.body.classList.remove('identify');
  void document.body.offsetWidth; // starts the flash again when asked twice
  document.body.classList.add('identify');
  clearTimeout(identifying);
  identifying = setTimeout(() => document.body.classList.remove('identify'), 1000);
}

function showLine() {
  let text;
  if (!socket || socket.readyState !== WebSocket.OPEN) {
    text = why || notice || 'Reconnecting to Quorvel…';
  } else if (robot.stopped) {
    text = 'stopped: resume at the desk';
  } else if (!robot.connected) {
    text = 'Robot not connected: press Connect in Quorvel';
  } else {
    const name = robot.held === null ? 'nothing' : BUTTONS[NAMES.indexOf(robot.held)].name;
    text = 'Robot on ' + robot.port + ' · holding ' + name;
    if (notice) text += ' · ' + notice;
  }
  line.textContent = text;
  line.classList.toggle('bad', !socket || socket.readyState !== WebSocket.OPEN || !robot.connected || !!notice
                              || !!robot.stopped);
}

function startPings() {
  if (!pinger) pinger = setInterval(() => send({ cmd: 'ping' }), PING_MS);
}

function stopPings() {
  clearInterval(pinger);
  pinger = null;
}

// The hold follows the fingers: the one pressed last, or, when it lifts, the one still down.
function follow() {
  const top = fingers.length ? fingers[fingers.length - 1].button : -1;
  if (top === held) return;
  held = top;
  // Stopped, a press is refused: nothing lights as though it drove.
  light(robot.stopped ? -1 : held);
  if (held >= 0) {
    send({ cmd: 'press', button: held });
    startPings();
    if (navigator.vibrate) navigator.vibrate(15);
  } else {
    send({ cmd: 'release' });
    stopPings();
  }
}

// Whatever the fingers do now, the robot stops; nothing resumes later.
function letGoOfAll() {
  fingers = [];
  if (held >= 0) send({ cmd: 'release' });
  held = -1;
  light(-1);
  stopPings();
}

pad.addEventListener('pointerdown', (event) => {
  event.preventDefault();
  const button = buttonAt(event.clientX, event.clientY);
  if (button < 0) return;
  pad.setPointerCapture(event.pointerId);
  if (button === BUTTONS.length) {
    areas[button].classList.add('lit');
    send({ cmd: 'neutral', id: 'neutral' });
    if (navigator.vibrate) navigator.vibrate(15);
    setTimeout(() => areas[button].classList.toggle('lit', held === button), 150);
    return;
  }
  fingers.push({ id: event.pointerId, button });
  follow();
});

function lift(event) {
  const before = fingers.length;
  fingers = fingers.filter((f) => f.id !== event.pointerId);
  if (fingers.length !== before) follow();
}
// Every robot stops; only the desk resumes.
stopKey.addEventListener('pointerdown', (event) => {
  event.preventDefault();
  // STOP ALL first: every robot's release comes from it, at once.
  send({ cmd: 'stop-all', id: 'stop-all' });
  letGoOfAll();
  if (navigator.vibrate) navigator.vibrate(40);
});
stopKey.addEventListener('contextmenu', (event) => event.preventDefault());

pad.addEventListener('pointerup', lift);
pad.addEventListener('pointercancel', lift);
pad.addEventListener('lostpointercapture', lift);
pad.addEventListener('contextmenu', (event) => event.preventDefault());

document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') letGoOfAll();
});
window.addEventListener('pagehide', letGoOfAll);
window.addEventListener('blur', letGoOfAll);
window.addEventListener('offline', () => {
  letGoOfAll();
  // Its close may not get through now; from here on it is no connection to drive by.
  if (socket) socket.close();
  showLine();
});

function connect() {
  socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws');
  socket.addEventListener('open', () => {
    retryMs = 500;
    notice = '';
    why = '';
    send({ cmd: 'watch' });
    send({ cmd: 'status', id: 'status' });
    showLine();
  });
  socket.addEventListener('message', (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    if (message.event === 'held') {
      robot.held = message.button;
    } else if (message.event === 'connection') {
      robot.connected = message.connected;
      robot.port = message.port;
    } else if (message.event === 'stopped') {
      robot.stopped = message.stopped === true;
      if (robot.stopped) letGoOfAll();
    } else if (message.event === 'renamed') {
      robot.name = message.robot;
    } else if (message.event === 'identify') {
      identify();
    } else if (message.id === 'status' && message.ok) {
      robot = { connected: message.connected, port: message.port, held: message.held, name: message.name,
                colour: message.colour, stopped: message.stopped === true };
    } else if (message.ok === false) {
      notice = message.error;
      setTimeout(() => { notice = ''; showLine(); }, 2500);
    }
    showRobot();
    showLine();
  });
  socket.addEventListener('close', (event) => {
    // A dropped connection ends the hold on Quorvel's side; it is never taken up again.
    fingers = [];
    held = -1;
    light(-1);
    stopPings();
    notice = '';
    // A refusal's reason stays on show through the reconnects that follow it.
    if (event.code === 1008 && event.reason) why = event.reason + ': scan the code in Quorvel\'s window again';
    showLine();
    setTimeout(connect, retryMs);
    retryMs = Math.min(retryMs * 2, 5000);
  });
}

layOut();
showLine();
connect();
