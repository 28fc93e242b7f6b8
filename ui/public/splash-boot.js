// First script of the main window: tells the program at once that the page is
// alive, so the window can be shown. Runs before the application module.
(function () {
  try {
    var w = window.webkit;
    var ipc = w && w.messageHandlers && w.messageHandlers.ipc;
    if (!ipc || typeof ipc.postMessage !== 'function') return;
    var reply = ipc.postMessage({ cmd: 'window_ready', args: { pageMs: Math.round(performance.now()) } });
    if (reply && typeof reply.catch === 'function') reply.catch(function () {});
  } catch (e) {
    // the program's watchdog shows the window anyway
  }
})();
