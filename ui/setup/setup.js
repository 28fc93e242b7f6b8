// The setup page: four screens (welcome, progress, done, error) in one document, talking to the
// program through its command channel "ipc" (six setup commands and the host's window actions).
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const STAGES = [[0, 'Dateien werden entpackt'], [0.3, 'Quellarc wird kopiert'],
    [0.62, 'Verknüpfungen werden angelegt'], [0.85, 'Letzte Handgriffe']];
  const MIN_PROGRESS_MS = 1400, FINISH_MS = 450, AFTER_FINISH_MS = 250, CURVE_MS = 3200;

  const state = { info: null, dir: '', busy: false, shown: 0, frame: 0, step: 'welcome' };

  function invoke(cmd, args) {
    const ipc = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
    if (!ipc) return Promise.reject(new Error('Die Verbindung zum Setup fehlt.'));
    return ipc.postMessage({ cmd, args: args || {} }).then((text) => JSON.parse(text),
      (e) => { throw new Error(e && e.message ? e.message : String(e)); });
  }
  const windowAction = (action) => invoke('__window', { action }).catch(() => {});

  const numberFormat = (digits) => new Intl.NumberFormat('de-DE', { maximumFractionDigits: digits });
  function sizeText(bytes) {
    const mb = bytes / 1048576;
    if (mb >= 1024) return numberFormat(1).format(mb / 1024) + ' GB';
    return numberFormat(0).format(Math.max(1, Math.round(mb))) + ' MB';
  }
  function driveText(dir) {
    return /^[A-Za-z]:/.test(dir) ? dir[0].toUpperCase() + ':' : 'dem Laufwerk';
  }

  function drawSpace(free) {
    const line = $('space');
    const need = state.info ? state.info.installedBytes : 0;
    if (!need) { line.hidden = true; return; }
    line.textContent = '';
    const bold = (t) => { const b = document.createElement('b'); b.textContent = t; return b; };
    line.append('Benötigt ca. ', bold(sizeText(need)));
    const low = typeof free === 'number' && free < need;
    if (typeof free === 'number') {
      line.append(' \u00b7 frei auf ' + driveText(state.dir) + ' ', bold(sizeText(free)));
      if (low) line.append(' \u00b7 zu wenig Speicher');
    }
    line.classList.toggle('low', low);
    $('install').disabled = low;
    line.hidden = false;
  }

  function setDir(dir) {
    state.dir = dir;
    // Marks keep the path's own order inside the right-to-left box that cuts it at its start.
    $('dir').textContent = '\u200e' + dir + '\u200e';
    $('dir').title = dir;
  }

  function show(step) {
    state.step = step;
    for (const name of ['welcome', 'progress', 'done', 'error']) $('step-' + name).hidden = name !== step;
    const focus = { welcome: 'install', done: 'finish', error: 'retry' }[step];
    if (focus) $(focus).focus({ preventScroll: true });
  }

  function drawProgress(p) {
    $('fill').style.transform = 'scaleX(' + p.toFixed(4) + ')';
    const percent = Math.round(p * 100);
    $('percent').textContent = percent + ' %';
    document.querySelector('[role=progressbar]').setAttribute('aria-valuenow', String(percent));
    let text = STAGES[0][1];
    for (const [threshold, label] of STAGES) if (p >= threshold) text = label;
    $('progressText').textContent = text;
    state.shown = p;
  }

  function startCurve(t0) {
    drawProgress(0);
    const tick = () => {
      const target = 0.95 * (1 - Math.exp(-(performance.now() - t0) / CURVE_MS));
      drawProgress(Math.max(state.shown, target));
      state.frame = requestAnimationFrame(tick);
    };
    state.frame = requestAnimationFrame(tick);
  }
  const stopCurve = () => { cancelAnimationFrame(state.frame); state.frame = 0; };
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));

  function finishCurve() {
    return new Promise((resolve) => {
      const f0 = state.shown, start = performance.now();
      const tick = () => {
        const k = Math.min(1, (performance.now() - start) / FINISH_MS);
        drawProgress(f0 + (1 - f0) * (1 - Math.pow(1 - k, 3)));
        if (k < 1) requestAnimationFrame(tick); else resolve();
      };
      requestAnimationFrame(tick);
    });
  }

  function setBusy(busy) {
    state.busy = busy;
    $('close').disabled = busy;
  }

  async function install() {
    if (state.busy) return;
    $('welcomeError').hidden = true;
    setBusy(true);
    show('progress');
    const t0 = performance.now();
    startCurve(t0);
    try {
      await invoke('install', { dir: state.dir, desktopShortcut: $('desktop').checked });
      const elapsed = performance.now() - t0;
      if (elapsed < MIN_PROGRESS_MS) await wait(MIN_PROGRESS_MS - elapsed);
      stopCurve();
      await finishCurve();
      await wait(AFTER_FINISH_MS);
      show('done');
    } catch (e) {
      stopCurve();
      const text = e.message;
      if (text.includes('Ordner')) {
        $('welcomeError').textContent = text;
        $('welcomeError').hidden = false;
        show('welcome');
      } else {
        $('errorText').textContent = text;
        show('error');
      }
    } finally {
      setBusy(false);
    }
  }

  function applyVariant(info) {
    const installed = info.installedVersion;
    if (!installed) return;
    const repair = installed === info.version;
    $('welcomeEyebrow').textContent = repair ? 'Bereits installiert' : 'Update';
    $('welcomeTitle').textContent = repair ? 'Quellarc reparieren' : 'Quellarc aktualisieren';
    $('welcomeLead').textContent = repair
      ? 'Version ' + info.version + ' ist schon installiert. Das Setup installiert sie neu, deine Daten bleiben erhalten.'
      : 'Version ' + installed + ' wird auf ' + info.version + ' aktualisiert. Deine Spielzeiten und Einstellungen bleiben erhalten.';
    $('install').textContent = repair ? 'Neu installieren' : 'Aktualisieren';
    $('progressTitle').textContent = 'Wird aktualisiert \u2026';
    $('doneTitle').textContent = 'Quellarc ist auf dem neuesten Stand';
    $('doneLead').textContent = 'Version ' + info.version + ' ist installiert. Viel Spaß beim Zocken!';
    $('change').hidden = true;
  }

  // Two frames after the first screen is drawn; a hidden web view runs no frames, so a short
  // timer stands in for them.
  function showWindowSoon() {
    let shown = false;
    const showOnce = () => { if (!shown) { shown = true; windowAction('show'); } };
    requestAnimationFrame(() => requestAnimationFrame(showOnce));
    setTimeout(showOnce, 50);
  }

  function start() {
    invoke('setup_info').then((info) => {
      state.info = info;
      $('version').textContent = info.version;
      setDir(info.dir);
      drawSpace(info.freeBytes);
      applyVariant(info);
      $('runningNote').hidden = !info.appRunning;
      show('welcome');
    }, (e) => {
      $('errorText').textContent = e.message;
      show('error');
    }).finally(showWindowSoon);
  }

  function wire() {
    $('min').addEventListener('click', () => windowAction('minimize'));
    $('close').addEventListener('click', () => { if (!state.busy) windowAction('close'); });
    $('cancel').addEventListener('click', () => windowAction('close'));
    $('install').addEventListener('click', install);
    $('retry').addEventListener('click', install);
    $('change').addEventListener('click', () => {
      invoke('pick_folder', { current: state.dir }).then((dir) => {
        if (!dir) return;
        setDir(dir);
        $('welcomeError').hidden = true;
        // Whether Quellarc runs is asked about the folder: the new one may run another copy.
        // Answers come in any order; each is drawn only while its folder is still the chosen one.
        invoke('setup_info', { dir }).then((info) => info.appRunning === true, () => false)
          .then((running) => { if (state.dir === dir) $('runningNote').hidden = !running; });
        return invoke('disk_space', { dir }).catch(() => null)
          .then((free) => { if (state.dir === dir) drawSpace(free); });
      }, () => {});
    });
    $('finish').addEventListener('click', () => {
      if (!$('launch').checked) return windowAction('close');
      invoke('launch', { dir: state.dir }).then(() => windowAction('close'),
        (e) => { $('doneLead').textContent = e.message; });
    });
    $('classic').addEventListener('click', () => {
      invoke('open_classic').catch((e) => { $('errorText').textContent = e.message; });
    });
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && !state.busy && state.step === 'welcome') windowAction('close');
    });
    document.addEventListener('contextmenu', (e) => e.preventDefault());
    // A press directly on a marked element moves the window; children and buttons do not.
    document.addEventListener('mousedown', (e) => {
      if (e.button !== 0 || e.detail > 1) return;
      if (e.target instanceof Element && e.target.hasAttribute('data-drag-region')) windowAction('startDragging');
    });
  }

  wire();
  start();
})();
