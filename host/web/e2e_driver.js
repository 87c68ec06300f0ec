// The browser half of host/web/e2e.sh: drives the page in headless
// Chromium over the DevTools protocol (node 20 --experimental-websocket).
//   node e2e_driver.js DEVTOOLS_PORT URL PLAIN_URL WORK LOGO_W LOGO_H BROWSER_PID
// WORK holds the fixtures (glide.wav, bad.wav) and the headless driver's
// rendering (track.ppm); the captured sound goes to WORK/out.raw and the
// bytes captured before "Play" to WORK/before. Listening (the browser's fake
// microphone playing WORK/mic.wav): the take downloads into WORK/downloads,
// the page's live track goes to WORK/web-live.csv and its counts line to
// WORK/web-counts; the takes kept in the origin's storage download into
// WORK/kept. Prints one line per check,
// "web: FAIL: ..." and exit status 1 on the first that fails.
'use strict';
const fs = require('fs');
const [port, url, plainUrl, work, logoW, logoH, browserPid] = process.argv.slice(2).map((a, i) => i >= 4 ? +a : a);

const say = text => console.log('e2e: ' + text);
const fail = text => {
  console.log('e2e: FAIL: ' + text);
  process.exit(1);
};
const sleep = ms => new Promise(r => setTimeout(r, ms));

// ---- the protocol ----
let ws, nextId = 0;
const consoleLines = [];
const pending = new Map(), waiters = [];
async function connect() {
  const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const page = list.find(t => t.type === 'page');
  ws = new WebSocket(page.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = reject; });
  ws.onmessage = m => {
    const d = JSON.parse(m.data);
    if (d.id) {
      const p = pending.get(d.id);
      pending.delete(d.id);
      d.error ? p.reject(new Error(d.error.message)) : p.resolve(d.result);
    } else {
      if (d.method === 'Runtime.exceptionThrown') console.log('  page: ' + d.params.exceptionDetails.text);
      if (d.method === 'Runtime.consoleAPICalled') {
        consoleLines.push(d.params.args.map(a => a.value !== undefined ? a.value : a.description).join(' '));
        console.log('  page: ' + d.params.args.map(a => a.value !== undefined ? a.value : a.description).join(' '));
      }
      for (let i = waiters.length - 1; i >= 0; i--) {
        if (waiters[i].method === d.method) waiters.splice(i, 1)[0].resolve(d.params);
      }
    }
  };
}
const send = (method, params = {}) => new Promise((resolve, reject) => {
  const id = ++nextId;
  pending.set(id, {resolve, reject});
  ws.send(JSON.stringify({id, method, params}));
});
function event(method, ms) {
  return new Promise((resolve, reject) => {
    const w = {method, resolve};
    waiters.push(w);
    setTimeout(() => {
      const i = waiters.indexOf(w);
      if (i >= 0) { waiters.splice(i, 1); reject(new Error('no ' + method + ' in ' + ms + ' ms')); }
    }, ms);
  });
}
async function evaluate(expression) {
  const r = await send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
  if (r.exceptionDetails) throw new Error(expression + ': ' + r.exceptionDetails.text);
  return r.result.value;
}
async function page(width, height) {
  await send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: 1, mobile: false});
}
async function open(address) {
  const loaded = event('Page.loadEventFired', 60000);  // a second here; the bound only ends a page that never loads
  await send('Page.navigate', {url: address});
  await loaded;
}
const mouse = (type, x, y, extra = {}) => send('Input.dispatchMouseEvent', {type, x, y, ...extra});
async function click(x, y) {
  await mouse('mouseMoved', x, y);
  await mouse('mousePressed', x, y, {button: 'left', buttons: 1, clickCount: 1});
  await mouse('mouseReleased', x, y, {button: 'left', buttons: 0, clickCount: 1});
}

// ---- pixels ----
function readPpm(path) {
  const data = fs.readFileSync(path);
  const fields = [];
  let pos = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(data[pos]))) pos++;
    let end = pos;
    while (!/\s/.test(String.fromCharCode(data[end]))) end++;
    fields.push(data.subarray(pos, end).toString());
    pos = end;
  }
  return {w: +fields[1], h: +fields[2], rgb: data.subarray(pos + 1)};
}
async function canvas() {
  const r = await evaluate(`(() => {
    const c = document.getElementById('velmora');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const rgb = new Uint8Array(c.width * c.height * 3);
    for (let i = 0, j = 0; i < d.length; i += 4, j += 3) { rgb[j] = d[i]; rgb[j + 1] = d[i + 1]; rgb[j + 2] = d[i + 2]; }
    let s = '';
    for (let i = 0; i < rgb.length; i += 32768) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 32768));
    return {w: c.width, h: c.height, rgb: btoa(s)};
  })()`);
  return {w: r.w, h: r.h, rgb: Buffer.from(r.rgb, 'base64')};
}
function diff(a, b, x0, y0, x1, y1) {
  let n = 0;
  for (let y = y0; y <= y1; y++) {
    for (let x = x0; x <= x1; x++) {
      const i = (y * a.w + x) * 3, j = (y * b.w + x) * 3;
      if (a.rgb[i] !== b.rgb[j] || a.rgb[i + 1] !== b.rgb[j + 1] || a.rgb[i + 2] !== b.rgb[j + 2]) n++;
    }
  }
  return n;
}
function ink(a, x0, y0, x1, y1) {
  let n = 0;
  for (let y = y0; y <= y1; y++) {
    for (let x = x0; x <= x1; x++) {
      const i = (y * a.w + x) * 3;
      if (a.rgb[i] !== 255 || a.rgb[i + 1] !== 255 || a.rgb[i + 2] !== 255) n++;
    }
  }
  return n;
}
// Canvas pictures until the rectangle is the same as the reference's (or
// differs from it), for at most `seconds`; the last picture and its count.
// Each bound below is many times what its wait takes here, and only ends a
// run that never gets there.
async function settle(seconds, want, box, reference = track) {
  const end = Date.now() + seconds * 1000;
  let shot, d;
  for (;;) {
    shot = await canvas();
    d = shot.w === reference.w && shot.h === reference.h ? diff(shot, reference, ...box) : -1;
    if ((want === 'same' && d === 0) || (want === 'differs' && d > 0) || Date.now() > end) return {shot, d};
    await sleep(250);
  }
}

