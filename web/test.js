// The page in headless Chromium against the program: each bundled example
// converted through the page's own controls, its downloads compared byte
// for byte with the files the program writes from the same input, the
// clock and the file times fixed; bad inputs show the program's own error
// text and offer nothing. Leaves a screenshot of the page.
//
//   node web/test.js PAGE_DIR PROGRAM WORK_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const {execFileSync, spawnSync} = require('child_process');
const {chromium} = require('playwright-core');

const [pageDir, program, work] = process.argv.slice(2).map((p) => path.resolve(p));
const root = path.resolve(__dirname, '..');
const NOW = '1994-01-15T10:20:30';
const FAKETIME = '1994-01-15 10:20:30';
const FILE_TIME = '1994-01-14 16:45:12';

const examples = path.join(root, 'examples');
const producers = path.join(root, 'tests', 'fixtures', 'producers');
const proms = [
  {label: 'DEMO', files: [path.join(examples, 'DEMO.HEX')], options: {}},
  {label: 'FONT', files: [path.join(producers, 'FONT.HEX')], options: {}},
  {label: 'TRUE', files: [path.join(producers, 'TRUE.HEX')], options: {}},
  {label: 'DECODE', files: [path.join(examples, 'DECODE.bin'), path.join(examples, 'DECODE.pin')],
   options: {bits: '0-3', enable: '/CE1,/CE2', pins: 'DECODE.pin'}},
];
const modes = [
  {label: '-m', options: {minimal: true}},
  // --svg starts ticked on the page, which gives it with -g.
  {label: '-g 16V8', options: {gal: '16V8', svg: true}},
  {label: '-g 22V10', options: {gal: '22V10', svg: true}},
  {label: '-g auto', options: {gal: 'auto', svg: true}},
];

// The words the page is meant to make of these controls, in the order of
// the program's table of options: NAME.HEX named without its extension, a
// raw dump whole, with --binary.
let tableOrder = [];
function commandLine(options, prom) {
  const hex = /\.hex$/i.test(prom);
  const all = hex ? options : {...options, binary: true};
  const words = [];
  for (const name of tableOrder) {
    if (all[name] !== undefined) words.push(all[name] === true ? `--${name}` : `--${name}=${all[name]}`);
  }
  words.push('--', hex ? prom.slice(0, -4) : prom);
  return words;
}

// A folder holding copies of the inputs, all with the same fixed time.
function layInputs(folder, sources, extra = {}) {
  fs.rmSync(folder, {recursive: true, force: true});
  fs.mkdirSync(folder, {recursive: true});
  const inputs = [];
  for (const source of sources) {
    const copy = path.join(folder, path.basename(source));
    fs.copyFileSync(source, copy);
    inputs.push(copy);
  }
  for (const [name, text] of Object.entries(extra)) {
    fs.writeFileSync(path.join(folder, name), text);
    inputs.push(path.join(folder, name));
  }
  execFileSync('touch', ['-d', FILE_TIME, ...inputs]);
  return inputs;
}

