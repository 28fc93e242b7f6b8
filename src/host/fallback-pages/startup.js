// Minimal start-up splash used when no page build is embedded: runs the handshake and lists the
// steps of the start-up status.
(function () {
  function invoke(cmd, args) {
    return window.webkit.messageHandlers.ipc.postMessage({ cmd: cmd, args: args || {} });
  }
  var finished = false;
  function render(status) {
    document.getElementById("state").textContent = "Status: " + status.state;
    var list = document.getElementById("steps");
    list.textContent = "";
    status.steps.concat(status.background).forEach(function (step) {
      var li = document.createElement("li");
      li.dataset.status = step.status;
      li.textContent = step.label + (step.detail ? " – " + step.detail : "");
      list.appendChild(li);
    });
    document.getElementById("error").textContent = status.error || "";
    if (status.state === "ready" && !finished) {
      finished = true;
      invoke("startup_ui_ready", { timedOut: false });
    }
  }
  window.__orrelinEvent = function (e) {
    if (e.event === "startup-progress") render(e.payload);
  };
  invoke("get_startup_status").then(render).then(function () {
    return invoke("startup_begin", { uiMs: Math.round(performance.now()) });
  }).catch(function (err) {
    document.getElementById("error").textContent = String(err && err.message || err);
  });
})();