// ---- figures ----
const stats = () => evaluate(`(() => {
  const v = Module.velmora, s = v.shared >> 2;
  return {frames: v.frames, drawMs: v.drawMs, passes: HEAPU32[s + 14], workUs: HEAPU32[s + 15], now: performance.now()};
})()`);
function perFrame(a, b) {
  const passes = (b.passes - a.passes) >>> 0;
  return {
    fps: (b.frames - a.frames) / ((b.now - a.now) / 1000),
    renderMs: passes ? ((b.workUs - a.workUs) >>> 0) / 1000 / passes : 0,
    drawMs: b.frames > a.frames ? (b.drawMs - a.drawMs) / (b.frames - a.frames) : 0,
  };
}
const show = f => `${f.fps.toFixed(1)} frames/s, render thread ${f.renderMs.toFixed(2)} ms and page ${f.drawMs.toFixed(2)} ms per frame`;
// CPU time of the browser and all its processes, in seconds.
function browserCpu() {
  const parent = new Map(), ticks = new Map();
  for (const pid of fs.readdirSync('/proc').filter(p => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(pid, f[1]);
      ticks.set(pid, +f[11] + +f[12]);
    } catch (e) {}
  }
  let sum = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p && p !== '0' && p !== '1'; p = parent.get(p)) {
      if (p === String(browserPid)) { sum += t; break; }
    }
  }
  return sum / 100;  // USER_HZ
}

const track = readPpm(`${work}/track.ppm`);
const openX0 = logoW + 5, openY0 = logoH - 32, openX1 = openX0 + 95, openY1 = logoH - 1;
const playX0 = openX1 + 6, playX1 = playX0 + 95;
const openCx = openX0 + 48, openCy = openY0 + 16, playCx = playX0 + 48;

// Clicks "Open Wav" and answers the file input it shows with `files`.
async function chooseFile(files) {
  const chooser = event('Page.fileChooserOpened', 30000);  // shown at the click; the bound ends a run without one
  await click(openCx, openCy);
  const shown = await chooser.catch(e => fail('"Open Wav" showed no file input: ' + e.message));
  await send('DOM.setFileInputFiles', {files, backendNodeId: shown.backendNodeId});
}

