// The page's takes kept as they come, in a dedicated worker: the origin's
// private file system, written through a synchronous access handle (whose
// writes reach the system's file at once, so a renderer that dies loses
// nothing written), or IndexedDB where that handle is not offered (a
// browser without it, a private window that refuses the file system).
//
// The page (library_velmora.js) mirrors the take's file in its own memory
// here every quarter second of sound: the header as it stands and the bytes
// added since. A take that ends is removed, since the page hands it over
// as a download; one whose page closed or crashed stays, and the next load
// of the page is offered it, its header's sizes fixed up to what reached
// storage (velmoraWavRepair).
//
// Each take's name is held as a Web Lock while a page writes it or offers
// it, and the lock goes with the page that held it, however it ends: a
// take is offered only once its lock can be had, so never while another
// tab is still recording it.
//
// The worker's messages, in:  {do: 'recover', store}   list the takes left, offer each
//                             {do: 'begin', name}       a new take
//                             {do: 'write', writes}     [[offset, bytes], ...] of the take, then flushed
//                             {do: 'end'}               the take finished: removed
//                             {do: 'remove', name}      an offered take downloaded or discarded
// and out:                    {kind: 'store', store, why}       where takes are kept ('opfs', 'indexeddb', or '' with why)
//                             {kind: 'listed', names}           the takes found, before their locks are had
//                             {kind: 'recovered', name, bytes, samples, rate}   a left take, repaired
//                             {kind: 'begun', name} / {kind: 'failed', why}
'use strict';

const TAKE_LOCK_PREFIX = 'velmora-take:';

function velmoraAscii(bytes, at, n) {
  let s = '';
  for (let i = 0; i < n; i++) s += String.fromCharCode(bytes[at + i]);
  return s;
}

function velmoraU32(bytes, at) {
  return (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24) >>> 0;
}

function velmoraPutU32(bytes, at, value) {
  for (let k = 0; k < 4; k++) bytes[at + k] = (value >>> (8 * k)) & 0xFF;
}

// A take as storage kept it into a valid WAV: its data chunk runs to the
// file's end in whole sample frames (the samples reached storage before the
// header that counts them, which may not have), and the RIFF and data sizes
// say so. Returns {bytes, samples, rate, channels}, bytes a copy, or null
// for what is not a PCM WAV's beginning (a page that died before its
// header reached storage).
function velmoraWavRepair(bytes) {
  if (bytes.length < 12 || velmoraAscii(bytes, 0, 4) !== 'RIFF' || velmoraAscii(bytes, 8, 4) !== 'WAVE') return null;
  let at = 12, format = null;
  while (at + 8 <= bytes.length) {
    const id = velmoraAscii(bytes, at, 4), size = velmoraU32(bytes, at + 4);
    if (id === 'data') {
      if (!format) return null;
      let data = Math.min(bytes.length - (at + 8), 0xFFFFFFFF - at);  // RIFF's size counts in 32 bits
      data -= data % format.block;
      const out = bytes.slice(0, at + 8 + data);
      velmoraPutU32(out, 4, at + data);  // the RIFF size: everything after its own 8 bytes
      velmoraPutU32(out, at + 4, data);
      return {bytes: out, samples: data / format.block, rate: format.rate, channels: format.channels};
    }
    if (id === 'fmt ') {
      if (size < 16 || at + 8 + 16 > bytes.length) return null;
      const tag = bytes[at + 8] | bytes[at + 9] << 8, channels = bytes[at + 10] | bytes[at + 11] << 8;
      const rate = velmoraU32(bytes, at + 12), bits = bytes[at + 22] | bytes[at + 23] << 8;
      if (tag !== 1 || channels === 0 || rate === 0 || bits === 0 || bits % 8 !== 0) return null;
      format = {channels, rate, block: channels * bits / 8};
    }
    at += 8 + size + (size & 1);
  }
  return null;
}

