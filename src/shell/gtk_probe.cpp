#include "shell/gtk_probe.h"

namespace pelkan::shell {

const std::string_view kProbeScript = R"js(
const withTimeout = (p, ms, what) =>
  Promise.race([p, new Promise((_, reject) => setTimeout(() => reject(new Error(what + " timed out")), ms))]);
const attempt = async (f) => {
  try { return await f(); } catch (e) { return { failed: String(e && e.message || e) }; }
};
const headers = async (path) => {
  const r = await withTimeout(fetch(path), 5000, "fetch " + path);
  return {
    status: r.status,
    type: r.headers.get("Content-Type"),
    csp: r.headers.get("Content-Security-Policy"),
    nosniff: r.headers.get("X-Content-Type-Options"),
  };
};
const native = (message) =>
  withTimeout(window.webkit.messageHandlers.pelkan.postMessage(message), 5000, "native call");
const call = async (message) => JSON.parse(await native(JSON.stringify(message)));

const out = { title: document.title, url: location.href, secure: window.isSecureContext };
out.index = await attempt(() => headers("/index.html"));
out.root = await attempt(() => headers("/"));
out.missing = await attempt(() => headers("/no/such/file.js"));

// An inline script injected at run time must be refused by the policy.
out.inline = await attempt(async () => {
  const seen = new Promise((resolve) => {
    const onViolation = (e) => resolve(e.violatedDirective || e.effectiveDirective || "violation");
    document.addEventListener("securitypolicyviolation", onViolation, { once: true });
    setTimeout(() => resolve(null), 1000);
  });
  window.__pelkanProbeInline = false;
  const s = document.createElement("script");
  s.textContent = "window.__pelkanProbeInline = true;";
  document.head.appendChild(s);
  const violation = await seen;
  s.remove();
  return { ran: window.__pelkanProbeInline === true, violation };
});

// The interface's way to run a worker: its own script, fetched from its own
// origin, started from a blob: URL.
out.blobWorker = await attempt(async () => {
  const manifest = await (await fetch("/site.webmanifest")).json();
  const source = "const name = " + JSON.stringify(manifest.name) + ";\n" +
    "onmessage = (e) => postMessage({ echo: e.data * 2, name });";
  const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  const w = new Worker(url);
  try {
    return await withTimeout(new Promise((resolve, reject) => {
      w.onmessage = (e) => resolve(e.data);
      w.onerror = (e) => reject(new Error("worker error: " + (e.message || "no message")));
      w.postMessage(21);
    }), 3000, "blob worker");
  } finally {
    w.terminate();
    URL.revokeObjectURL(url);
  }
});

// The native-method bridge, exactly as the interface calls it.
out.bridge = {
  webApp: await attempt(() => call({ id: 1, method: "main.App.WebApp", args: [] })),
  extraArgs: await attempt(() => call({ id: 2, method: "main.App.WebApp", args: [1] })),
  unknown: await attempt(() => call({ id: 3, method: "main.App.NoSuchMethod", args: [] })),
  foreign: await attempt(() => call({ id: 4, method: "other.Thing.WebApp", args: [] })),
  malformed: await attempt(async () => JSON.parse(await native("{not json"))),
  notText: await attempt(async () => JSON.parse(await native(42))),
  cancel: await attempt(() => native(JSON.stringify({ cancel: 99 }))),
};
// Several calls in flight at once.
out.bridge.parallel = await attempt(async () => {
  const replies = await Promise.all([10, 11, 12, 13].map((id) => call({ id, method: "main.App.WebApp", args: [] })));
  return replies.every((r) => r.ok === out.bridge.webApp.ok);
});

out.zoom = window.devicePixelRatio;
return JSON.stringify(out);
)js";

}  // namespace pelkan::shell
