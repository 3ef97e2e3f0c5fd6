// Journeys of the export: a collection saved from its menu as a Postman file
// and as an OpenAPI document through the test host's recording save dialog,
// each accepted by the format's own tools; an environment brought in from a
// file and from a paste, exported again without its secret, and a refused
// file that changes nothing.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { openApiErrors, postmanSchemaErrors, sdkItems } from "../src/features/export/judges";
import { HostPool, eventually, launchBrowser, makeTempDir, openApp, pageCall, type TestHost } from "./harness";

let browser: Browser;
const pool = new HostPool();

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await pool.stopAll();
});

async function ready(): Promise<{ h: TestHost; page: Page; errors: string[] }> {
  const h = await pool.start();
  const { page, errors } = await openApp(browser, h, { storage: { "pelkan-welcomed": "1" } });
  await page.getByRole("tree", { name: "Collections" }).getByRole("treeitem").first().waitFor();
  return { h, page, errors };
}

/** The file the save dialog wrote, once it is there. */
async function saved(h: TestHost, name: string): Promise<unknown> {
  const path = join(h.dataDir, "downloads", name);
  const text = await eventually(() => existsSync(path) && readFileSync(path, "utf8"));
  return JSON.parse(text);
}

interface Stored {
  environments: { name: string; variables: { key: string; value: string | null; secret: boolean }[] }[];
  meta: { environmentId: string };
}

const ENV_FILE = {
  name: "Staging",
  values: [
    { key: "baseUrl", value: "http://127.0.0.1:9", enabled: true },
    { key: "apiToken", value: "tok-staging-77", type: "secret", enabled: true },
    { key: "n", value: 5 },
  ],
};

async function openEnvironmentImport(page: Page) {
  await page.getByRole("button", { name: "Environments" }).first().click();
  await page.getByRole("button", { name: "Import", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Import environment" });
  await dialog.waitFor();
  return dialog;
}

describe("export", () => {
  test("Export Postman and Export OpenAPI from the collection menu save files the format's tools accept", async () => {
    const { h, page, errors } = await ready();
    const tree = page.getByRole("tree", { name: "Collections" });
    const requestNames = (
      await tree.getByRole("treeitem").evaluateAll((items) => items.map((i) => i.getAttribute("aria-label")))
    ).slice(1);

    await page.getByRole("button", { name: "Actions for Getting started" }).click();
    await page.getByRole("menuitem", { name: "Export Postman" }).click();
    const postman = await saved(h, "Getting-started.postman_collection.json");
    expect(postmanSchemaErrors(postman)).toBeNull();
    expect(sdkItems(postman).map((i) => i.name)).toEqual(requestNames);

    await page.getByRole("button", { name: "Actions for Getting started" }).click();
    await page.getByRole("menuitem", { name: "Export OpenAPI" }).click();
    const openapi = (await saved(h, "Getting-started.openapi.json")) as {
      info: { title: string };
      paths: Record<string, unknown>;
    };
    expect(await openApiErrors(openapi)).toBeNull();
    expect(openapi.info.title).toBe("Getting started");
    expect(Object.keys(openapi.paths)).toContain("/users");
    expect(readFileSync(join(h.dataDir, "saved-files.txt"), "utf8")).toContain("Getting-started.openapi.json");
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("an environment file chosen in the dialog becomes the active environment and exports again with its secret empty", async () => {
    const { h, page, errors } = await ready();
    const work = makeTempDir("pelkan-env-");
    pool.removeLater(work);
    const file = join(work, "staging.postman_environment.json");
    writeFileSync(file, JSON.stringify(ENV_FILE));
    const dialog = await openEnvironmentImport(page);
    await dialog.getByText("Postman environment JSON. Secret values stay secret.").waitFor();
    await dialog.getByTestId("environment-file-input").setInputFiles(file);
    await eventually(async () =>
      (await dialog.getByLabel("Or paste the file").inputValue()).includes("tok-staging-77"),
    );
    await dialog.getByRole("button", { name: "Import", exact: true }).click();
    await dialog.waitFor({ state: "detached" });
    const env = await eventually(async () => {
      const w = await pageCall<Stored>(page, "Load", [false]);
      return w.environments.find((e) => e.name === "Staging" && e.variables.length === 3);
    });
    expect(env.variables.map((v) => [v.key, v.value, v.secret])).toEqual([
      ["baseUrl", "http://127.0.0.1:9", false],
      ["apiToken", "tok-staging-77", true],
      ["n", "5", false],
    ]);
    await page
      .getByRole("list", { name: "Environments" })
      .getByRole("button", { name: "Staging", exact: true })
      .waitFor();
    expect(
      await page
        .getByRole("list", { name: "Environments" })
        .getByRole("button", { name: "Staging", exact: true })
        .getAttribute("aria-current"),
    ).toBe("true");

    await page.getByRole("button", { name: "Actions for Staging" }).click();
    await page.getByRole("menuitem", { name: "Export environment" }).click();
    const out = await saved(h, "Staging.postman_environment.json");
    expect(out).toEqual({
      name: "Staging",
      values: [
        { key: "baseUrl", value: "http://127.0.0.1:9", type: "default", enabled: true },
        { key: "apiToken", value: "", type: "secret", enabled: true },
        { key: "n", value: "5", type: "default", enabled: true },
      ],
    });
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("a pasted file is imported; a refused one shows why and leaves the workspace unchanged", async () => {
    const { page, errors } = await ready();
    const dialog = await openEnvironmentImport(page);
    const refused = { name: "Big", values: [...ENV_FILE.values, { key: "__PEL_x", value: "1" }] };
    const before = await pageCall<Stored>(page, "Load", [false]);
    await dialog.getByLabel("Or paste the file").fill(JSON.stringify(refused));
    await dialog.getByRole("button", { name: "Import", exact: true }).click();
    await dialog.getByRole("alert").getByText("This file is not a Postman environment.").waitFor();
    const after = await pageCall<Stored>(page, "Load", [false]);
    expect(after.environments.map((e) => e.name)).toEqual(before.environments.map((e) => e.name));
    expect(after.meta.environmentId).toBe(before.meta.environmentId);

    await dialog.getByLabel("Or paste the file").fill(JSON.stringify({ ...ENV_FILE, name: "Pasted" }));
    await dialog.getByRole("button", { name: "Import", exact: true }).click();
    await dialog.waitFor({ state: "detached" });
    await eventually(async () =>
      (await pageCall<Stored>(page, "Load", [false])).environments.some((e) => e.name === "Pasted"),
    );
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
