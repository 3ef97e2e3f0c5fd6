// The /bot-check page of the local service in a real browser: framed by a
// page of another origin, it posts a token to its parent, answers
// "pelkan-bot-check-again" with a fresh one, and each token opens one code.
// Usage: node bot_check_page.mjs PATH-TO-pelkan-account-service
import { spawn, execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { createInterface } from "node:readline";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import assert from "node:assert/strict";

const require = createRequire(join(dirname(fileURLToPath(import.meta.url)), "../../ui/package.json"));
const { chromium } = require("playwright-core");

function startService(flags) {
  const child = spawn(process.argv[2], ["--port", "0", ...flags], { stdio: ["ignore", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the account service did not start")), 10_000);
    lines.once("line", (base) => {
      clearTimeout(timer);
      resolve({ base: base.trim(), stop: () => child.kill("SIGTERM") });
    });
    child.once("exit", (code) => reject(new Error(`the account service exited with ${code}`)));
  });
}

// The parent: another loopback origin that frames the page and keeps every
// message that comes from the frame's window.
function startParent(frameUrl) {
  const html = `<!doctype html><iframe id="f" src="${frameUrl}"></iframe><script>
    window.got = [];
    const frame = document.getElementById("f");
    addEventListener("message", (e) => {
      if (e.source === frame.contentWindow) got.push({ origin: e.origin, data: e.data });
    });
    window.again = () => frame.contentWindow.postMessage({ type: "pelkan-bot-check-again" }, new URL(frame.src).origin);
  </script>`;
  const server = createServer((_, res) => res.writeHead(200, { "Content-Type": "text/html" }).end(html));
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ url: `http://127.0.0.1:${server.address().port}/`, server })),
  );
}

async function startCode(base, token) {
  const res = await fetch(`${base}/api/v1/auth/email/start`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: "frame@example.com", turnstileToken: token }),
  });
  return res.status === 200 ? "ok" : (await res.json()).code;
}

const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await chromium.launch({
  executablePath: execFileSync("which", ["chromium"], { encoding: "utf8" }).trim(),
  headless: true,
  args,
});

const cases = [
  { name: "answers and answers again", flags: ["--resend-after", "0"], tokens: 2 },
  { name: "fails without a token", flags: ["--fail-bot-check"], tokens: 0, failed: true },
  { name: "withheld", flags: ["--withhold-bot-check"], tokens: 0 },
];
let failures = 0;
for (const c of cases) {
  const svc = await startService(c.flags);
  const parent = await startParent(`${svc.base}/bot-check`);
  const page = await browser.newPage();
  try {
    await page.goto(parent.url);
    const origin = new URL(svc.base).origin;
    if (c.tokens > 0) {
      await page.waitForFunction(() => window.got.length === 1, null, { timeout: 10_000 });
      await page.evaluate(() => window.again());
      await page.waitForFunction(() => window.got.length === 2, null, { timeout: 10_000 });
      const got = await page.evaluate(() => window.got);
      for (const m of got) {
        assert.equal(m.origin, origin);
        assert.equal(m.data.type, "pelkan-bot-check");
        assert.match(m.data.token, /^\S+$/);
      }
      assert.notEqual(got[0].data.token, got[1].data.token, "a fresh token each time");
      assert.equal(await startCode(svc.base, got[0].data.token), "ok");
      assert.equal(await startCode(svc.base, got[0].data.token), "bot_check_failed", "one use per token");
      assert.equal(await startCode(svc.base, got[1].data.token), "ok");
    } else if (c.failed) {
      await page.waitForFunction(() => window.got.length === 1, null, { timeout: 10_000 });
      const [m] = await page.evaluate(() => window.got);
      assert.equal(m.data.type, "pelkan-bot-check");
      assert.ok(!m.data.token, "no token on failure");
    } else {
      // The frame has loaded and runs, yet nothing comes, even when asked again.
      await page.frameLocator("iframe").locator("body").waitFor({ timeout: 10_000 });
      await page.evaluate(() => window.again());
      await page.waitForTimeout(1500);
      assert.equal(await page.evaluate(() => window.got.length), 0);
    }
    console.log(`ok - ${c.name}`);
  } catch (e) {
    failures++;
    console.log(`not ok - ${c.name}: ${e.message}`);
  } finally {
    await page.close();
    parent.server.close();
    svc.stop();
  }
}
await browser.close();
process.exit(failures ? 1 : 0);
