// The page's side of the browser backend (platform_web.cpp): the canvas
// and its drawing, the sound worklet, the file input and drops. Runs on the
// browser's thread; the host's threads reach it through web_shared, whose
// fields it reads at the offsets platform_web.h fixes.
mergeInto(LibraryManager.library, {
  web_js_start__deps: ['$FS'],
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
                               (v.audio.sampleRate === 44100 ? '' : ' (resampled from ' + v.audio.sampleRate + ' Hz)');
      }).catch(function(e) {
        fail(e && e.name === 'NoSuchInput' ? 'there is no input named "' + wanted + '"' : reason(e));
      });
    };
    bar.button.textContent = 'Listen';
    bar.button.disabled = false;
    bar.button.onclick = start;  // a click: browsers start a microphone and sound only on one
    bar.text.textContent = 'Click "Listen" to record' + (wanted ? ' from ' + wanted : '');
    v.closeCapture = function() {
      if (v.stream) v.stream.getTracks().forEach(function(t) { t.stop(); });
      if (v.captureSource) v.captureSource.disconnect();
      if (v.captureNode) v.captureNode.disconnect();
      v.stream = v.captureSource = v.captureNode = null;
      bar.button.disabled = true;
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
  // to it on the bar); an empty one is not offered.
  web_js_take_kept__proxy: 'sync',
  web_js_take_kept__deps: ['$FS', '$velmoraListenBar'],
  web_js_take_kept: function(path) {
    var v = Module.velmora, name = UTF8ToString(path), bytes;
    try {
      bytes = FS.readFile(name);
      FS.unlink(name);
    } catch (e) {
      err('velmora: the take ' + name + ' cannot be read: ' + e);
      return;
    }
    var bar = velmoraListenBar();
    bar.button.hidden = true;
    var note = v.told ? v.told + '. ' : '';
    if (bytes.length <= 44) {
      bar.text.textContent = note + 'Nothing was recorded.';
      return;
    }
    v.take = bytes;
    var file = name.slice(name.lastIndexOf('/') + 1);
    var link = document.createElement('a');
    link.id = 'velmora-take';
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'audio/wav'}));
    link.download = file;
    link.textContent = file;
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
