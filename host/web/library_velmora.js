// The page's side of the browser backend (platform_web.cpp): the canvas
// and its drawing, the sound worklet, the file input and drops. Runs on the
// browser's thread; the host's threads reach it through web_shared, whose
// fields it reads at the offsets platform_web.h fixes.
mergeInto(LibraryManager.library, {
  web_js_start__deps: ['$FS', '$velmoraTakesStart'],
  web_js_start: function(shared) {
    var FRAME = shared >> 2, DIALOG = (shared + 32) >> 2, PATH = shared + 68, PATH_SIZE = 260;
    var canvas = document.getElementById('velmora');
    var context = canvas.getContext('2d', {alpha: false});
    var bitmap = document.createElement('canvas');  // the presentation bitmap, at the surface's size
    var bitmapContext = bitmap.getContext('2d');
    var image = null, hasBitmap = false;
    var params = new URLSearchParams(location.search);
    var v = Module.velmora = {firstFrameMs: 0, frames: 0, drawMs: 0, captured: [], capturedBytes: 0,
                              audio: null, shared: shared, resized: false};
    document.title = 'Velmora';

    // ---- presentation: the waiting frame, once per animation frame ----
    function drawFrame() {
      requestAnimationFrame(drawFrame);
      if (Atomics.compareExchange(HEAP32, FRAME, 1, 2) !== 1) return;
      var start = performance.now();
      if (HEAP32[FRAME + 16] && !v.resized) {  // the picture on the canvas already
        Atomics.store(HEAP32, FRAME, 0);
        Atomics.notify(HEAP32, FRAME);
        v.frames++;
        v.drawMs += performance.now() - start;
        return;
      }
      var w = HEAP32[FRAME + 1], h = HEAP32[FRAME + 2];
      var drawWidth = HEAP32[FRAME + 3], drawHeight = HEAP32[FRAME + 4], pixels = HEAPU32[FRAME + 5];
      if (pixels && w > 0 && h > 0) {
        if (!image || image.width !== w || image.height !== h) {
          image = new ImageData(w, h);
          bitmap.width = w;
          bitmap.height = h;
        }
        image.data.set(HEAPU8.subarray(pixels, pixels + w * h * 4));
        bitmapContext.putImageData(image, 0, 0);
        hasBitmap = true;
      }
      Atomics.store(HEAP32, FRAME, 0);
      Atomics.notify(HEAP32, FRAME);
      v.resized = false;
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
      if (hasBitmap) {
        context.imageSmoothingEnabled = true;
        context.imageSmoothingQuality = 'low';  // bilinear, as the desktop hosts stretch
        context.drawImage(bitmap, 0, 0, bitmap.width, bitmap.height, 0, 0, drawWidth, drawHeight);
        if (!v.firstFrameMs) v.firstFrameMs = performance.now();
      }
      v.frames++;
      v.drawMs += performance.now() - start;
    }
    requestAnimationFrame(drawFrame);

    // ---- sound: the ring, read by a worklet; started by the first press ----
    if (typeof AudioWorkletNode === 'function') {
      HEAP32[(shared + 52) >> 2] = 1;
      var audio;
      try {
        audio = new AudioContext({sampleRate: 44100, latencyHint: 'interactive'});
      } catch (e) {
        audio = new AudioContext({latencyHint: 'interactive'});  // the worklet steps through the ring
      }
      v.audio = audio;
      var capture = params.get('capture') === 'sound';  // the end-to-end test's copy of what was played
      v.worklet = audio.audioWorklet.addModule('velmora-audio.js');
      v.worklet.then(function() {
        var node = new AudioWorkletNode(audio, 'velmora-ring', {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
          processorOptions: {memory: wasmMemory.buffer, shared: shared, capture: capture}
        });
        node.port.onmessage = function(e) {
          v.captured.push(e.data);
          v.capturedBytes += e.data.byteLength;
        };
        node.connect(audio.destination);
      }, function(e) { err('velmora: no sound output: ' + e); });
      var resume = function() {
        audio.resume();
        document.removeEventListener('mousedown', resume, true);
      };
      document.addEventListener('mousedown', resume, true);
    }

    // ---- the open-file dialog: an <input type=file>, or a drop ----
    var input = document.createElement('input');
    input.type = 'file';
    input.accept = '.wav,audio/wav,audio/x-wav,audio/wave';
    input.style.display = 'none';
    document.body.appendChild(input);
    var lastPath = null, reading = false;
    function finish(state) {
      reading = false;
      Atomics.store(HEAP32, DIALOG, state);
      Atomics.notify(HEAP32, DIALOG);
    }
    function answer(file) {
      if (Atomics.load(HEAP32, DIALOG) !== 1 || reading) return;
      reading = true;
      file.arrayBuffer().then(function(bytes) {
        try {
          if (lastPath) FS.unlink(lastPath);  // the viewer has its own copy of the last one
        } catch (e) {}
        lastPath = null;
        var name = file.name.replace(/[\/\x00]/g, '_').slice(0, 200) || 'sound.wav';
        try { FS.mkdir('/files'); } catch (e) {}
        var path = '/files/' + name;
        FS.writeFile(path, new Uint8Array(bytes));
        lastPath = v.answered = path;
        stringToUTF8(path, PATH, PATH_SIZE);
        finish(2);
      }).catch(function(e) {
        err('velmora: could not read ' + file.name + ': ' + e);
        finish(3);
      });
    }
    input.addEventListener('change', function() {
      if (input.files.length > 0) answer(input.files[0]);
      else if (!reading) finish(3);
    });
    input.addEventListener('cancel', function() { if (!reading) finish(3); });
    document.addEventListener('dragover', function(e) { e.preventDefault(); });
    document.addEventListener('drop', function(e) {
      e.preventDefault();
      if (e.dataTransfer && e.dataTransfer.files.length > 0) answer(e.dataTransfer.files[0]);
    });
    v.showDialog = function() {
      input.value = '';
      input.click();
    };
    v.chosen = function(path) {  // a file the page put in place of a choice, freed as a chosen one is
      lastPath = path;
    };

    // ---- the takes kept in the origin's storage, and those left there ----
    return velmoraTakesStart(v, params);
  },

  // The takes as they come, mirrored into velmora-takes.js's worker from the
  // take's file in the page's memory (/takes/take-*.wav, which the host
  // writes): every quarter second of sound the header as it stands and the
  // bytes added since, each batch written and flushed there at once. Any
  // load of the page, listening or not, is offered the takes a closed or
  // crashed page left. Returns 1 when this load is to open one of them (its
  // "Open", which reloads the page), and then starts the viewer itself
  // (web_run) once the take is in place, or without it when it is gone.
  $velmoraTakesStart__deps: ['$FS', '$velmoraRecovered'],
  $velmoraTakesStart: function(v, params) {
    // listed: the names the storage held at load; offered: what each left take was found to be.
    var takes = v.takes = {worker: null, store: '', why: '', storing: null, ended: {}, failed: false, listed: null,
                           offered: {}};
    var opening = null;
    try {
      opening = sessionStorage.getItem('velmora-open-take');
      sessionStorage.removeItem('velmora-open-take');
    } catch (e) {}
    var started = !opening;  // without a take to open, main starts the viewer itself
    var run = function(path) {
      if (started) return;
      started = true;
      if (path) stringToUTF8(path, v.shared + 592, 260);
      _web_run(path ? 1 : 0);
    };
    try {
      takes.worker = new Worker('velmora-takes.js');
    } catch (e) {
      takes.why = 'this browser gives the page no worker (' + e + ')';
      return 0;
    }
    // The storage is of no more use: a take the bar says is kept there is
    // said not to be.
    var failed = function(why) {
      var already = takes.failed;
      takes.failed = true;
      takes.why = why;
      if (already || !v.listenBar || Atomics.load(HEAP32, (v.shared + 332) >> 2) !== 2) return;
      v.listenBar.text.textContent += '; ' + why + ': it is kept only in the page';
    };
    takes.worker.onerror = function(e) {
      failed('the takes\' worker failed (' + (e.message || e) + ')');
      run(null);
    };
    takes.worker.onmessage = function(e) {
      var m = e.data;
      if (m.kind === 'store') {
        takes.store = m.store;
        if (!m.store) {
          failed('this browser keeps nothing for the page (' + m.why + ')');
          run(null);
        }
      } else if (m.kind === 'listed') {
        takes.listed = m.names;
        if (opening && m.names.indexOf(opening) < 0) run(null);
      } else if (m.kind === 'recovered') {
        takes.offered[m.name] = m;
        var open = m.name === opening && !started;
        if (open) {
          try { FS.mkdir('/files'); } catch (x) {}
          var path = '/files/' + m.name;
          FS.writeFile(path, m.bytes);
          v.chosen(path);
          run(path);
        }
        velmoraRecovered(m, open);
      } else if (m.kind === 'failed') {
        failed('the take cannot be kept in this browser\'s storage (' + m.why + ')');
      }
    };
    takes.worker.postMessage({do: 'recover', store: params.get('takes-store') || ''});
    // The lock of the take to open comes free as the page that offered it
    // unloads; the bound only ends a wait for one another tab holds.
    if (opening) setTimeout(function() { run(null); }, 10000);

    takes.mirror = function() {
      var s = takes.storing;
      if (!s) {
        if (takes.failed) return;
        // The take's file, told from an ended one by its node: a take begun
        // in the second the last one ended has the last one's name.
        var name;
        try {
          name = FS.readdir('/takes').find(function(n) {
            return /^take-.*\.wav$/.test(n) && !takes.ended[FS.stat('/takes/' + n).ino];
          });
        } catch (x) {}
        if (!name) return;
        s = takes.storing = {path: '/takes/' + name, sent: 44};
        takes.worker.postMessage({do: 'begin', name: name});
      }
      var size = 0;
      try { size = FS.stat(s.path).size; } catch (x) {}
      if (size < 44) return;
      var stream = FS.open(s.path, 'r'), header = new Uint8Array(44), writes = [[0, header]], transfer = [header.buffer];
      try {
        FS.read(stream, header, 0, 44, 0);
        if (size > s.sent) {
          var tail = new Uint8Array(size - s.sent);
          FS.read(stream, tail, 0, tail.length, s.sent);
          writes.push([s.sent, tail]);
          transfer.push(tail.buffer);
          s.sent = size;
        }
      } finally {
        FS.close(stream);
      }
      takes.worker.postMessage({do: 'write', writes: writes}, transfer);
    };
    // The take at `path` finished: the page hands it over as a download, so
    // its copy goes.
    takes.finish = function(path) {
      try { takes.ended[FS.stat(path).ino] = true; } catch (x) {}
      if (!takes.storing) return;
      takes.worker.postMessage({do: 'end'});
      takes.storing = null;
    };
    addEventListener('pagehide', function() { takes.mirror(); });
    return opening ? 1 : 0;
  },

  // A take a closed or crashed page left, offered on a bar at the top right:
  // "Download" hands it over (and it leaves the storage), "Open" loads it
  // into the viewer as a chosen file (the page reloads with it; it stays
  // offered), "Discard" removes it. `open`: this load has opened it.
  $velmoraRecovered: function(m, open) {
    var v = Module.velmora;
    var bar = document.getElementById('velmora-recovered');
    if (!bar) {
      bar = document.createElement('div');
      bar.id = 'velmora-recovered';
      bar.style.cssText = 'position:fixed;right:8px;top:8px;padding:6px 10px;background:#fff;color:#000;' +
                          'font:16px sans-serif;border:1px solid #888;max-width:60%';
      document.body.appendChild(bar);
    }
    var row = document.createElement('div');
    row.className = 'velmora-recovered-take';
    row.dataset.name = m.name;
    var text = document.createElement('span');
    var seconds = (m.samples / m.rate).toFixed(1) + ' s';
    text.textContent = open ? m.name + ' (' + seconds + ', recovered) is open. '
                            : m.name + ' (' + seconds + ') was not finished when the page closed. ';
    row.appendChild(text);
    var gone = function(said) {
      v.takes.worker.postMessage({do: 'remove', name: m.name});
      while (row.lastChild !== text) row.removeChild(row.lastChild);
      text.textContent = said;
    };
    var button = function(label, act) {
      var b = document.createElement('button');
      b.textContent = label;
      b.dataset.do = label.toLowerCase();
      b.style.marginLeft = '6px';
      b.onclick = act;
      row.appendChild(b);
    };
    button('Download', function() {
      var link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([m.bytes], {type: 'audio/wav'}));
      link.download = m.name;
      link.click();
      gone(m.name + ' was downloaded.');
    });
    if (!open) {
      button('Open', function() {
        // Opening reloads the page, which would cut a take short.
        var state = Atomics.load(HEAP32, (v.shared + 332) >> 2);
        if (state === 2) {
          text.textContent = m.name + ' (' + seconds + ') opens once the take is ended: the page loads again. ';
          return;
        }
        try {
          sessionStorage.setItem('velmora-open-take', m.name);
        } catch (e) {
          text.textContent = m.name + ' cannot be opened: this page may keep nothing for its next load. ';
          return;
        }
        location.reload();
      });
    }
    button('Discard', function() {
      gone(m.name + ' was discarded.');
    });
    bar.appendChild(row);
  },

  // ---- listening: the bar, the microphone and the take's download ----
  // Only a page asked to listen has the bar; the classic page is untouched.
  $velmoraListenBar: function() {
    var v = Module.velmora;
    if (v.listenBar) return v.listenBar;
    var bar = document.createElement('div');
    bar.id = 'velmora-listen';
    bar.style.cssText = 'position:fixed;left:8px;bottom:8px;padding:6px 10px;background:#fff;color:#000;' +
                        'font:16px sans-serif;border:1px solid #888;max-width:60%';
    var button = document.createElement('button');
    button.id = 'velmora-listen-button';
    var text = document.createElement('span');
    text.id = 'velmora-listen-text';
    text.style.marginLeft = '8px';
    bar.appendChild(button);
    bar.appendChild(text);
    document.body.appendChild(bar);
    v.listenBar = {bar: bar, button: button, text: text};
    return v.listenBar;
  },

  web_js_capture_open__proxy: 'sync',
  web_js_capture_open__deps: ['$velmoraListenBar'],
  web_js_capture_open: function(name, why, whySize) {
    var v = Module.velmora, shared = v.shared;
    var STATE = (shared + 332) >> 2, WHY = shared + 336, WHY_SIZE = 256, RUNNING = 2, FAILED = 3;
    var wanted = name ? UTF8ToString(name) : '';
    var bar = velmoraListenBar();
    if (!v.audio || !navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      stringToUTF8(!v.audio ? 'this browser has no AudioWorklet'
                            : 'this page may not use a microphone (it must be served from https or localhost)',
                   why, whySize);
      bar.button.hidden = true;
      return 0;
    }
    var fail = function(reason) {
      if (Atomics.load(HEAP32, STATE) === FAILED) return;
      stringToUTF8(reason, WHY, WHY_SIZE);
      Atomics.store(HEAP32, STATE, FAILED);
      v.closeCapture();
    };
    var reason = function(e) {
      if (e && e.name === 'NotAllowedError') return 'the microphone was refused to this page';
      if (e && e.name === 'NotFoundError') return 'this computer has no microphone';
      if (e && e.name === 'NotReadableError') return 'the microphone is busy or cannot be read';
      if (e && e.name === 'OverconstrainedError') return 'the input cannot be opened as asked';
      return 'the microphone could not be opened (' + e + ')';
    };
    // The pitch is the point: none of the browser's voice processing.
    var plain = {echoCancellation: false, noiseSuppression: false, autoGainControl: false};
    var start = function() {
      bar.button.disabled = true;
      bar.text.textContent = 'Asking for the microphone';
      v.audio.resume();
      var media = navigator.mediaDevices;
      media.getUserMedia({audio: plain}).then(function(stream) {
        if (!wanted) return stream;
        // Names (labels) are only given once the page may use a microphone.
        return media.enumerateDevices().then(function(devices) {
          var found = devices.find(function(d) { return d.kind === 'audioinput' && d.label === wanted; });
          stream.getTracks().forEach(function(t) { t.stop(); });
          if (!found) throw {name: 'NoSuchInput'};
          return media.getUserMedia({audio: Object.assign({deviceId: {exact: found.deviceId}}, plain)});
        });
      }).then(function(stream) {
        v.stream = stream;
        return v.worklet.then(function() { return stream; });
      }).then(function(stream) {
        if (Atomics.load(HEAP32, STATE) !== 1) {  // ended meanwhile
          stream.getTracks().forEach(function(t) { t.stop(); });
          return;
        }
        var track = stream.getAudioTracks()[0];
        track.addEventListener('ended', function() { fail('the input was disconnected'); });
        v.captureSource = v.audio.createMediaStreamSource(stream);
        v.captureNode = new AudioWorkletNode(v.audio, 'velmora-capture', {
          numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1],
          processorOptions: {memory: wasmMemory.buffer, stateWord: STATE, ring: HEAPU32[(shared + 328) >> 2],
                             running: RUNNING}
        });
        v.captureNode.port.onmessage = function() { v.takes.mirror && v.takes.mirror(); };
        v.captureSource.connect(v.captureNode);
        v.captureNode.connect(v.audio.destination);  // pulled by the graph; its output is silence
        Atomics.store(HEAP32, STATE, RUNNING);
        v.inputLabel = track.label;
        bar.button.textContent = 'End take';
        bar.button.disabled = false;
        bar.button.onclick = function() {
          bar.button.disabled = true;
          _web_end_take();
        };
        bar.text.textContent = 'Listening to ' + (track.label || 'the microphone') +
                               (v.audio.sampleRate === 44100 ? '' : ' (resampled from ' + v.audio.sampleRate + ' Hz)') +
                               (v.takes.mirror && !v.takes.failed ? ', kept as it comes in this browser'
                                                                  : '; ' + v.takes.why + ': the take is kept only in the page');
      }).catch(function(e) {
        fail(e && e.name === 'NoSuchInput' ? 'there is no input named "' + wanted + '"' : reason(e));
      });
    };
    bar.button.textContent = 'Listen';
    bar.button.disabled = false;
    bar.button.onclick = start;  // a click: browsers start a microphone and sound only on one
    bar.text.textContent = 'Click "Listen" to record' + (wanted ? ' from ' + wanted : '');
    if (v.listenAtOnce) {  // a further take, asked for by a click on "Listen"
      v.listenAtOnce = false;
      start();
    }
    v.closeCapture = function() {
      if (v.stream) v.stream.getTracks().forEach(function(t) { t.stop(); });
      if (v.captureSource) v.captureSource.disconnect();
      if (v.captureNode) v.captureNode.disconnect();
      v.stream = v.captureSource = v.captureNode = null;
      // "End take" has nothing left to end; a "Listen" for the next take,
      // put there when the take was kept, stays.
      if (bar.button.textContent !== 'Listen') bar.button.disabled = true;
    };
    return 1;
  },

  web_js_capture_close__proxy: 'async',
  web_js_capture_close: function() { if (Module.velmora.closeCapture) Module.velmora.closeCapture(); },

  // A reason for the user (stderr, the console, has it already): the bar
  // shows it where the page listens, and the classic page shows nothing
  // new. The page's file system is no place a user can go: the take is
  // kept as its download.
  web_js_tell__proxy: 'sync',
  web_js_tell: function(text) {
    var v = Module.velmora, line = UTF8ToString(text).replace(/; the take so far is kept in \/takes\/.*$/, '');
    v.told = line;
    if (v.listenBar) v.listenBar.text.textContent = line;
  },

  // The finished take leaves the page's memory as a download (and a link
  // to it on the bar, beside those of the load's earlier takes); an empty
  // one is not offered. "Listen" then begins another.
  web_js_take_kept__proxy: 'sync',
  web_js_take_kept__deps: ['$FS', '$velmoraListenBar'],
  web_js_take_kept: function(path) {
    var v = Module.velmora, name = UTF8ToString(path), bytes;
    if (v.takes.finish) v.takes.finish(name);
    try {
      bytes = FS.readFile(name);
    } catch (e) {
      err('velmora: the take ' + name + ' cannot be read: ' + e);
      return;
    }
    // The studio opens the take just heard from its file a frame later: it
    // stays until the next take ends, the one ended take the page holds.
    if (v.heardTake && v.heardTake !== name) {
      try { FS.unlink(v.heardTake); } catch (e) {}
    }
    v.heardTake = name;
    var bar = velmoraListenBar();
    // Another take, at once on the click: the microphone was allowed.
    bar.button.textContent = 'Listen';
    bar.button.disabled = false;
    bar.button.onclick = function() {
      bar.button.disabled = true;
      v.listenAtOnce = true;
      _web_start_take();
    };
    var note = v.told ? v.told + '. ' : '';
    v.told = '';
    // The earlier takes of this load stay linked after the newest.
    if (!bar.earlier) {
      bar.earlier = document.createElement('span');
      bar.earlier.id = 'velmora-listen-earlier';
      bar.earlier.style.marginLeft = '8px';
      bar.bar.appendChild(bar.earlier);
    }
    var last = document.getElementById('velmora-take');
    if (last) {
      last.removeAttribute('id');
      if (!bar.earlier.firstChild) bar.earlier.appendChild(document.createTextNode('Earlier: '));
      else bar.earlier.appendChild(document.createTextNode(', '));
      bar.earlier.appendChild(last);
    }
    if (bytes.length <= 44) {
      bar.text.textContent = note + 'Nothing was recorded.';
      return;
    }
    var file = name.slice(name.lastIndexOf('/') + 1);
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'audio/wav'}));
    link.download = file;
    link.textContent = file;
    link.id = 'velmora-take';
    bar.text.textContent = note + 'The take (' + ((bytes.length - 44) / 2 / 44100).toFixed(1) + ' s) is kept: ';
    bar.text.appendChild(link);
    link.click();
  },

  // The save dialog: the page's prompt for a file name, offering the
  // name given (its extension the default format); the name alone is
  // taken (no folders: the download goes where the browser puts them).
  web_js_save_dialog__proxy: 'sync',
  web_js_save_dialog: function(suggested, kind, out, size) {
    var asked = kind === 1 ? 'Save the picture (PNG) as:' : 'Save the track as (.csv, .PitchTier or .jams):';
    var answer = window.prompt(asked, UTF8ToString(suggested));
    if (answer === null) return 0;
    var name = answer.replace(/^.*[\/\\]/, '').trim();
    if (name === '' || name === '.' || name === '..' || lengthBytesUTF8(name) >= size) return 0;
    stringToUTF8(name, out, size);
    return 1;
  },

  // A saved file leaves the page's memory as its download.
  web_js_file_saved__proxy: 'sync',
  web_js_file_saved__deps: ['$FS'],
  web_js_file_saved: function(path) {
    var name = UTF8ToString(path), bytes;
    try {
      bytes = FS.readFile(name);
      FS.unlink(name);
    } catch (e) {
      err('velmora: the saved file ' + name + ' cannot be read: ' + e);
      return;
    }
    var file = name.slice(name.lastIndexOf('/') + 1);
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: /\.png$/i.test(file) ? 'image/png' : 'text/plain'}));
    link.download = file;
    link.click();
    Module.velmora.saved = (Module.velmora.saved || 0) + 1;
  },

  // The clipboard through the page's own; the text is kept too, for a page
  // that may not write it (no focus, or refused).
  web_js_set_clipboard__proxy: 'sync',
  web_js_set_clipboard: function(text) {
    var v = Module.velmora, line = UTF8ToString(text);
    v.copied = line;
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(line).catch(function(e) { err('velmora: the clipboard refused the text: ' + e); });
    }
  },

  web_js_show_dialog__proxy: 'async',
  web_js_show_dialog: function() { Module.velmora.showDialog(); },

  web_js_set_title__proxy: 'sync',
  web_js_set_title: function(title) { document.title = UTF8ToString(title); },

  web_js_show_error__proxy: 'async',
  web_js_show_error: function(text) {
    var message = document.getElementById('velmora-message');
    message.textContent = UTF8ToString(text);
    message.hidden = false;
    document.getElementById('velmora').hidden = true;
  },

  web_js_query: function(out, size) { stringToUTF8(location.search, out, size); },

  web_js_client_size: function(width, height) {
    HEAP32[width >> 2] = document.documentElement.clientWidth;
    HEAP32[height >> 2] = document.documentElement.clientHeight;
  },

  web_js_size_canvas: function(width, height) {
    // A resized canvas is cleared: it is drawn again even if the frame is
    // the same.
    var canvas = document.getElementById('velmora');
    if (canvas.width === width && canvas.height === height) return;
    canvas.width = width;
    canvas.height = height;
    if (Module.velmora) Module.velmora.resized = true;
  },
});
