// A value typed into an environment variable at a person's pace and then
// marked secret: once the sealing save is done, no run of four or more of
// its characters is left in any file of the data directory (the database,
// its write-ahead log and the rest).
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { HostPool, eventually, launchBrowser, openApp, pageCall, waitForGuest } from "./harness";

let browser: Browser;
const pool = new HostPool();

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await pool.stopAll();
});

interface Variable {
  key: string;
  value: string | null;
  secret?: boolean;
}

async function variable(page: Page, key: string): Promise<Variable | undefined> {
  const w = await pageCall<{ environments: { variables: Variable[] }[] }>(page, "Load", [false]);
  return w.environments.flatMap((e) => e.variables).find((v) => v.key === key);
}

// Every file under dir, with the first run of at least `run` characters of
// value found in it.
function leaks(dir: string, value: string, run: number): string[] {
  const found: string[] = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (!statSync(path).isFile()) continue;
    const bytes = readFileSync(path);
    for (let i = 0; i + run <= value.length; i++) {
      const piece = value.slice(i, i + run);
      if (bytes.includes(piece)) {
        found.push(`${name}: "${piece}"`);
        break;
      }
    }
  }
  return found;
}

describe("secrets at rest", () => {
  test("a value typed in the clear and then marked secret leaves no copy in the data directory", async () => {
    const h = await pool.start();
    const { page } = await openApp(browser, h, { storage: { "pelkan-welcomed": "1" } });
    await waitForGuest(page);
    await page.getByRole("button", { name: "Environments" }).click();
    const table = page.getByRole("table", { name: "Variables" });
    await table.getByLabel("Key").last().waitFor();
    const rows = await table.getByRole("row").count();
    await table.getByLabel("Key").last().fill("apiToken");
    const row = table.getByRole("row").nth(rows - 1);

    // The natural order: the value first, at a person's pace, each state
    // saved as it is typed; then the Secret box.
    const value = "Zq7Xw9KpVb4Tn2Rm";
    await row.getByLabel("Value").click();
    await page.keyboard.type(value, { delay: 120 });
    await eventually(async () => (await variable(page, "apiToken"))?.value === value);
    expect(leaks(h.dataDir, value, 4).length).toBeGreaterThan(0); // the search finds what it looks for

    await row.getByRole("checkbox", { name: "Secret apiToken" }).click();
    await eventually(async () => {
      const v = await variable(page, "apiToken");
      return v?.secret === true && v.value === value;
    });
    expect(leaks(h.dataDir, value, 4)).toEqual([]);
    await page.context().close();
  });
});