// The program on the same inputs: its status and console, standard error
// joined to standard output as the page shows them (the program flushes
// its output before each line there).
function runProgram(folder, words) {
  const run = spawnSync('sh', ['-c', 'exec "$@" 2>&1', 'sh', 'faketime', '-f', FAKETIME, program, ...words], {
    cwd: folder,
    // The clock stands still at FAKETIME (-f); the file times and the
    // steady clock stay as they are.
    env: {...process.env, TZ: 'UTC', NO_FAKE_STAT: '1', FAKETIME_DONT_FAKE_MONOTONIC: '1'},
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return {status: run.status, console: run.stdout.toString()};
}

function newFiles(folder, inputs) {
  const given = new Set(inputs.map((p) => path.basename(p)));
  const files = {};
  for (const name of fs.readdirSync(folder)) {
    if (!given.has(name)) files[name] = fs.readFileSync(path.join(folder, name));
  }
  return files;
}

// The page, fresh, with the PROM File chosen and the controls set.
async function convertOnPage(page, inputs, options) {
  await page.goto(`file://${pageDir}/index.html?now=${NOW}`);
  await page.waitForSelector('body[data-ready="yes"]');
  const [prom, ...others] = inputs;
  await page.setInputFiles('#prom', prom);
  for (const [name, value] of Object.entries(options)) {
    const control = page.locator(`#option-${name}`);
    const type = await control.getAttribute('type');
    if (type === 'checkbox') await control.setChecked(value === true);
    else if (type === 'file') await control.setInputFiles(others.find((p) => path.basename(p) === value));
    else await control.fill(value);
  }
  // The page has taken every file in once its command line names it.
  await page.waitForFunction((n) => document.getElementById('words').textContent.split(' ').length >= n,
                             commandLine(options, path.basename(prom)).length + 1);
  const shown = await page.textContent('#words');
  const runs = Number(await page.getAttribute('body', 'data-runs') || 0);
  await page.click('#run');
  await page.waitForSelector(`body[data-runs="${runs + 1}"]`, {timeout: 120000});
  // A drawing shown has been drawn: its picture has a size.
  await page.waitForFunction(() => [...document.querySelectorAll('#drawing img')].every((img) => img.complete));
  const drawings = await page.evaluate(() => [...document.querySelectorAll('#drawing img')].map(
      (img) => ({name: img.dataset.name, width: img.naturalWidth})));
  const downloads = {};
  for (const link of await page.locator('#outputs a.output').all()) {
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    const saved = path.join(work, 'download', download.suggestedFilename());
    await download.saveAs(saved);
    downloads[download.suggestedFilename()] = fs.readFileSync(saved);
  }
  return {
    words: shown,
    status: await page.getAttribute('#status', 'data-status'),
    console: await page.textContent('#console'),
    files: downloads,
    drawings,
  };
}

// The report's table of pins: the rows after its heading, in its columns.
function reportPins(consoleText) {
  const lines = consoleText.split('\n');
  const rows = [];
  for (let i = lines.findIndex((l) => l.startsWith(' Signal    Pin  Name')) + 1; i > 0 && i < lines.length; ++i) {
    const line = lines[i];
    if (line.length < 16 || line[10] !== ' ' || line.slice(14, 16) !== '  ' || !/^[ 0-9]{3}$/.test(line.slice(11, 14))) break;
    const pin = line.slice(11, 14).trim();
    if (pin) rows.push({signal: line.slice(1).split(' ')[0], pin: Number(pin), name: line.slice(16).split('  ')[0]});
  }
  return rows;
}

// The drawing's pins by number: the name and the role it draws.
function drawnPins(svg) {
  const pins = {};
  const pin = /<g id="pin-(\d+)" class="pin [a-z]+">.*<text class="name"[^>]*>([^<]*)<\/text><text class="role"[^>]*>([^<]*)<\/text><\/g>/g;
  for (const m of svg.matchAll(pin)) pins[m[1]] = {name: m[2], role: m[3]};
  return pins;
}

// Every pin the report names is drawn under that name at that number; a
// line pinned that no cover reads is drawn as such.
function checkDrawing(label, onPage) {
  const svgs = Object.keys(onPage.files).filter((name) => name.endsWith('.svg'));
  check(label, svgs.length === 1, `the page offers ${svgs.length} drawings`);
  check(label, onPage.drawings.length === 1 && onPage.drawings[0].width > 0,
        `the page shows ${JSON.stringify(onPage.drawings)}`);
  if (svgs.length !== 1) return;
  const drawn = drawnPins(onPage.files[svgs[0]].toString());
  const rows = reportPins(onPage.console);
  check(label, rows.length > 0, 'the report names no pin');
  for (const row of rows) {
    const pin = drawn[row.pin];
    const ok = pin && (row.name === 'not used (pinned)' ? pin.role.includes(`${row.signal}, read by no term`)
                                                        : pin.name === row.name);
    check(`${label} pin ${row.pin}`, ok, `the report names it ${row.name}, the drawing ${JSON.stringify(pin)}`);
  }
}

const failures = [];
let passed = 0;
function check(label, ok, why) {
  if (ok) {
    ++passed;
  } else {
    failures.push(`${label}: ${why}`);
    console.log(`FAIL ${label}: ${why}`);
  }
}

function compare(label, page, cli, cliFiles) {
  check(label, page.status === String(cli.status), `status ${page.status} on the page, ${cli.status} from the program`);
  check(label, page.console === cli.console, `the console differs:\n--- page\n${page.console}\n--- program\n${cli.console}`);
  // A failed run offers nothing, whatever the program completed first.
  const offered = Object.keys(page.files).sort().join(' ');
  const expected = cli.status === 0 ? Object.keys(cliFiles).sort().join(' ') : '';
  check(label, offered === expected, `the page offers [${offered}], the program wrote [${Object.keys(cliFiles)}]`);
  if (cli.status !== 0) return;
  for (const name of Object.keys(cliFiles)) {
    if (page.files[name]) check(`${label} ${name}`, page.files[name].equals(cliFiles[name]), 'the bytes differ');
  }
}

(async () => {
  fs.mkdirSync(path.join(work, 'download'), {recursive: true});
  const root_ = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    // Chromium's sandbox cannot start as root; for anyone else it stays.
    chromiumSandbox: !root_,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--allow-file-access-from-files'],
  });
  const context = await browser.newContext({acceptDownloads: true, timezoneId: 'UTC', viewport: {width: 1100, height: 900}});
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  // The page must reach nothing beyond its own folder.
  await context.route(/^(?!file:|blob:|data:)/, (route) => {
    pageErrors.push(`asked the network for ${route.request().url()}`);
    return route.abort();
  });

  await page.goto(`file://${pageDir}/index.html`);
  await page.waitForSelector('body[data-ready="yes"]');
  tableOrder = await page.evaluate(() => veska.options.map((row) => row.name));

  for (const prom of proms) {
    for (const mode of modes) {
      const label = `${prom.label} ${mode.label}`;
      const options = {...mode.options, ...(mode.options.gal ? prom.options : {})};
      const cliFolder = path.join(work, 'program', label.replace(/[^A-Za-z0-9]+/g, '_'));
      const inputs = layInputs(cliFolder, prom.files);
      const words = commandLine(options, path.basename(inputs[0]));
      const cli = runProgram(cliFolder, words);
      const pageFolder = path.join(work, 'page-inputs');
      const pageInputs = layInputs(pageFolder, prom.files);
      fs.rmSync(path.join(work, 'download'), {recursive: true, force: true});
      const onPage = await convertOnPage(page, pageInputs, options);
      check(label, onPage.words === `veska ${words.join(' ')}`, `the page made "${onPage.words}"`);
      compare(label, onPage, cli, newFiles(cliFolder, inputs));
      if (options.svg && cli.status === 0) checkDrawing(label, onPage);
      if (cli.status !== 0) check(label, onPage.drawings.length === 0, 'a failed run shows a drawing');
      if (label === 'DECODE -g 16V8') await page.screenshot({path: path.join(work, 'page.png'), fullPage: true});
    }
  }

  // Bad inputs: the program's own words on the page, and no file offered.
  const bad = [
    {label: 'a HEX error', files: {'BAD.HEX': ':0400000001020304F0\n:00000001FF\n'}, options: {}},
    {label: 'an unusable pin file', files: {'DEMO.HEX': fs.readFileSync(path.join(examples, 'DEMO.HEX')),
                                            'BAD.pin': 'D0 99\n'},
     options: {gal: '16V8', pins: 'BAD.pin', svg: true}},
  ];
  for (const c of bad) {
    const cliFolder = path.join(work, 'program', c.label.replace(/[^A-Za-z0-9]+/g, '_'));
    const inputs = layInputs(cliFolder, [], c.files);
    const cli = runProgram(cliFolder, commandLine(c.options, path.basename(inputs[0])));
    const pageInputs = layInputs(path.join(work, 'page-inputs'), [], c.files);
    const onPage = await convertOnPage(page, pageInputs, c.options);
    check(c.label, cli.status !== 0, `the program accepts it (status ${cli.status})`);
    compare(c.label, onPage, cli, newFiles(cliFolder, inputs));
    check(c.label, Object.keys(onPage.files).length === 0, 'the page offers a file');
    check(c.label, onPage.drawings.length === 0, 'the page shows a drawing');
    check(c.label, /Error \d+/.test(onPage.console), `no error on the page:\n${onPage.console}`);
  }

  // A fuse map checked through the page: the program's own, which
  // matches, and another PROM's, whose differences the program lists.
  {
    const maps = path.join(work, 'program', 'maps');
    layInputs(maps, [path.join(examples, 'DEMO.HEX'), path.join(examples, 'SELECT.HEX')]);
    for (const name of ['DEMO', 'SELECT']) runProgram(maps, ['-g', '16V8', name]);
    for (const [label, map, status] of [['a matching JEDEC', 'DEMO.JED', '0'], ['a JEDEC that does not match', 'SELECT.JED', '114']]) {
      const sources = [path.join(examples, 'DEMO.HEX'), path.join(maps, map)];
      const options = {verify: map};
      const cliFolder = path.join(work, 'program', label.replace(/[^A-Za-z0-9]+/g, '_'));
      const inputs = layInputs(cliFolder, sources);
      const cli = runProgram(cliFolder, commandLine(options, 'DEMO.HEX'));
      const onPage = await convertOnPage(page, layInputs(path.join(work, 'page-inputs'), sources), options);
      check(label, onPage.status === status, `status ${onPage.status}`);
      compare(label, onPage, cli, newFiles(cliFolder, inputs));
      check(label, Object.keys(onPage.files).length === 0, 'the page offers a file');
    }
  }

  // An output that exists already is refused, as with no one to ask.
  {
    await page.goto(`file://${pageDir}/index.html`);
    await page.waitForSelector('body[data-ready="yes"]');
    const demo = [...fs.readFileSync(path.join(examples, 'DEMO.HEX'))];
    const refused = await page.evaluate((bytes) => veska.run(['DEMO'], {
      'DEMO.HEX': new Uint8Array(bytes), 'DEMO.PLD': new Uint8Array([1, 2, 3]),
    }), demo);
    check('an existing output', refused.status === 108 && Object.keys(refused.files).length === 0,
          `status ${refused.status}, files [${Object.keys(refused.files)}]`);

    // Each run from the start state: the same run again, after others
    // with other options and a failure, gives the same console and files.
    const runs = await page.evaluate(async (bytes) => {
      const hex = {'DEMO.HEX': new Uint8Array(bytes)};
      const now = {now: new Date('1994-01-15T10:20:30Z')};
      const flat = (r) => JSON.stringify([r.status, r.console, Object.entries(r.files).map(([n, b]) => [n, [...b]])]);
      const first = flat(await veska.run(['-g', 'auto', 'DEMO'], hex, now));
      await veska.run(['-m', '--fill', '00', '-o', 'OTHER', 'DEMO'], hex, now);
      await veska.run(['-g', '22V10', '--pins', 'NONE.pin', 'DEMO'], hex, now);
      return [first, flat(await veska.run(['-g', 'auto', 'DEMO'], hex, now))];
    }, demo);
    check('the start state', runs[0] === runs[1], 'a run after others differs from the first');
  }

  // A dump dropped on the page is the PROM File, a pin file its option's.
  {
    await page.goto(`file://${pageDir}/index.html`);
    await page.waitForSelector('body[data-ready="yes"]');
    const dropped = [['DECODE.bin', fs.readFileSync(path.join(examples, 'DECODE.bin'))],
                     ['DECODE.pin', fs.readFileSync(path.join(examples, 'DECODE.pin'))],
                     ['OLD.JED', Buffer.from('\x02*\x030000')]];
    await page.evaluate((files) => {
      const transfer = new DataTransfer();
      for (const [name, bytes] of files) transfer.items.add(new File([new Uint8Array(bytes)], name));
      document.getElementById('drop').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
    }, dropped.map(([name, bytes]) => [name, [...bytes]]));
    await page.waitForFunction(() => ['DECODE.bin', 'pins', 'verify'].every(
        (word) => document.getElementById('words').textContent.includes(word)));
    const shown = await page.textContent('#words');
    check('a drop', shown === `veska ${commandLine({verify: 'OLD.JED', pins: 'DECODE.pin'}, 'DECODE.bin').join(' ')}`,
          `the page made "${shown}"`);
  }

  // veska.js alone, in a page of nothing else, is the whole program.
  {
    const alone = path.join(work, 'alone.html');
    fs.writeFileSync(alone, `<!DOCTYPE html><title>alone</title><script src="${pageDir}/veska.js"></script>`);
    await page.goto(`file://${alone}`);
    const result = await page.evaluate(async (bytes) => {
      await veska.ready;
      const r = await veska.run(['DEMO'], {'DEMO.HEX': {bytes: new Uint8Array(bytes), mtime: Date.UTC(1994, 0, 14, 16, 45, 12)}},
                                {now: Date.UTC(1994, 0, 15, 10, 20, 30)});
      return {status: r.status, console: r.console, files: Object.fromEntries(Object.entries(r.files).map(([n, b]) => [n, [...b]]))};
    }, [...fs.readFileSync(path.join(examples, 'DEMO.HEX'))]);
    const golden = path.join(root, 'tests', 'fixtures', 'golden');
    check('veska.js alone', result.status === 0, `status ${result.status}`);
    check('veska.js alone', result.console === fs.readFileSync(path.join(golden, 'DEMO.console'), 'utf8'),
          `the console differs from the golden one:\n${result.console}`);
    for (const name of ['DEMO.PLD', 'DEMO.SI']) {
      check(`veska.js alone ${name}`, Buffer.from(result.files[name] || []).equals(fs.readFileSync(path.join(golden, name))),
            'differs from the golden file');
    }
  }

  // A long -m runs beside the page, which goes on answering while the
  // worker searches; the status line it shows is the program's own.
  {
    const inputs = layInputs(path.join(work, 'page-inputs'), [path.join(producers, 'FONT.HEX')]);
    await page.goto(`file://${pageDir}/index.html?now=${NOW}`);
    await page.waitForSelector('body[data-ready="yes"]');
    await page.setInputFiles('#prom', inputs[0]);
    await page.check('#option-minimal');
    await page.waitForFunction(() => document.getElementById('words').textContent.endsWith('FONT'));
    await page.evaluate(() => {
      window.seen = {ticks: 0, lines: new Set()};
      window.watch = setInterval(() => {
        ++window.seen.ticks;
        const line = document.getElementById('progress').textContent;
        if (line) window.seen.lines.add(line.replace(/, \d+ s/, ''));
      }, 20);
    });
    const start = Date.now();
    await page.click('#run');
    await page.waitForSelector('body[data-runs="1"]', {timeout: 300000});
    const spent = Date.now() - start;
    const seen = await page.evaluate(() => {
      clearInterval(window.watch);
      return {ticks: window.seen.ticks, lines: [...window.seen.lines]};
    });
    check('a long -m', await page.getAttribute('#status', 'data-status') === '0', 'FONT -m failed on the page');
    // Ticks come only while the page is free: a run on its own thread
    // would leave it none until the end.
    check('a long -m', seen.ticks > 1, `the page was not answering during the run (${seen.ticks} ticks)`);
    console.log(`FONT -m on the page: ${spent} ms; its progress lines: ${seen.lines.join(' | ') || '(none)'}`);
  }

  // veska.run on DEMO -m, here and in the program, for the report.
  {
    const hex = [...fs.readFileSync(path.join(examples, 'DEMO.HEX'))];
    const times = await page.evaluate(async (bytes) => {
      const spent = [];
      for (let i = 0; i < 20; ++i) {
        const start = performance.now();
        await veska.run(['-m', 'DEMO'], {'DEMO.HEX': new Uint8Array(bytes)});
        spent.push(performance.now() - start);
      }
      return spent.sort((a, b) => a - b);
    }, hex);
    const folder = path.join(work, 'program', 'timing');
    const nativeTimes = [];
    for (let i = 0; i < 20; ++i) {
      layInputs(folder, [path.join(examples, 'DEMO.HEX')]);
      const start = process.hrtime.bigint();
      spawnSync(program, ['-m', 'DEMO'], {cwd: folder, stdio: 'ignore'});
      nativeTimes.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    nativeTimes.sort((a, b) => a - b);
    console.log(`DEMO -m, median of 20: veska.run in Chromium ${times[10].toFixed(1)} ms, ` +
                `the program ${nativeTimes[10].toFixed(1)} ms`);
  }

  check('the page', pageErrors.length === 0, pageErrors.join('\n'));
  await browser.close();
  console.log(`Screenshot: ${path.join(work, 'page.png')}`);
  console.log(`${passed} passed, ${failures.length} failed`);
  process.exit(failures.length === 0 ? 0 : 1);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
