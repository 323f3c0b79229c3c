'use strict';

// The referee's page: the match clock's phase and time left, and its four moves.
// It drives no robot; Quorvel takes nothing else from this phone.
const POLL_MS = 250;

const phaseField = document.getElementById('phase');
const leftField = document.getElementById('left');
const line = document.getElementById('line');
const keys = {
  start: document.getElementById('start'),
  pause: document.getElementById('pause'),
  resume: document.getElementById('resume'),
  abort: document.getElementById('abort'),
};
let socket = null;
let retryMs = 500;
let poller = null;
let match = null;
let notice = '';
let why = '';

const PHASES = {
  idle: 'No match armed at the desk',
  armed: 'Armed: ready to start',
  countdown: 'Countdown',
  running: 'Running',
  paused: 'Paused',
  between: 'Between rounds',
  over: 'Over',
};

// Each request carries this device's clock: a move that reaches Quorvel late is refused.
function send(request) {
  if (socket && socket.readyState === WebSocket.OPEN) {
    socket.send(JSON.stringify({ ...request, at: Date.now() }));
    return true;
  }
  return false;
}

function clock(ms) {
  const seconds = Math.ceil(Math.max(0, ms) / 1000);
  return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
}

function show() {
  const open = socket && socket.readyState === WebSocket.OPEN;
  const phase = match ? match.phase : null;
  let words = open ? (PHASES[phase] || 'Connecting…') : (why || 'Reconnecting to Quorvel…');
  if (open && match && match.rounds > 1 && phase !== 'idle') words += ' · round ' + match.round + ' of ' + match.rounds;
  if (open && match && match.result && (phase === 'over' || phase === 'between')) words += ' · ' + match.result;
  phaseField.textContent = words;
  phaseField.dataset.phase = open && phase ? phase : '';
  leftField.textContent = open && match ? clock(match.left_ms) : '–:––';
  keys.start.disabled = !open || phase !== 'armed';
  keys.pause.disabled = !open || (phase !== 'running' && phase !== 'countdown');
  keys.resume.disabled = !open || phase !== 'paused';
  keys.abort.disabled = !open || phase === 'idle' || phase === 'over';
  line.textContent = notice;
  line.classList.toggle('bad', !!notice);
}

for (const [action, key] of Object.entries(keys)) {
  key.addEventListener('click', () => {
    if (send({ cmd: 'match', action, id: action }) && navigator.vibrate) navigator.vibrate(action === 'abort' ? 40 : 15);
  });
}

function connect() {
  socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws');
  socket.addEventListener('open', () => {
    retryMs = 500;
    notice = '';
    why = '';
    send({ cmd: 'match', action: 'state', id: 'state' });
    poller = setInterval(() => send({ cmd: 'match', action: 'state', id: 'state' }), POLL_MS);
    show();
  });
  socket.addEventListener('message', (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    if (message.ok && message.match) {
      match = message.match;
    }
    if (message.ok === false) {
      notice = message.error;
      setTimeout(() => { notice = ''; show(); }, 2500);
    } else if (message.ok && message.id !== 'state') {
      notice = '';
    }
    show();
  });
  socket.addEventListener('close', (event) => {
    clearInterval(poller);
    poller = null;
    match = null;
    if (event.code === 1008 && event.reason) why = event.reason + ': scan the referee code in Quorvel\'s window again';
    show();
    setTimeout(connect, retryMs);
    retryMs = Math.min(retryMs * 2, 5000);
  });
}

show();
connect();
