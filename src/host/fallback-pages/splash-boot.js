// First script of the boot page: reports that the page is loaded.
window.webkit.messageHandlers.ipc
  .postMessage({ cmd: "window_ready", args: { pageMs: Math.round(performance.now()) } })
  .catch(function () {});
