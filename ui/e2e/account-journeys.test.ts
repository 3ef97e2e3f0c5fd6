// Journeys of the account screens against the test host, with the local
// account service as both the account service and the web application.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import type { Browser, Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { HostPool, buildDir, callHost, eventually, launchBrowser, openApp, type TestHost } from "./harness";

// ------------------------------------------------------------ account service

interface AccountService {
  base: string;
  // How many codes the service has "mailed" to an address so far.
  codesSent(email: string): number;
  // The code of that number (from 0), once it has been sent.
  code(email: string, index: number): Promise<string>;
  stop(): Promise<void>;
}

async function startAccountService(flags: string[] = []): Promise<AccountService> {
  const path = process.env.PELKAN_ACCOUNT_SERVICE ?? join(buildDir(), "pelkan-account-service");
  if (!existsSync(path)) throw new Error(`no account service at ${path}; build the pelkan-account-service target`);
  const args = flags.includes("--port") ? flags : ["--port", "0", ...flags];
  const child: ChildProcess = spawn(path, args, { stdio: ["ignore", "pipe", "pipe"] });
  const codes: { email: string; code: string }[] = [];
  let stderr = "";
  child.stderr!.on("data", (d: Buffer) => (stderr += d.toString()));
  const lines = createInterface({ input: child.stdout! });
  const base = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the account service did not start: ${stderr}`)), 15_000);
    lines.once("line", (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
    child.once("exit", (code) => reject(new Error(`the account service exited with ${code}: ${stderr}`)));
  });
  lines.on("line", (line) => {
    const found = /code for (\S+): (\d+)/.exec(line);
    if (found) codes.push({ email: found[1]!, code: found[2]! });
  });
  return {
    base,
    codesSent: (email) => codes.filter((c) => c.email === email).length,
    code: (email, index) => eventually(() => codes.filter((c) => c.email === email)[index]?.code),
    stop: () =>
      new Promise<void>((done) => {
        if (child.exitCode !== null || child.signalCode !== null) return done();
        child.once("exit", () => done());
        child.kill("SIGTERM");
      }),
  };
}

// ------------------------------------------------------------ fixtures

const alice = { email: "alice@example.test", password: "correct-horse-battery" };

let browser: Browser;
let service: AccountService;
const pool = new HostPool();
const services: AccountService[] = [];

async function host(account: AccountService = service, dataDir?: string): Promise<TestHost> {
  return pool.start({ webAppUrl: account.base, accountUrl: account.base, ...(dataDir ? { dataDir } : {}) });
}

beforeAll(async () => {
  service = await startAccountService(["--user", `${alice.email}:${alice.password}`, "--resend-after", "2"]);
  services.push(service);
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  for (const s of services) await s.stop();
  await pool.stopAll();
});

const welcomed = { "pelkan-welcomed": "1" };

function dialog(page: Page): Locator {
  return page.getByRole("dialog");
}

async function codeBoxes(page: Page): Promise<string[]> {
  const group = dialog(page).getByRole("group", { name: "6-digit code" });
  return group.getByRole("textbox").evaluateAll((boxes) => boxes.map((b) => (b as HTMLInputElement).value));
}

// Opens a code flow and asks for a code; gives the code the service mailed.
async function requestCode(page: Page, email: string): Promise<string> {
  const sent = service.codesSent(email.trim());
  await dialog(page).getByRole("textbox", { name: "Email" }).fill(email);
  const go = dialog(page).getByRole("button", { name: "Continue", exact: true });
  await expect.poll(() => go.isEnabled(), { timeout: 15_000 }).toBe(true);
  await go.click();
  await dialog(page).getByRole("heading", { name: "Check your email" }).waitFor();
  return service.code(email.trim(), sent);
}

async function typeCode(page: Page, code: string) {
  await dialog(page).getByRole("textbox", { name: "Digit 1 of 6" }).focus();
  await page.keyboard.type(code);
}

function wrongCode(code: string): string {
  return code.replace(/\d$/, (d) => String((Number(d) + 1) % 10));
}

// ------------------------------------------------------------ journeys

describe("welcome screen", () => {
  test("shows at the first start and not after continuing without an account", async () => {
    const h = await host();
    const { context, page, errors } = await openApp(browser, h);
    await page.getByRole("heading", { name: "Welcome to Pelkan" }).waitFor();
    await expect.poll(() => page.getByText("Test any API, including ones on your own computer.").count()).toBe(1);
    await page.getByRole("button", { name: "Continue without an account" }).click();
    await page.getByRole("heading", { name: "Welcome to Pelkan" }).waitFor({ state: "detached" });
    expect(await page.evaluate(() => localStorage.getItem("pelkan-welcomed"))).toBe("1");

    await page.reload();
    await page.getByRole("button", { name: "Log in" }).waitFor();
    expect(await page.getByRole("heading", { name: "Welcome to Pelkan" }).count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("e-mail code flows", () => {
  test("create an account with the mailed code, from the welcome screen", async () => {
    const h = await host();
    const { context, page } = await openApp(browser, h);
    await page.getByRole("button", { name: "Create a free account" }).click();
    await dialog(page).getByRole("heading", { name: "Create a free account" }).waitFor();
    const email = "new-user@example.test";
    await requestCode(page, `  ${email} `);
    expect(await dialog(page).getByText(`We sent a code to ${email}. It expires in 10 minutes.`).count()).toBe(1);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Digit 1 of 6");

    // The resend link waits out the service's two seconds, then sends a new
    // code, which replaces the first.
    const counting = dialog(page).getByRole("button", { name: /^Resend code in \ds$/ });
    expect(await counting.isDisabled()).toBe(true);
    const resend = dialog(page).getByRole("button", { name: "Resend code", exact: true });
    await expect.poll(() => resend.isEnabled(), { timeout: 15_000 }).toBe(true);
    await resend.click();
    const code = await service.code(email, 1);
    await counting.waitFor();

    // A short password is refused before anything is sent.
    await typeCode(page, code);
    const chosen = dialog(page).getByLabel("Choose a password", { exact: true });
    expect(await chosen.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.type("nine-char");
    await dialog(page).getByRole("button", { name: "Create account" }).click();
    await dialog(page).getByText("Use at least 10 characters for the password.").waitFor();

    await chosen.fill("a-good-long-password");
    await dialog(page).getByRole("button", { name: "Create account" }).click();
    await page.getByText(`Signed in as ${email}`).waitFor();
    await dialog(page).waitFor({ state: "detached" });
    await page.getByRole("button", { name: `Account, ${email}` }).waitFor();

    // The session and the welcome flag survive a restart.
    const again = await pool.restart(h, {
      webAppUrl: service.base,
      accountUrl: service.base,
      port: Number(new URL(h.origin).port),
    });
    await page.goto(again.url);
    await page.getByRole("button", { name: `Account, ${email}` }).waitFor();
    expect(await page.getByRole("heading", { name: "Welcome to Pelkan" }).count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem("pelkan-welcomed"))).toBe("1");

    // Signed out again, the next start still goes straight to the workspace.
    await page.getByRole("button", { name: `Account, ${email}` }).click();
    await page.getByRole("button", { name: "Log out" }).click();
    await page.getByText("You are not signed in").waitFor();
    await page.reload();
    await page.getByRole("button", { name: "Log in" }).first().waitFor();
    expect(await page.getByRole("heading", { name: "Welcome to Pelkan" }).count()).toBe(0);
    await context.close();
  });

  test("wrong codes, then too many attempts, then a new code", async () => {
    const h = await host();
    const { context, page } = await openApp(browser, h, { storage: welcomed });
    await page.getByRole("button", { name: "Log in" }).click();
    await dialog(page).getByRole("button", { name: "Create a free account" }).click();
    const email = "tries@example.test";
    const code = await requestCode(page, email);
    await dialog(page).getByLabel("Choose a password", { exact: true }).fill("a-good-long-password");

    // The service allows four wrong codes; the fifth ends the code.
    for (let attempt = 1; attempt <= 4; attempt++) {
      await typeCode(page, wrongCode(code));
      await dialog(page).getByRole("button", { name: "Create account" }).click();
      await dialog(page).getByText("That code is not right. Check the email and try again.").waitFor();
      await expect
        .poll(() => dialog(page).getByRole("textbox", { name: "Digit 6 of 6" }).getAttribute("aria-invalid"))
        .toBe("true");
      expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Digit 1 of 6");
    }
    await typeCode(page, wrongCode(code));
    await dialog(page).getByRole("button", { name: "Create account" }).click();
    const renew = dialog(page).getByRole("button", { name: "Send a new code" });
    await renew.waitFor();
    expect(await dialog(page).getByText("Too many wrong codes. Ask for a new one.").count()).toBe(1);
    expect(await codeBoxes(page)).toEqual(["", "", "", "", "", ""]);
    expect(await dialog(page).getByRole("textbox", { name: "Digit 1 of 6" }).isDisabled()).toBe(true);
    expect(
      await dialog(page)
        .getByRole("button", { name: /^Resend code/ })
        .count(),
    ).toBe(0);
    expect(await dialog(page).getByRole("button", { name: "Create account" }).count()).toBe(0);

    // The new code needs a fresh token: the service accepts each token once.
    await expect.poll(() => renew.isEnabled(), { timeout: 15_000 }).toBe(true);
    const sent = service.codesSent(email);
    await renew.click();
    await dialog(page).getByRole("button", { name: "Create account" }).waitFor();
    const fresh = await service.code(email, sent);
    await typeCode(page, fresh);
    await dialog(page).getByRole("button", { name: "Create account" }).click();
    await page.getByText(`Signed in as ${email}`).waitFor();
    await context.close();
  });
});

describe("password sign-in and sign-out", () => {
  test("signs in, signs out, and the workspace stays as it was", async () => {
    const h = await host();
    const { context, page } = await openApp(browser, h, { storage: welcomed });
    // Escape closes the dialog; opened again, it starts fresh.
    await page.getByRole("button", { name: "Log in" }).click();
    await dialog(page).getByRole("textbox", { name: "Email" }).fill("typed@example.test");
    await page.keyboard.press("Escape");
    await dialog(page).waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Log in" }).click();
    const form = dialog(page);
    await form.getByRole("heading", { name: "Log in" }).waitFor();
    expect(await form.getByRole("textbox", { name: "Email" }).inputValue()).toBe("");
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.type)).toBe("email");
    await form.getByRole("button", { name: "Log in" }).click();
    await form.getByText("Enter your email and password.").waitFor();

    await form.getByRole("textbox", { name: "Email" }).fill(alice.email);
    await form.getByLabel("Password", { exact: true }).fill("not-the-password");
    await form.getByRole("button", { name: "Log in" }).click();
    await form.getByText("That email and password do not match an account.").waitFor();

    await form.getByRole("button", { name: "Show password" }).click();
    expect(await form.getByLabel("Password", { exact: true }).getAttribute("type")).toBe("text");
    await form.getByLabel("Password", { exact: true }).fill(alice.password);
    await form.getByRole("button", { name: "Log in" }).click();
    await page.getByText(`Signed in as ${alice.email}`).waitFor();
    const account = page.getByRole("button", { name: `Account, ${alice.email}` });
    await account.waitFor();
    expect((await account.textContent())?.trim()).toBe("A");

    const before = await callHost(h, "Load", [false]);
    await account.click();
    await page.getByRole("heading", { name: "Account" }).waitFor();
    await page.getByText("Logging out keeps the work on this computer.").waitFor();
    await page.getByRole("button", { name: "Log out" }).click();
    await page.getByText("You are not signed in").waitFor();
    await page.getByRole("button", { name: "Log in" }).first().waitFor();
    expect(await callHost(h, "Account")).toBeNull();
    expect(await callHost(h, "Load", [false])).toEqual(before);
    await context.close();
  });
});

describe("the session check at start", () => {
  test("an unreachable service keeps the user; a service that forgot the session signs out", async () => {
    const first = await startAccountService(["--user", `${alice.email}:${alice.password}`]);
    services.push(first);
    const port = new URL(first.base).port;
    const h = await host(first);
    const { context, page } = await openApp(browser, h, { storage: welcomed });
    await page.getByRole("button", { name: "Log in" }).click();
    await dialog(page).getByRole("textbox", { name: "Email" }).fill(alice.email);
    await dialog(page).getByLabel("Password", { exact: true }).fill(alice.password);
    await dialog(page).getByRole("button", { name: "Log in" }).click();
    const account = page.getByRole("button", { name: `Account, ${alice.email}` });
    await account.waitFor();

    const restartWithCheck = async () => {
      const checked = page.waitForResponse((r) => r.url().endsWith("/native/CheckAccount"));
      await page.reload();
      await checked;
      // Let the page apply the answer.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 200)));
    };
    await first.stop();
    await restartWithCheck();
    expect(await account.count()).toBe(1);

    // A new service on the same address knows the user but not the session.
    const second = await startAccountService(["--port", port, "--user", `${alice.email}:${alice.password}`]);
    services.push(second);
    await restartWithCheck();
    await page.getByRole("button", { name: "Log in" }).waitFor();
    expect(await account.count()).toBe(0);
    expect(await callHost(h, "Account")).toBeNull();
    await context.close();
  });
});

describe("bot check", () => {
  test("a check without an answer fails after its time-out; foreign messages are ignored", async () => {
    const silent = await startAccountService(["--withhold-bot-check"]);
    services.push(silent);
    const h = await host(silent);
    const { context, page } = await openApp(browser, h, { storage: welcomed });
    await page.getByRole("button", { name: "Log in" }).click();
    await dialog(page).getByRole("button", { name: "Forgot password?" }).click();
    await dialog(page).getByRole("heading", { name: "Forgot your password?" }).waitFor();
    await dialog(page).getByRole("textbox", { name: "Email" }).fill(alice.email);
    const frame = page.locator('iframe[title="Security check"]');
    await frame.waitFor({ state: "attached" });
    expect(await frame.getAttribute("src")).toBe(`${silent.base}/bot-check`);
    const opened = Date.now();

    // The right type of message, once from the frame's window but another
    // origin, once from the page's own window: neither gives a token.
    await page.evaluate(() => {
      const source = document.querySelector<HTMLIFrameElement>('iframe[title="Security check"]')!.contentWindow;
      const data = { type: "pelkan-bot-check", token: "forged" };
      window.dispatchEvent(new MessageEvent("message", { data, origin: "http://127.0.0.1:9", source }));
      window.postMessage(data, "*");
    });
    const go = dialog(page).getByRole("button", { name: "Continue", exact: true });
    await page.waitForTimeout(500);
    expect(await go.isDisabled()).toBe(true);
    expect(await dialog(page).getByText("The security check did not finish.").count()).toBe(0);

    const failed = dialog(page).getByText("The security check did not finish.");
    await failed.waitFor({ timeout: 20_000 });
    expect(Date.now() - opened).toBeGreaterThanOrEqual(11_000);
    expect(await go.isDisabled()).toBe(true);

    // "Try again" starts over in a new frame, which fails the same way.
    await frame.evaluate((f) => f.setAttribute("data-old", ""));
    await dialog(page).getByRole("button", { name: "Try again" }).click();
    await failed.waitFor({ state: "detached" });
    await expect.poll(() => page.locator('iframe[title="Security check"]:not([data-old])').count()).toBe(1);
    expect(await page.locator('iframe[title="Security check"]').count()).toBe(1);
    await failed.waitFor({ timeout: 20_000 });
    expect(await go.isDisabled()).toBe(true);

    // "Continue in your browser" opens the page and returns to the sign-in view.
    await dialog(page).getByRole("button", { name: "Continue in your browser" }).click();
    await dialog(page).getByRole("heading", { name: "Finish in your browser" }).waitFor();
    await dialog(page).getByText("Choose a password there. Then come back and log in with it.").waitFor();
    expect(await dialog(page).getByRole("textbox", { name: "Email" }).inputValue()).toBe(alice.email);
    const openedUrls = readFileSync(join(h.dataDir, "opened-urls.txt"), "utf8");
    expect(openedUrls).toContain(`${silent.base}/login?from=desktop&tab=forgot`);
    await context.close();
  });
});