// The bytes of a take kept as pieces ([offset, bytes] in any order, later
// ones over earlier ones where they meet) as one file.
function velmoraAssemble(pieces) {
  let size = 0;
  for (const [at, bytes] of pieces) size = Math.max(size, at + bytes.length);
  const out = new Uint8Array(size);
  for (const [at, bytes] of pieces) out.set(bytes, at);
  return out;
}

// ---- the stores: the private file system, IndexedDB ----
// Each: names(), exists(name), read(name) (null when gone), create(name)
// ({write(offset, bytes), flush(), close()}), remove(name).

async function velmoraOpfsStore() {
  const file = self.FileSystemFileHandle;
  if (typeof file !== 'function' || !('createSyncAccessHandle' in file.prototype) || !navigator.storage ||
      typeof navigator.storage.getDirectory !== 'function') {
    throw new Error('no synchronous access to the private file system');
  }
  const root = await navigator.storage.getDirectory();
  const dir = await root.getDirectoryHandle('takes', {create: true});
  // A browser may offer the handle and still refuse it (a private window):
  // one made and let go on a file of this page's own shows it is not.
  const probe = '.probe-' + Math.random().toString(36).slice(2);
  try {
    await (await (await dir.getFileHandle(probe, {create: true})).createSyncAccessHandle()).close();
  } finally {
    await dir.removeEntry(probe).catch(() => {});
  }
  return {
    kind: 'opfs',
    async names() {
      const out = [];
      for await (const [name, handle] of dir.entries()) if (handle.kind === 'file' && /\.wav$/.test(name)) out.push(name);
      return out;
    },
    async exists(name) {
      try {
        await dir.getFileHandle(name);
        return true;
      } catch (e) {
        return false;
      }
    },
    async read(name) {
      try {
        const got = await (await dir.getFileHandle(name)).getFile();
        return new Uint8Array(await got.arrayBuffer());
      } catch (e) {
        return null;
      }
    },
    async create(name) {
      const access = await (await dir.getFileHandle(name, {create: true})).createSyncAccessHandle();
      return {
        write(at, bytes) {
          if (access.write(bytes, {at}) !== bytes.length) throw new Error('the private file system is full');
        },
        async flush() { await access.flush(); },  // older browsers' handles answer with a promise
        async close() { await access.close(); },
      };
    },
    async remove(name) {
      try {
        await dir.removeEntry(name);
      } catch (e) {}
    },
  };
}

// IndexedDB keeps the pieces as they were written, keyed [name, offset]:
// the header's piece (offset 0) is replaced each time, the samples' are
// appended; each flush is one transaction, asked to reach the disk.
function velmoraIdbStore() {
  const request = r => new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
  const opening = indexedDB.open('velmora-takes', 1);
  opening.onupgradeneeded = () => opening.result.createObjectStore('pieces');
  return request(opening).then(db => {
    const range = name => IDBKeyRange.bound([name, 0], [name, Infinity]);
    const pieces = (mode, options) => db.transaction('pieces', mode, options).objectStore('pieces');
    const done = t => new Promise((resolve, reject) => {
      t.oncomplete = resolve;
      t.onerror = t.onabort = () => reject(t.error || new Error('the take was not stored'));
    });
    return {
      kind: 'indexeddb',
      async names() {
        const keys = await request(pieces('readonly').getAllKeys());
        return [...new Set(keys.map(k => k[0]))];
      },
      async exists(name) { return (await request(pieces('readonly').count(range(name)))) > 0; },
      async read(name) {
        const store = pieces('readonly');
        const [keys, values] = await Promise.all([request(store.getAllKeys(range(name))),
                                                  request(store.getAll(range(name)))]);
        return keys.length ? velmoraAssemble(keys.map((k, i) => [k[1], values[i]])) : null;
      },
      async create(name) {
        await done(pieces('readwrite').delete(range(name)).transaction);
        let waiting = [];
        return {
          write(at, bytes) { waiting.push([at, bytes]); },
          async flush() {
            if (!waiting.length) return;
            const store = pieces('readwrite', {durability: 'strict'});
            for (const [at, bytes] of waiting) store.put(bytes, [name, at]);
            waiting = [];
            await done(store.transaction);
          },
          async close() {},
        };
      },
      async remove(name) { await done(pieces('readwrite').delete(range(name)).transaction); },
    };
  });
}

