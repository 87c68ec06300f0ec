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
      audio.audioWorklet.addModule('velmora-audio.js').then(function() {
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

  web_js_show_dialog__proxy: 'async',
  web_js_show_dialog: function() { Module.velmora.showDialog(); },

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
