// veska in a page, with nothing else loaded and nothing fetched: this
// script defines the global `veska`.
//
//   veska.ready                      a Promise, resolved to veska once the module is compiled
//   veska.options                    the program's table of options, once ready
//   veska.run(args, files, options)  a Promise of {status, console, files}
//
// args are the words of the command line after the program's name; files
// maps names to bytes (a Uint8Array, or {bytes, mtime} where mtime is a
// Date or milliseconds since 1970); options.now (a Date or milliseconds)
// fixes the clock, options.progress(text) is told the status line of a
// long search ("" once it goes). The result holds the exit status, the
// console text (standard output and standard error, in order) and every
// file the run wrote, by name. Every run starts from the program's start
// state, in a fresh instance of the module, and reads an empty standard
// input: an output that exists already is refused, as with no terminal.
// The runs take turns in a worker, so that a page never waits on one.
var veska = (function () {
  'use strict';

  // The module's loader, kept inside a function so that its text can
  // start a worker as well.
  function moduleLoader() {
    // The loader would take these over where it finds them.
    var module, exports, define;  // eslint-disable-line no-unused-vars
/*VESKA_MODULE_LOADER*/
    return createVeskaModule;
  }

  // The runs themselves, in the worker or, where there is none, here.
  function makeRunner(loader) {
    var create = loader();
    var compiled = null;  // compiled once; each run gets an instance of its own

    function instantiate(settings) {
      if (compiled) {
        settings.instantiateWasm = function (imports, done) {
          WebAssembly.instantiate(compiled, imports).then(function (instance) {
            done(instance, compiled);
          });
          return {};
        };
        return create(settings);
      }
      // The first instance: the loader compiles the module, which is kept.
      var original = WebAssembly.instantiate;
      WebAssembly.instantiate = function () {
        return original.apply(WebAssembly, arguments).then(function (made) {
          if (made && made.module) compiled = made.module;
          return made;
        });
      };
      return create(settings).then(function (instance) {
        WebAssembly.instantiate = original;
        return instance;
      }, function (failure) {
        WebAssembly.instantiate = original;
        throw failure;
      });
    }

    function ready() {
      return instantiate({}).then(function (instance) {
        return JSON.parse(instance.UTF8ToString(instance._veska_options()));
      });
    }

    function bytesOf(value) {
      var bytes = value instanceof Uint8Array ? value : value && value.bytes;
      if (bytes instanceof ArrayBuffer) bytes = new Uint8Array(bytes);
      if (!(bytes instanceof Uint8Array)) throw new TypeError('a file is a Uint8Array or {bytes, mtime}');
      return bytes;
    }

    function same(a, b) {
      if (a.length !== b.length) return false;
      for (var i = 0; i < a.length; ++i) {
        if (a[i] !== b[i]) return false;
      }
      return true;
    }

    function run(args, files, options, onStatus) {
      var consoleBytes = [];
      var take = function (c) {
        if (c !== null && c !== undefined) consoleBytes.push(c & 0xFF);
      };
      var settings = {stdin: function () { return null; }, stdout: take, stderr: take};
      if (onStatus) settings.onStatus = onStatus;
      return instantiate(settings).then(function (m) {
        var FS = m.FS;
        FS.mkdir('/run');
        FS.chdir('/run');
        var given = {};
        Object.keys(files || {}).forEach(function (name) {
          var value = files[name];
          var bytes = bytesOf(value);
          var slash = name.lastIndexOf('/');
          if (slash > 0) FS.mkdirTree(name.slice(0, slash));
          FS.writeFile(name, bytes);
          if (!(value instanceof Uint8Array) && value.mtime !== undefined && value.mtime !== null) {
            var mtime = new Date(value.mtime).getTime();
            FS.utime(name, mtime, mtime);
          }
          given[name] = bytes;
        });
        if (options && options.now !== undefined && options.now !== null) {
          var now = new Date(options.now);
          m._veska_prepare(1, now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getHours(),
                           now.getMinutes(), now.getSeconds());
        } else {
          m._veska_prepare(0, 0, 0, 0, 0, 0, 0);
        }
        var words = ['veska'].concat(args.map(String));
        var argv = m._malloc(4 * (words.length + 1));
        words.forEach(function (word, i) {
          var size = m.lengthBytesUTF8(word) + 1;
          var text = m._malloc(size);
          m.stringToUTF8(word, text, size);
          m.HEAPU32[(argv >> 2) + i] = text;
        });
        m.HEAPU32[(argv >> 2) + words.length] = 0;
        var status = m._main(words.length, argv);
        m._veska_finish();

        var written = {};
        (function walk(folder, prefix) {
          FS.readdir(folder).forEach(function (entry) {
            if (entry === '.' || entry === '..') return;
            var path = folder + '/' + entry;
            var name = prefix + entry;
            var mode = FS.stat(path).mode;
            if (FS.isDir(mode)) {
              walk(path, name + '/');
            } else if (FS.isFile(mode)) {
              var bytes = FS.readFile(path);
              if (!given[name] || !same(given[name], bytes)) written[name] = bytes;
            }
          });
        })('/run', '');
        return {
          status: status,
          console: new TextDecoder().decode(new Uint8Array(consoleBytes)),
          files: written
        };
      });
    }

    return {ready: ready, run: run};
  }

  // In the worker: one run at a time, in the order asked.
  function serveInWorker(loader, scope) {
    var runner = makeRunner(loader);
    var turn = runner.ready().then(function (table) {
      scope.postMessage({ready: table});
    }, function (failure) {
      scope.postMessage({failed: String(failure && failure.message || failure)});
    });
    scope.onmessage = function (event) {
      var ask = event.data;
      turn = turn.then(function () {
        var onStatus = ask.progress ? function (text) { scope.postMessage({id: ask.id, status: text}); } : null;
        return runner.run(ask.args, ask.files, ask.options, onStatus).then(function (result) {
          scope.postMessage({id: ask.id, result: result});
        });
      }).catch(function (failure) {
        scope.postMessage({id: ask.id, error: String(failure && failure.message || failure)});
      });
    };
  }

  // The text a status line shows: the last of its redrawn forms.
  function statusText(raw) {
    var parts = raw.split('\r');
    return parts[parts.length - 1].trim() || (parts.length > 1 ? parts[parts.length - 2].trim() : '');
  }

  var api = {options: null};
  var worker = null;
  var waiting = {};
  var nextId = 1;
  var local = null;

  function plainOptions(options) {
    var plain = {};
    if (options && options.now !== undefined && options.now !== null) plain.now = new Date(options.now).getTime();
    return plain;
  }

  function plainFiles(files) {
    var plain = {};
    Object.keys(files || {}).forEach(function (name) {
      var value = files[name];
      if (value instanceof Uint8Array || value instanceof ArrayBuffer) {
        plain[name] = new Uint8Array(value);
      } else {
        var mtime = value && value.mtime !== undefined && value.mtime !== null ? new Date(value.mtime).getTime() : null;
        plain[name] = {bytes: new Uint8Array(value && value.bytes), mtime: mtime};
      }
    });
    return plain;
  }

  function startWorker() {
    var source = '(' + serveInWorker.toString() + ')(' + moduleLoader.toString() + ', self);\n' +
        makeRunner.toString();
    var url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
    worker = new Worker(url);
    return new Promise(function (resolve, reject) {
      worker.onmessage = function (event) {
        var said = event.data;
        if (said.ready) {
          api.options = said.ready;
          resolve(api);
          return;
        }
        if (said.failed) {
          reject(new Error(said.failed));
          return;
        }
        var asked = waiting[said.id];
        if (!asked) return;
        if (said.status !== undefined) {
          if (asked.progress) asked.progress(statusText(said.status));
        } else {
          delete waiting[said.id];
          if (said.error !== undefined) asked.reject(new Error(said.error));
          else asked.resolve(said.result);
        }
      };
      worker.onerror = function (event) {
        reject(new Error(event.message || 'the worker did not start'));
      };
    });
  }

  var canWork = typeof Worker !== 'undefined' && typeof Blob !== 'undefined' && typeof URL !== 'undefined' &&
      typeof URL.createObjectURL === 'function';
  if (canWork) {
    api.ready = startWorker();
  } else {
    local = makeRunner(moduleLoader);
    var turn = local.ready().then(function (table) {
      api.options = table;
      return api;
    });
    api.ready = turn;
  }

  api.run = function (args, files, options) {
    if (!Array.isArray(args)) return Promise.reject(new TypeError('args is an array of words'));
    var progress = options && typeof options.progress === 'function' ? options.progress : null;
    var plain;
    try {
      plain = plainFiles(files);
    } catch (failure) {
      return Promise.reject(failure);
    }
    if (worker) {
      return api.ready.then(function () {
        return new Promise(function (resolve, reject) {
          var id = nextId++;
          waiting[id] = {resolve: resolve, reject: reject, progress: progress};
          worker.postMessage({id: id, args: args.map(String), files: plain, options: plainOptions(options),
                              progress: !!progress});
        });
      });
    }
    var onStatus = progress ? function (text) { progress(statusText(text)); } : null;
    var result = turn.then(function () {
      return local.run(args.map(String), plain, plainOptions(options), onStatus);
    });
    turn = result.catch(function () {});
    return result;
  };

  if (typeof module === 'object' && module && typeof module.exports === 'object') module.exports = api;
  return api;
})();