// ---- the worker ----

if (typeof WorkerGlobalScope === 'function' && self instanceof WorkerGlobalScope) {
  let store = null;     // a promise of the store, from the first 'recover'
  let take = null;      // the take being written: {name, file, release}
  let failed = false;   // the take's storage failed: the rest of it is not kept
  const offers = new Map();  // name -> the release of its lock, while the page offers it
  let queue = Promise.resolve();

  // The lock `name`, had at once (wait false) or once free: resolves to a
  // function that lets it go, or null when another page has it.
  const lock = (name, wait) => new Promise(resolve => {
    navigator.locks.request(TAKE_LOCK_PREFIX + name, wait ? {} : {ifAvailable: true}, held => {
      if (!held) {
        resolve(null);
        return null;
      }
      return new Promise(release => resolve(release));
    });
  });

  async function offer(name) {
    const release = await lock(name, true);
    try {
      const s = await store;
      const bytes = await s.read(name);
      const repaired = bytes && velmoraWavRepair(bytes);
      if (!repaired || repaired.samples === 0) {  // nothing a person could want back
        await s.remove(name);
        release();
        return;
      }
      offers.set(name, release);
      postMessage({kind: 'recovered', name, bytes: repaired.bytes, samples: repaired.samples, rate: repaired.rate},
                  [repaired.bytes.buffer]);
    } catch (e) {
      release();  // unreadable here: another load may do better
    }
  }

  async function begin(name) {
    const s = await store;
    // Another tab may be recording a take of the same second, or have left one.
    for (let attempt = 1; attempt < 100; attempt++) {
      const candidate = attempt === 1 ? name : name.replace(/(\.wav)?$/, '-' + attempt + '$1');
      const release = await lock(candidate, false);
      if (!release) continue;
      if (await s.exists(candidate)) {
        release();
        continue;
      }
      take = {name: candidate, file: await s.create(candidate), release};
      postMessage({kind: 'begun', name: candidate});
      return;
    }
    throw new Error('no free name for the take');
  }

  async function end() {
    if (!take) return;
    const t = take;
    take = null;
    try {
      await t.file.close();
    } finally {
      await (await store).remove(t.name);
      t.release();  // after the removal: a page waiting for the lock finds nothing
    }
  }

  async function handle(m) {
    if (m.do === 'recover') {
      store = (m.store === 'indexeddb' ? Promise.reject(new Error('asked for')) : velmoraOpfsStore())
                  .catch(() => velmoraIdbStore());
      const s = await store.catch(e => {
        postMessage({kind: 'store', store: '', why: String(e && e.message || e)});
        throw e;
      });
      postMessage({kind: 'store', store: s.kind});
      const names = await s.names();
      postMessage({kind: 'listed', names});
      for (const name of names) offer(name).catch(() => {});  // each as its lock comes free
    } else if (m.do === 'begin') {
      failed = false;
      await end();
      await begin(m.name);
    } else if (m.do === 'write') {
      if (!take || failed) return;
      for (const [at, bytes] of m.writes) take.file.write(at, bytes);
      await take.file.flush();
    } else if (m.do === 'end') {
      await end();
    } else if (m.do === 'remove') {
      const release = offers.get(m.name);
      if (!release) return;
      offers.delete(m.name);
      await (await store).remove(m.name);
      release();
    }
  }

  onmessage = e => {
    const m = e.data;
    queue = queue.then(() => handle(m)).catch(error => {
      if (m.do === 'begin' || m.do === 'write') {
        failed = true;
        postMessage({kind: 'failed', why: String(error && error.message || error)});
      }
    });
  };
}

if (typeof module === 'object') module.exports = {velmoraWavRepair, velmoraAssemble};
