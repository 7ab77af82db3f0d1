// The page's controls: one for each row of the program's option table, a
// PROM File and the files the options name, and the run through
// veska.run, whose console and files the page shows as they come.
(function () {
  'use strict';

  var $ = function (id) { return document.getElementById(id); };
  // ?now=1994-01-15T10:20:30 fixes the clock of every run, so that two
  // runs of the same input give the same bytes.
  var fixedNow = new URLSearchParams(location.search).get('now');

  var prom = null;          // {name, bytes, mtime}
  var controls = [];        // {row, value()}, in the table's order
  var outputLinks = [];
  // The boxes that start ticked: the drawing is what the page shows
  // after a -g run.
  var tickedAtStart = {svg: true};

  function readFile(file) {
    return file.arrayBuffer().then(function (buffer) {
      return {name: file.name, bytes: new Uint8Array(buffer), mtime: file.lastModified};
    });
  }

  function isHexName(name) { return /\.hex$/i.test(name); }

  // The control of a row: a box for an option without a value, a file
  // chooser for a value that names a file, a text field for any other.
  function makeControl(row) {
    var tr = document.createElement('tr');
    var control = document.createElement('td');
    var form = document.createElement('td');
    var help = document.createElement('td');
    form.className = 'form';
    help.className = 'help';
    var forms = (row.letter ? '-' + row.letter + ', ' : '') + '--' + row.name + (row.value ? ' ' + row.value : '');
    var label = document.createElement('label');
    label.textContent = forms;
    form.appendChild(label);
    help.textContent = (row.withGal || row.galOnly ? 'with -g: ' : '') + row.help;
    var input = document.createElement('input');
    input.id = 'option-' + row.name;
    label.htmlFor = input.id;
    var entry = {row: row, input: input, file: null};
    if (!row.value) {
      input.type = 'checkbox';
      input.checked = tickedAtStart[row.name] === true;
      // An option that adds to -g's files goes into the command line
      // only with -g, so that a ticked box never makes a wrong form.
      entry.words = function () {
        return input.checked && (!row.galOnly || galGiven()) ? ['--' + row.name] : [];
      };
    } else if (row.value === 'FILE') {
      input.type = 'file';
      input.addEventListener('change', function () {
        entry.file = null;
        if (input.files.length) readFile(input.files[0]).then(function (f) { entry.file = f; showWords(); });
        showWords();
      });
      entry.words = function () { return entry.file ? ['--' + row.name + '=' + entry.file.name] : []; };
    } else {
      input.type = 'text';
      input.placeholder = row.value;
      input.spellcheck = false;
      entry.words = function () {
        var text = input.value.trim();
        return text ? ['--' + row.name + '=' + text] : [];
      };
    }
    input.addEventListener('input', showWords);
    input.addEventListener('change', showWords);
    control.appendChild(input);
    tr.appendChild(control);
    tr.appendChild(form);
    tr.appendChild(help);
    if (row.value === 'FILE') {
      // A file's option sits beside the PROM File.
      var div = document.createElement('div');
      div.className = 'file';
      var fileLabel = document.createElement('label');
      fileLabel.htmlFor = input.id;
      fileLabel.textContent = '--' + row.name;
      div.appendChild(fileLabel);
      div.appendChild(document.createTextNode(' '));
      div.appendChild(input);
      var hint = document.createElement('span');
      hint.className = 'hint';
      hint.textContent = help.textContent;
      div.appendChild(hint);
      $('file-options').appendChild(div);
    } else {
      $('options').tBodies[0].appendChild(tr);
    }
    controls.push(entry);
    return entry;
  }

  function galGiven() {
    for (var i = 0; i < controls.length; ++i) {
      if (controls[i].row.letter === 'g') return controls[i].input.value.trim() !== '';
    }
    return false;
  }

  function binaryControl() {
    for (var i = 0; i < controls.length; ++i) {
      if (controls[i].row.letter === 'b') return controls[i].input;
    }
    return null;
  }

  // The words of the command line: the options in the table's order, then
  // the name, after "--" so that no name reads as an option. NAME.HEX is
  // named without its extension, as the program looks for it; a raw dump
  // is named whole.
  function words() {
    var list = [];
    controls.forEach(function (c) { list = list.concat(c.words()); });
    if (prom) {
      var binary = binaryControl();
      var whole = binary && binary.checked;
      list.push('--', whole || !isHexName(prom.name) ? prom.name : prom.name.slice(0, -4));
    }
    return list;
  }

  function showWords() {
    $('words').textContent = prom ? 'veska ' + words().join(' ') : '';
    $('run').disabled = !prom || !veska.options;
  }

  function choosePromFile(file) {
    readFile(file).then(function (f) {
      prom = f;
      var binary = binaryControl();
      if (binary) binary.checked = !isHexName(f.name);
      showWords();
    });
  }

  function clearOutputs() {
    outputLinks.forEach(function (url) { URL.revokeObjectURL(url); });
    outputLinks = [];
    $('outputs').textContent = '';
    $('drawing').textContent = '';
  }

  // A pinout drawing among the files, shown as a picture: an image, so
  // that nothing in the file runs in the page.
  function showDrawings(files) {
    Object.keys(files).sort().forEach(function (name) {
      if (!/\.svg$/.test(name)) return;
      var url = URL.createObjectURL(new Blob([files[name]], {type: 'image/svg+xml'}));
      outputLinks.push(url);
      var img = document.createElement('img');
      img.src = url;
      img.alt = 'The pinout drawing ' + name;
      img.dataset.name = name;
      $('drawing').appendChild(img);
    });
  }

  function showOutputs(files) {
    var names = Object.keys(files).sort();
    if (!names.length) return;
    var box = $('outputs');
    box.appendChild(document.createTextNode('Download: '));
    names.forEach(function (name) {
      var url = URL.createObjectURL(new Blob([files[name]], {type: 'application/octet-stream'}));
      outputLinks.push(url);
      var a = document.createElement('a');
      a.href = url;
      a.download = name.split('/').pop();
      a.textContent = name;
      a.className = 'output';
      box.appendChild(a);
    });
  }

  function run() {
    var files = {};
    files[prom.name] = {bytes: prom.bytes, mtime: prom.mtime};
    controls.forEach(function (c) {
      if (c.file) files[c.file.name] = {bytes: c.file.bytes, mtime: c.file.mtime};
    });
    var started = Date.now();
    var said = '';
    var ticker = setInterval(function () {
      var seconds = Math.floor((Date.now() - started) / 1000);
      if (seconds >= 1) $('progress').textContent = 'Running, ' + seconds + ' s' + (said ? ':' + said : '');
    }, 250);
    $('run').disabled = true;
    $('status').textContent = '';
    $('status').className = '';
    delete $('status').dataset.status;
    $('console').textContent = '';
    clearOutputs();
    var options = {progress: function (text) { said = text ? ' ' + text : ''; }};
    if (fixedNow) options.now = new Date(fixedNow);
    veska.run(words(), files, options).then(function (result) {
      $('console').textContent = result.console;
      $('status').dataset.status = String(result.status);
      $('status').className = result.status === 0 ? 'done' : 'failed';
      // A run that fails offers nothing, even the files it completed
      // before the failure: the page has no old files to keep.
      if (result.status === 0) {
        $('status').textContent = 'Done, exit status 0.';
        showOutputs(result.files);
        showDrawings(result.files);
      } else {
        $('status').textContent = 'Failed, exit status ' + result.status + ': no file is offered.';
      }
    }, function (failure) {
      $('status').textContent = 'The run failed in the page: ' + failure.message;
      $('status').className = 'failed';
    }).then(function () {
      clearInterval(ticker);
      $('progress').textContent = '';
      $('run').disabled = false;
      document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
    });
  }

  $('prom').addEventListener('change', function () {
    if ($('prom').files.length) choosePromFile($('prom').files[0]);
  });
  var drop = $('drop');
  ['dragenter', 'dragover'].forEach(function (type) {
    drop.addEventListener(type, function (event) {
      event.preventDefault();
      drop.classList.add('over');
    });
  });
  ['dragleave', 'drop'].forEach(function (type) {
    drop.addEventListener(type, function () { drop.classList.remove('over'); });
  });
  // A dropped pin file or fuse map goes to the option that takes it; any
  // other file is the PROM File.
  var dropped = {pin: 'pins', jed: 'verify'};
  drop.addEventListener('drop', function (event) {
    event.preventDefault();
    Array.prototype.forEach.call(event.dataTransfer.files, function (file) {
      var extension = file.name.slice(file.name.lastIndexOf('.') + 1).toLowerCase();
      var fileOption = controls.filter(function (c) {
        return c.row.value === 'FILE' && c.row.name === dropped[extension];
      })[0];
      if (fileOption) {
        readFile(file).then(function (f) { fileOption.file = f; showWords(); });
      } else {
        choosePromFile(file);
      }
    });
  });
  $('run').addEventListener('click', run);

  veska.ready.then(function () {
    veska.options.forEach(makeControl);
    $('run').textContent = 'Run';
    showWords();
    document.body.dataset.ready = 'yes';
  }, function (failure) {
    $('run').textContent = 'Cannot start: ' + failure.message;
  });
})();
