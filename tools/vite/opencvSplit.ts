import type { Plugin } from 'vite'

// OpenCV's npm web build is one classic script that carries its WebAssembly as
// a 12 MB Base64 literal. Run as is, parsing that literal, decoding it and
// building embind's ~900 call wrappers (each one `new Function`) hold the page's
// thread for seconds. The split build keeps "/opencv.js" the one classic script
// that defines the global `cv` (a Promise until the module is ready), but:
// - the WebAssembly goes beside it as "opencv.wasm", fetched and compiled by the
//   script in a worker (the page's thread would spend some 100 ms copying the body;
//   streaming compilation held it longer still), the page only instantiating it;
// - each call wrapper is built at its first call instead of during start-up.
// Everything else is the npm build's own code, byte for byte.

export const WASM_FILE = 'opencv.wasm'

export interface SplitOpenCv {
  script: string
  wasm: Uint8Array<ArrayBuffer>
}

const BASE64_LITERAL = /wasmBinaryFile="data:application\/octet-stream;base64,([A-Za-z0-9+/]*={0,2})"/g

const CRAFT_HEAD =
  'function craftInvokerFunction(humanName,argTypes,classType,cppInvokerFunc,cppTargetFunc,isAsync){'
const LAZY_CRAFT =
  'function craftInvokerFunction(humanName,argTypes,classType,cppInvokerFunc,cppTargetFunc,isAsync){' +
  'var invoker;return function(){if(!invoker)invoker=craftInvokerFunctionNow(humanName,argTypes,classType,cppInvokerFunc,cppTargetFunc,isAsync);' +
  'return invoker.apply(this,arguments)}}' +
  'function craftInvokerFunctionNow(humanName,argTypes,classType,cppInvokerFunc,cppTargetFunc,isAsync){'

const FACTORY_CALL = `  if (typeof Module === 'undefined')
    Module = {};
  return cv(Module);`

// Runs inside the build's wrapper while the script runs, so `document.currentScript`
// names where it came from; the WebAssembly file lies beside it.
const LOADING_FACTORY_CALL = `  if (typeof Module === 'undefined')
    Module = {};
  var wasmUrl = (typeof document !== 'undefined' && document.currentScript ? document.currentScript.src : '')
    .replace(/[?#].*$/, '').replace(/[^/]*$/, '') + ${JSON.stringify(WASM_FILE)};
  var wasmFailed;
  var failure = new Promise(function (_, reject) { wasmFailed = reject; });
  function fetchAndCompile(url) {
    return fetch(url, { credentials: 'same-origin' })
      .then(function (response) {
        if (!response.ok) throw new Error('HTTP ' + response.status);
        return response.arrayBuffer();
      })
      .then(function (bytes) { return WebAssembly.compile(bytes); });
  }
  // In a worker where there is one: the page's thread then neither copies the bytes
  // nor compiles them, and only instantiates the module it is sent. A worker that
  // cannot start leaves the work to the page.
  function compiled() {
    var inPage = function () { return fetchAndCompile(wasmUrl); };
    if (typeof Worker !== 'function' || typeof Blob !== 'function' || typeof URL === 'undefined' || !URL.createObjectURL) return inPage();
    return new Promise(function (resolve, reject) {
      var source = '(' + function () {
        onmessage = function (e) {
          fetchAndCompile(e.data).then(function (module) { postMessage({ module: module }); },
            function (e) { postMessage({ error: String(e && e.message || e) }); });
        };
      } + ')();' + fetchAndCompile;
      var workerUrl = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      var worker;
      var end = function () { if (worker) worker.terminate(); URL.revokeObjectURL(workerUrl); };
      try { worker = new Worker(workerUrl); } catch (e) { end(); return resolve(inPage()); }
      worker.onmessage = function (e) {
        end();
        if (e.data.error) reject(new Error(e.data.error));
        else resolve(e.data.module);
      };
      worker.onerror = function (e) { e.preventDefault(); end(); resolve(inPage()); };
      worker.postMessage(wasmUrl);
    });
  }
  if (!Module.instantiateWasm) Module.instantiateWasm = function (imports, receiveInstance) {
    compiled()
      .catch(function (e) { throw new Error('无法加载 ' + wasmUrl + '：' + e.message); })
      .then(function (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) { receiveInstance(instance, module); });
      })
      .catch(wasmFailed);
    return {};
  };
  return Promise.race([cv(Module), failure]);`

/** Replaces the one occurrence of `find` in `text`, or fails naming what was looked for. */
function replaceOnce(text: string, find: string, replacement: string, what: string): string {
  const at = text.indexOf(find)
  if (at < 0 || text.indexOf(find, at + 1) >= 0)
    throw new Error(`opencv.js: ${at < 0 ? 'no' : 'more than one'} ${what}; the npm build changed`)
  return text.slice(0, at) + replacement + text.slice(at + find.length)
}

/** Splits the npm build's script into the script the page runs and its WebAssembly bytes. */
export function splitOpenCv(original: string): SplitOpenCv {
  const literals = [...original.matchAll(BASE64_LITERAL)]
  if (literals.length !== 1)
    throw new Error(`opencv.js: expected one embedded WebAssembly literal, found ${literals.length}; the npm build changed`)
  const [literal] = literals
  const wasm = new Uint8Array(Buffer.from(literal[1], 'base64'))
  if (wasm[0] !== 0 || wasm[1] !== 0x61 || wasm[2] !== 0x73 || wasm[3] !== 0x6d)
    throw new Error('opencv.js: the embedded literal is not WebAssembly')
  let script =
    original.slice(0, literal.index) + `wasmBinaryFile=${JSON.stringify(WASM_FILE)}` + original.slice(literal.index + literal[0].length)
  script = replaceOnce(script, CRAFT_HEAD, LAZY_CRAFT, 'embind invoker builder')
  script = replaceOnce(script, FACTORY_CALL, LOADING_FACTORY_CALL, 'factory call')
  return { script, wasm }
}

/** Emits the split build as "opencv.js" and "opencv.wasm" at the root of the UI build. */
export function opencvSplit(readOriginal: () => string): Plugin {
  return {
    name: 'tavrin-opencv-split',
    apply: 'build',
    generateBundle() {
      const { script, wasm } = splitOpenCv(readOriginal())
      this.emitFile({ type: 'asset', fileName: 'opencv.js', source: script })
      this.emitFile({ type: 'asset', fileName: WASM_FILE, source: wasm })
    },
  }
}