(async () => {
  await connect();
  await send('Page.enable');
  await send('Runtime.enable');
  await send('DOM.enable');
  await page(1000, 640);

  // ---- not cross-origin isolated: one sentence instead of a canvas ----
  await open(plainUrl);
  const sentence = await evaluate(`document.getElementById('velmora-message').hidden ? '' :
                                   document.getElementById('velmora-message').textContent`);
  if (!/WebAssembly threads/.test(sentence) || !(await evaluate(`document.getElementById('velmora').hidden`))) {
    fail('a page without the headers did not say why it cannot run: "' + sentence + '"');
  }
  say('ok: without cross-origin isolation the page says: ' + sentence);

  // ---- an unreadable logo: start-up fails, and the page says so ----
  await open(url.replace(/app\/$/, 'broken/'));
  let why = '';
  // Said as soon as the start-up fails; 240 tries (a minute or more) only end a page that never says it.
  for (let i = 0; i < 240 && !why; i++) {
    await sleep(250);
    why = await evaluate(`document.getElementById('velmora-message').hidden ? '' :
                          document.getElementById('velmora-message').textContent`);
  }
  if (!/could not start/.test(why) || !(await evaluate(`document.getElementById('velmora').hidden`))) {
    fail('with an unreadable logo the page did not say that it could not start');
  }
  say('ok: with an unreadable logo the page says: ' + why);

  // ---- start: the logo and "Open Wav" as the headless driver draws them ----
  await send('Page.setInterceptFileChooserDialog', {enabled: true});
  await open(url + '?capture=sound');
  const title = await evaluate('document.title');
  if (title !== 'Velmora') fail('the page is titled "' + title + '"');
  let {shot, d} = await settle(15, 'same', [0, 0, logoW - 1, logoH - 1]);
  if (shot.w !== 1000 || shot.h !== 640) fail(`the canvas is ${shot.w}x${shot.h}, not 1000x640`);
  if (d !== 0) fail(`the logo differs from the headless rendering in ${d} pixels`);
  if (ink(shot, openX0, openY0, openX1, openY1) <= 200) fail('no "Open Wav" button');
  if (ink(shot, playX0, openY0, playX1, openY1) !== 0) fail('"Play" is shown before a file is open');
  const firstFrame = await evaluate('Module.velmora.firstFrameMs');
  say(`ok: page "Velmora", canvas 1000x640 shows the logo and "Open Wav"; first frame ${firstFrame.toFixed(0)} ms after navigation`);

  // ---- idle figures ----
  // Measured over a time, and only printed: no check rests on them.
  await sleep(1000);
  let cpu0 = browserCpu(), s0 = await stats();
  await sleep(5000);
  let cpu1 = browserCpu(), s1 = await stats();
  const idle = perFrame(s0, s1), idleCpu = (cpu1 - cpu0) / ((s1.now - s0.now) / 1000);
  say(`idle: ${show(idle)}; the browser's processes use ${(idleCpu * 100).toFixed(0)}% of one core`);

  // ---- open the fixture through the file input ----
  await chooseFile([`${work}/glide.wav`]);
  say('ok: "Open Wav" showed the file input, which took glide.wav');
  const a0 = await stats();
  await sleep(1500);
  const a1 = await stats();  // printed only, like the idle figures
  // Once the analysis is over ("Play" shows), the cursor goes where the
  // headless driver's rests; while the message box holds the focus the
  // buttons would not see it.
  await settle(40, 'same', [playX0, openY0, playX1, openY1]);
  await mouse('mouseMoved', 1, 1);
  await mouse('mouseMoved', openCx, openCy);
  ({shot, d} = await settle(10, 'same', [0, 0, 999, 639]));
  if (d !== 0) fail(`the canvas differs from the headless rendering of the track in ${d} pixels`);
  say('ok: the file was analysed and the canvas shows its track, pixel for pixel');
  say(`processing: ${show(perFrame(a0, a1))}`);

  // ---- resize the page and back ----
  await page(800, 400);
  let size, bottom, right;
  for (let i = 0; i < 40; i++) {  // polled: 10 s or more for what takes a frame or two
    shot = await canvas();
    size = `${shot.w}x${shot.h}`;
    if (size === '800x400') {
      bottom = ink(shot, 0, 396, 799, 399);
      right = ink(shot, 796, 100, 799, 300);
      if (bottom > 3000 && right > 700) break;
    }
    await sleep(250);
  }
  if (size !== '800x400') fail(`resized, the canvas is ${size}`);
  if (!(bottom > 3000)) fail(`after the resize the horizontal bar is not at the bottom (${bottom})`);
  if (!(right > 700)) fail(`after the resize the vertical bar is not at the right (${right})`);
  await page(1000, 640);
  ({d} = await settle(10, 'same', [0, 0, 999, 639]));
  if (d !== 0) fail(`back at 1000x640 the canvas differs from the headless rendering in ${d} pixels`);
  say('ok: resized to 800x400 the picture fills the canvas; back at 1000x640 it is as before');

  // ---- play, stop ----
  const before = await evaluate('Module.velmora.capturedBytes');
  const captured = () => evaluate('Module.velmora.capturedBytes');
  // until(what, seconds, test): polls `test` every 100 ms until it holds;
  // the bound only ends a run where it never does.
  async function until(what, seconds, test) {
    for (const end = Date.now() + seconds * 1000; !(await test());) {
      if (Date.now() > end) fail(what);
      await sleep(100);
    }
  }
  await click(playCx, openCy);
  // 1.5 s captured since the click, the latency (0.2 s) and enough sound to
  // compare after it, however long this machine takes to get there.
  await until('"Play" sent no sound to the worklet', 20, async () => (await captured()) - before >= 1.5 * 176400);
  // "Stop" before the file's end: 3 s of it are left, played no faster than
  // real time, and one picture and a click take a fraction of that.
  await mouse('mouseMoved', openCx, openCy);
  shot = await canvas();
  await click(playCx, openCy);
  if (!(diff(shot, track, playX0, openY0, playX1, openY1) > 0)) fail('"Play" is still shown while playing');
  if (diff(shot, track, 0, logoH, 975, 640 - 26) === 0) fail('the plot did not follow the playback');
  await sleep(200);  // pacing: the move follows the click in any case
  await mouse('mouseMoved', openCx, openCy);
  ({d} = await settle(10, 'same', [playX0, openY0, playX1, openY1]));
  if (d !== 0) fail(`"Play" did not come back after "Stop" (${d} pixels differ)`);
  say('ok: "Play" became "Stop" while playing, and "Stop" became "Play" again');
  // The ring's 160 ms and the worklet's blocks played out: half a second
  // more captured, at whatever pace the worklet keeps.
  const stopped = await captured();
  await until('the worklet stopped after "Stop"', 20, async () => (await captured()) - stopped >= 0.5 * 176400);
  const sound = await evaluate(`(() => {
    const parts = Module.velmora.captured;
    let s = '';
    for (const p of parts) {
      const b = new Uint8Array(p.buffer, p.byteOffset, p.byteLength);
      s += String.fromCharCode.apply(null, b);
    }
    return btoa(s);
  })()`);
  fs.writeFileSync(`${work}/out.raw`, Buffer.from(sound, 'base64'));
  fs.writeFileSync(`${work}/before`, String(before));

  // ---- cancelling the file input: nothing opens, and it can be shown again ----
  await open(url + '?capture=sound');
  await settle(15, 'same', [0, 0, logoW - 1, logoH - 1]);
  // The intercepted chooser has no button to press: the event the browser
  // fires when its dialog is closed without a choice.
  const chooser = event('Page.fileChooserOpened', 30000);  // as in chooseFile
  await click(openCx, openCy);
  await chooser.catch(e => fail('"Open Wav" showed no file input: ' + e.message));
  await evaluate(`document.querySelector('input[type=file]').dispatchEvent(new Event('cancel'))`);
  // The viewer has taken the cancel once the dialog's word is back at 0.
  const dialogWord = () => evaluate('Atomics.load(HEAP32, (Module.velmora.shared + 32) >> 2)');
  await until('the viewer did not take the cancel', 20, async () => (await dialogWord()) === 0);
  // Shown again; this time a file dropped on the page answers it.
  const again = event('Page.fileChooserOpened', 30000);
  await click(openCx, openCy);
  await again.catch(e => fail('after a cancel "Open Wav" showed no file input: ' + e.message));
  say('ok: a cancelled file input answers a cancel; "Open Wav" shows it again');
  const drag = {items: [], files: [`${work}/bad.wav`], dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await send('Input.dispatchDragEvent', {type, x: 500, y: 300, data: drag});
  }
  // Answered once the page has read the file (its path set) and the viewer
  // has taken it (the word back at 0).
  let answered;
  for (const end = Date.now() + 20000; ;) {
    answered = await evaluate(`[Atomics.load(HEAP32, (Module.velmora.shared + 32) >> 2), Module.velmora.answered]`);
    if ((answered[0] === 0 && answered[1]) || Date.now() > end) break;
    await sleep(100);
  }
  if (answered[0] !== 0 || answered[1] !== '/files/bad.wav') {
    fail('a file dropped on the page did not answer the open file input: ' + JSON.stringify(answered));
  }
  say('ok: a file dropped on the page answers the file input');

  // ---- a rejected file: its reason on screen until a click, then the
  // viewer idle, with no "Play" ----
  // Rejected in the frame that took it (above); two seconds for any sound
  // it might wrongly start to reach the capture.
  await sleep(2000);
  shot = await canvas();
  if (diff(shot, track, 0, 0, logoW - 1, logoH - 1) === 0) fail('a rejected file showed no reason over the viewer');
  await click(500, 300);
  await mouse('mouseMoved', 1, 1);
  // The click dismisses the reason in the next frame; the 15 s bound only
  // ends a page that never does.
  for (const end = Date.now() + 15000; ;) {
    shot = await canvas();
    d = diff(shot, track, 0, 0, logoW - 1, logoH - 1);
    if (d === 0 || Date.now() > end) break;
    await sleep(100);
  }
  if (d !== 0) fail(`after a rejected file the logo differs in ${d} pixels`);
  if (ink(shot, playX0, openY0, playX1, openY1) !== 0) fail('after a rejected file "Play" is shown');
  if (ink(shot, openX0, openY0, openX1, openY1) <= 200) fail('after a rejected file "Open Wav" is gone');
  const loud = await evaluate('Module.velmora.captured.filter(p => p.some(x => x !== 0)).length');
  if (loud !== 0) fail('after a rejected file the page played sound');
  say('ok: a file that is not a WAV leaves the viewer idle and silent, with "Open Wav" and no "Play"');

  // ---- listening: a click starts the microphone, "End take" downloads it ----
  const barText = () => evaluate(`(document.getElementById('velmora-listen-text') || {}).textContent || ''`);
  async function clickButton() {
    const r = await evaluate(`(() => {
      const b = document.getElementById('velmora-listen-button').getBoundingClientRect();
      return [b.left + b.width / 2, b.top + b.height / 2];
    })()`);
    await click(r[0], r[1]);
  }
  async function waitText(pattern, seconds) {
    let text = '';
    for (let i = 0; i < seconds * 10 && !pattern.test(text); i++) {
      await sleep(100);
      text = await barText();
    }
    if (!pattern.test(text)) fail(`the listening bar says "${text}", not ${pattern}`);
    return text;
  }
  fs.mkdirSync(`${work}/downloads`);
  await send('Page.setDownloadBehavior', {behavior: 'allow', downloadPath: `${work}/downloads`});
  for (const method of ['cepstrum', 'accurate']) {
    await open(url + '?listen=1&live-track=1&analysis=' + method);
    await waitText(/^Click "Listen"/, 15);
    await sleep(1000);  // a second in which nothing may start; a later start is caught by the counts below
    const unheard = await evaluate(`Atomics.load(HEAP32, (Module.velmora.shared + 332) >> 2)`);
    if (unheard !== 1) fail(`${method}: before the click the capture is in state ${unheard}, not waiting`);
    const idleStudio = await canvas();
    await clickButton();
    const listening = await waitText(/^Listening to/, 15);
    // The live view: the plot is drawn as the take comes, and the tuner
    // (the status line Ctrl+C copies) reads the fake microphone's square
    // wave, B3 at 247 Hz, on two reads a fifth of a second apart (the glide
    // moves 18 Hz or more in that time and cannot pass for it twice). The
    // cepstral method hears this square (odd harmonics only) an octave up,
    // B4, as velmora-pitch does of the same take (the live track is compared
    // with it below). The microphone's 3.5 s loop brings the square within
    // a few seconds; the 20 s only end a run that never reads it.
    const [note, noteHz] = method === 'cepstrum' ? ['B4', 494] : ['B3', 247];
    const liveStatus = async () => {
      const key = {type: 'keyDown', key: 'c', code: 'KeyC', windowsVirtualKeyCode: 67, modifiers: 2};
      await send('Input.dispatchKeyEvent', key);
      await send('Input.dispatchKeyEvent', {...key, type: 'keyUp'});
      await sleep(200);
      return evaluate('Module.velmora.copied || ""');
    };
    const isNote = line => {
      const m = / \| (\S+) [+-]\d+ c (\d+\.\d+) Hz$/.exec(line);
      return m !== null && m[1] === note && Math.abs(+m[2] - noteHz) <= 4 && line.startsWith('REC take-');
    };
    let tuned = '', previous = '';
    const read = [];
    for (const end = Date.now() + 20000; !tuned;) {
      const line = await liveStatus();
      if (isNote(line) && isNote(previous)) tuned = line;
      previous = line;
      read.push(line.replace(/^.* \| /, ''));
      if (Date.now() > end) fail(`${method}: the live status never read ${note} twice running; it read ${read.join(', ')}`);
    }
    const liveShot = await canvas();
    const plotBox = [120, 80, 980, 560];  // inside the studio's plot at 1000 x 640
    const drawn = diff(liveShot, idleStudio, ...plotBox);
    if (!(drawn > 500)) fail(`${method}: while listening the plot differs from the idle studio's in ${drawn} pixels only`);
    const cpu0 = browserCpu(), t0 = Date.now();
    // 3.5 s on file by the take's header, however long the capture takes to
    // deliver them (the CPU share over that time is only printed).
    const onFile = () => evaluate(`(() => {
      const name = FS.readdir('/takes').find(n => /^take-.*\\.wav$/.test(n));
      if (!name) return 0;
      const h = FS.readFile('/takes/' + name).subarray(40, 44);
      return (h[0] | h[1] << 8 | h[2] << 16 | h[3] << 24) >>> 0;
    })()`);
    await until(`${method}: the take did not reach 3.5 s`, 60, async () => (await onFile()) >= 3.5 * 88200);
    const cpuShare = (browserCpu() - cpu0) / ((Date.now() - t0) / 1000);
    consoleLines.length = 0;
    await clickButton();  // "End take"
    await waitText(/is kept: take-.*\.wav$/, 15);
    let taken = [];
    for (let i = 0; i < 300; i++) {  // a moment here; 30 s or more only ends a download that never comes
      taken = fs.readdirSync(`${work}/downloads`);
      if (taken.length === 1 && /^take-.*\.wav$/.test(taken[0])) break;
      await sleep(100);
    }
    if (!(taken.length === 1 && /^take-.*\.wav$/.test(taken[0]))) fail(`${method}: no take was downloaded: ${taken}`);
    const counts = consoleLines.find(l => /samples captured/.test(l));
    if (!counts) fail(`${method}: the page wrote no counts line for the take`);
    // The take ended opens in the studio as a file, its analysis the live one.
    let openedTitle = '';
    await until(`${method}: the ended take did not open in the studio`, 20, async () =>
      (openedTitle = await evaluate('document.title')) === `Velmora - ${taken[0]} (${method})`);
    fs.writeFileSync(`${work}/web-counts-${method}`, counts + '\n');
    const live = await evaluate(`FS.readFile('/takes/live-track.csv', {encoding: 'utf8'})`);
    fs.writeFileSync(`${work}/web-live-${method}.csv`, live);
    fs.renameSync(`${work}/downloads/${taken[0]}`, `${work}/web-take-${method}.wav`);
    say(`ok: ${method}: nothing recorded before the click; "${listening}"; the studio's live view drew the take (${drawn} pixels of the plot) and its tuner read "${tuned}"; "End take" downloaded ${taken[0]}, which the studio opened: ${await barText()}`);
    say(`listening (${method}): the browser's processes use ${(cpuShare * 100).toFixed(0)}% of one core`);
  }

  // ---- an input that is not there: its reason on the page, nothing kept ----
  await open(url + '?listen=1&input=No%20such%20microphone');
  await waitText(/^Click "Listen" to record from No such microphone/, 15);
  await clickButton();
  const missing = await waitText(/there is no input named "No such microphone".*Nothing was recorded/, 15);
  await sleep(500);  // for a download that should not come; the page's line above says nothing was kept
  if (fs.readdirSync(`${work}/downloads`).length !== 0) fail('a take was downloaded without an input');
  say('ok: a missing input: ' + missing);

  // ---- takes kept as they come: two in one load, a crash mid-take, the offer on the next load ----
  const kept = `${work}/kept`;
  fs.mkdirSync(kept);
  await send('Page.setDownloadBehavior', {behavior: 'allow', downloadPath: kept});
  // A 16-bit mono 44100 Hz WAV whose sizes agree with its length: its data.
  function wavData(bytes, what) {
    const u16 = at => bytes.readUInt16LE(at), u32 = at => bytes.readUInt32LE(at);
    if (bytes.length < 44 || bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 16) !== 'WAVEfmt ' ||
        bytes.toString('latin1', 36, 40) !== 'data') fail(`${what} is not a RIFF/WAVE file`);
    if (u16(22) !== 1 || u32(24) !== 44100 || u16(34) !== 16) fail(`${what}: ${u16(22)} channels, ${u32(24)} Hz, ${u16(34)} bits`);
    if (u32(4) !== u32(40) + 36 || bytes.length !== 44 + u32(40)) fail(`${what}: RIFF ${u32(4)}, data ${u32(40)}, file ${bytes.length}`);
    return bytes.subarray(44);
  }
  async function downloaded(count, what) {
    let names = [];
    for (let i = 0; i < 300; i++) {  // a moment here; 30 s or more only ends a download that never comes
      names = fs.readdirSync(kept).filter(n => /\.wav$/.test(n));
      if (names.length >= count) break;
      await sleep(100);
    }
    if (names.length !== count) fail(`${what}: ${names.length} takes downloaded, not ${count}: ${names}`);
    return names;
  }
  // The bytes of a Uint8Array in the page (`expression`).
  const pageBytes = async expression => Buffer.from(await evaluate(`(() => {
    const b = ${expression};
    let s = '';
    for (let i = 0; i < b.length; i += 32768) s += String.fromCharCode.apply(null, b.subarray(i, i + 32768));
    return btoa(s);
  })()`), 'base64');
  // The take in the page's memory: its name and its bytes so far.
  // (The take the last one ended is kept for the studio, which opened it.)
  const begun = `FS.readdir('/takes').find(n => /^take-.*\\.wav$/.test(n) && !Module.velmora.takes.ended[FS.stat('/takes/' + n).ino])`;
  async function memoryTake() {
    const name = await evaluate(begun);
    return {name, bytes: await pageBytes(`FS.readFile('/takes/${name}')`)};
  }
  const memoryBytes = () => evaluate(`(() => {
    const n = ${begun};
    return n ? FS.stat('/takes/' + n).size : 0;
  })()`);
  // What the storage listed at load, once it has.
  async function listed(what) {
    let names = null;
    await until(`${what}: the page did not list its stored takes`, 20, async () =>
      (names = await evaluate(`typeof Module === 'object' && Module.velmora && Module.velmora.takes ?
                                Module.velmora.takes.listed : null`)) !== null);
    return names;
  }
  async function clickIn(selector) {
    const r = await evaluate(`(() => {
      const b = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return [b.left + b.width / 2, b.top + b.height / 2];
    })()`);
    await click(r[0], r[1]);
  }
  const offerText = () => evaluate(`(document.querySelector('.velmora-recovered-take') || {}).textContent || ''`);
  async function waitOffer(pattern, seconds) {
    let text = '';
    for (const end = Date.now() + seconds * 1000; !pattern.test(text = await offerText());) {
      if (Date.now() > end) fail(`the offer says "${text}", not ${pattern}`);
      await sleep(100);
    }
    return text;
  }
  // Records until the page's memory holds `seconds` of the take, then
  // crashes the tab's renderer: returns the take as it stood just before.
  async function crashMidTake(seconds, what) {
    await until(`${what}: the take did not reach ${seconds} s`, 60, async () => (await memoryBytes()) >= 44 + seconds * 88200);
    const before = await memoryTake();
    const crashed = event('Inspector.targetCrashed', 20000);
    send('Page.crash').catch(() => {});  // answered by no one: the renderer is gone
    await crashed.catch(e => fail(`${what}: the renderer did not crash: ${e.message}`));
    return before;
  }
  // A recovered take against the page's bytes before the crash: the same
  // samples, at most a second short (the page keeps them every quarter
  // second), none that the page did not have.
  function compareRecovered(recovered, before, what) {
    const got = wavData(recovered, what), had = before.subarray(44);
    const common = Math.min(got.length, had.length);
    if (!got.subarray(0, common).equals(had.subarray(0, common))) fail(`${what}: the samples differ from the page's`);
    // The page hands its bytes over every quarter second of sound, and the
    // worker writes each batch at once: four batches behind would be a page
    // thread a whole second late, the thread the take's own writes wait on.
    if (had.length - got.length > 88200) fail(`${what}: ${(had.length - got.length) / 88200} s short of the page's take`);
    if (!got.some(x => x !== 0)) fail(`${what} is silent`);
    return `${(got.length / 88200).toFixed(2)} s against the ${(had.length / 88200).toFixed(2)} s the page held just before the crash`;
  }

  await open(url + '?listen=1');
  await waitText(/^Click "Listen"/, 15);
  const leftBefore = await listed('a fresh load');
  if (leftBefore.length !== 0) fail(`finished takes were left in the storage: ${leftBefore}`);
  const store = await evaluate('Module.velmora.takes.store');
  if (store !== 'opfs') fail(`the page keeps its takes in "${store}", not the private file system`);
  const countsOf = [];
  for (const n of [1, 2]) {
    consoleLines.length = 0;
    await clickButton();
    await waitText(/^Listening to .*, kept as it comes in this browser$/, 15);
    await until(`take ${n} did not reach 1 s`, 60, async () => (await memoryBytes()) >= 44 + 88200);
    await clickButton();  // "End take"
    await waitText(/is kept: take-.*\.wav$/, 15);
    const names = await downloaded(n, `take ${n}`);
    const counts = consoleLines.find(l => /samples captured/.test(l));
    if (!counts) fail(`take ${n}: the page wrote no counts line`);
    countsOf.push(counts);
    const button = await evaluate(`document.getElementById('velmora-listen-button').textContent`);
    if (button !== 'Listen') fail(`after take ${n} the bar's button says "${button}"`);
    if (n === 2) {
      for (const name of names) {
        const data = wavData(fs.readFileSync(`${kept}/${name}`), name);
        const [captured, inFile, dropped] = (countsOf.find(c => c.includes(name)) || '').match(/(\d+) samples captured .*, (\d+) in the file, (\d+) dropped/)?.slice(1).map(Number) || [];
        if (!(captured === inFile && inFile === data.length / 2 && dropped === 0)) {
          fail(`${name}: the page's counts "${countsOf}" against ${data.length / 2} samples in the download`);
        }
      }
      say(`ok: two takes in one load, each downloaded whole (${names.join(', ')}); "Listen" again after each`);
      fs.rmSync(kept, {recursive: true});
      fs.mkdirSync(kept);
    }
  }
  // A third take, cut short by the renderer's crash.
  await clickButton();
  await waitText(/^Listening to/, 15);
  const lost = await crashMidTake(2, 'the private file system');
  // The next load (a page that does not listen) is offered it.
  await open(url + '?ui=studio');
  const left = await listed('after the crash');
  if (left.length !== 1 || left[0] !== lost.name) fail(`after the crash the storage holds ${left}, not ${lost.name}`);
  const offered = await waitOffer(/was not finished when the page closed/, 20);
  // "Open": the page loads again with the take as its file.
  const reloaded = event('Page.loadEventFired', 60000);
  await clickIn('.velmora-recovered-take button[data-do=open]');
  await reloaded.catch(e => fail('"Open" did not load the page again: ' + e.message));
  await waitOffer(/is open/, 20);
  let opened = '';
  await until('the recovered take did not open in the studio', 20, async () => /^Velmora - take-/.test(opened = await evaluate('document.title')));
  if (opened.indexOf(lost.name) < 0) fail(`the studio opened "${opened}", not ${lost.name}`);
  await clickIn('.velmora-recovered-take button[data-do=download]');
  const [got] = await downloaded(1, 'the recovered take');
  const compared = compareRecovered(fs.readFileSync(`${kept}/${got}`), lost.bytes, 'the recovered take');
  const openedBytes = await pageBytes(`FS.readFile('/files/${lost.name}')`);
  if (!openedBytes.equals(fs.readFileSync(`${kept}/${got}`))) fail('the studio opened other bytes than the download');
  await waitOffer(/was downloaded/, 5);
  await open(url + '?ui=studio');
  if ((await listed('after the download')).length !== 0) fail('the downloaded take is still in the storage');
  say(`ok: a crash mid-take: the next load offered "${offered.replace(/DownloadOpenDiscard$/, '')}"; "Open" opened it in the studio; "Download" gave a valid WAV of ${compared}; then it was gone`);

  // The same in IndexedDB, where a browser gives no private file system;
  // this time the page is left mid-take (as a closed tab is), and the take
  // discarded.
  await open(url + '?listen=1&takes-store=indexeddb');
  await waitText(/^Click "Listen"/, 15);
  await clickButton();
  await waitText(/^Listening to .*, kept as it comes in this browser$/, 15);
  await until('IndexedDB: the take did not reach 1.5 s', 60, async () => (await memoryBytes()) >= 44 + 1.5 * 88200);
  const lostIdb = await memoryTake();
  await open(url + '?takes-store=indexeddb');
  await waitOffer(/was not finished when the page closed/, 20);
  if (await evaluate('Module.velmora.takes.store') !== 'indexeddb') fail('the page did not keep its takes in IndexedDB');
  const fromIdb = await pageBytes(`Module.velmora.takes.offered[${JSON.stringify(lostIdb.name)}].bytes`);
  const comparedIdb = compareRecovered(fromIdb, lostIdb.bytes, 'the take recovered from IndexedDB');
  await clickIn('.velmora-recovered-take button[data-do=discard]');
  await waitOffer(/was discarded/, 5);
  await open(url + '?takes-store=indexeddb');
  if ((await listed('after the discard')).length !== 0) fail('the discarded take is still in IndexedDB');
  say(`ok: the same in IndexedDB, the page left mid-take: ${comparedIdb.replace('the crash', 'it was left')}; "Discard" removed it`);

  // ---- the studio: zoom, readout, seek, select and loop, as the headless driver plays them ----
  const studioLoaded = readPpm(`${work}/studio-loaded.ppm`), studio = readPpm(`${work}/studio.ppm`);
  await open(url + '?ui=studio');
  await settle(15, 'same', [0, 0, logoW - 1, logoH - 1]);
  await chooseFile([`${work}/glide.wav`]);
  // The window takes no input while its dialog is up: the cursor goes to
  // its place once the dialog has answered (taken, the word at 0), by way
  // of another pixel, and again on each try until the picture is the
  // reference's, however late the answer is taken.
  await until('the studio did not take the file', 20, async () => (await dialogWord()) === 0);
  for (const end = Date.now() + 40000; ;) {
    await mouse('mouseMoved', 501, 301);
    await mouse('mouseMoved', 500, 300);
    ({d} = await settle(0, 'same', [0, 0, 999, 639], studioLoaded));
    if (d === 0 || Date.now() > end) break;
    await sleep(250);
  }
  if (d !== 0) fail(`the studio after the analysis differs from the headless rendering in ${d} pixels`);
  const studioTitle = await evaluate('document.title');
  if (studioTitle !== 'Velmora - glide.wav (accurate)') fail('the studio\'s page is titled "' + studioTitle + '"');
  const wheel = (x, y, modifiers) => mouse('mouseWheel', x, y, {deltaX: 0, deltaY: -100, modifiers});
  await wheel(500, 300, 0);
  await wheel(500, 300, 0);
  await wheel(500, 300, 8);  // with Shift
  await click(300, 300);
  await mouse('mouseMoved', 400, 350);
  await mouse('mousePressed', 400, 350, {button: 'left', buttons: 1, clickCount: 1});
  await mouse('mouseMoved', 700, 350, {button: 'left', buttons: 1});
  await mouse('mouseReleased', 700, 350, {button: 'left', buttons: 0, clickCount: 1});
  await send('Input.dispatchKeyEvent', {type: 'keyDown', key: 'l', code: 'KeyL', windowsVirtualKeyCode: 76});
  await send('Input.dispatchKeyEvent', {type: 'keyUp', key: 'l', code: 'KeyL', windowsVirtualKeyCode: 76});
  await mouse('mouseMoved', 600, 250);
  ({shot, d} = await settle(10, 'same', [0, 0, 999, 639], studio));
  if (d !== 0) fail(`after zoom, seek, selection and loop the studio differs from the headless rendering in ${d} pixels`);
  say('ok: the studio (?ui=studio) zoomed, read out, sought, selected and looped as the headless driver did, pixel for pixel');

  // ---- the studio's exports: the prompt's name, the file as its download ----
  fs.mkdirSync(`${work}/saves`);
  await send('Page.setDownloadBehavior', {behavior: 'allow', downloadPath: `${work}/saves`});
  const ctrlKey = async (letter, modifiers = 2) => {  // 2: Ctrl, 8: Shift
    const key = {type: 'keyDown', key: letter, code: 'Key' + letter.toUpperCase(),
                 windowsVirtualKeyCode: letter.toUpperCase().charCodeAt(0), modifiers};
    await send('Input.dispatchKeyEvent', key);
    await send('Input.dispatchKeyEvent', {...key, type: 'keyUp'});
  };
  const saveAs = async (letter, name, expected) => {
    const asked = event('Page.javascriptDialogOpening', 20000);  // a frame here
    await ctrlKey(letter);
    const prompt = await asked;
    await send('Page.handleJavaScriptDialog', {accept: true, promptText: name});
    const want = fs.readFileSync(expected);
    // A moment here; the 30 s or more only end a download that never comes.
    await until(`Ctrl+${letter.toUpperCase()}: no download of ${name}`, 30, async () =>
      fs.existsSync(`${work}/saves/${name}`) && fs.statSync(`${work}/saves/${name}`).size === want.length);
    if (!fs.readFileSync(`${work}/saves/${name}`).equals(want))
      fail(`Ctrl+${letter.toUpperCase()}: the download ${name} is not what the headless driver saves`);
    return prompt.defaultPrompt;
  };
  const offeredName = await saveAs('s', 'selection.PitchTier', `${work}/headless.PitchTier`);
  if (offeredName !== 'glide.csv') fail(`Ctrl+S offered the name "${offeredName}"`);
  await saveAs('e', 'view.png', `${work}/headless.png`);
  await send('Browser.grantPermissions', {permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite']});
  await ctrlKey('c');
  const status = fs.readFileSync(`${work}/export.status`, 'utf8').trim();
  // Read back from the browser's clipboard, as another program would; the
  // page writes it without waiting, so it is polled.
  const pasted = () => evaluate('navigator.clipboard.readText().catch(e => "refused: " + e)');
  await until('Ctrl+C: nothing given to the clipboard', 10, async () => (await evaluate('Module.velmora.copied')) === status);
  await until('Ctrl+C: the clipboard does not hold the readout', 10, async () => (await pasted()) === status);
  say(`ok: in the page Ctrl+S and Ctrl+E downloaded the name the prompt took (the selection as PitchTier, the view), as the headless driver saves them, and Ctrl+C put "${status}" on the clipboard`);
  process.exit(0);
})().catch(e => fail(e.stack || String(e)));
