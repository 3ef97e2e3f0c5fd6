import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { createStore, type Store } from "../../core";
import { StoreProvider } from "../../store-react";
import { countsLine, fileSizeText, secretsLine } from "./describe";
import { ImportDialog } from "./ImportDialog";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const V21 = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";

function postman(name: string, items: unknown[], extra: Record<string, unknown> = {}): string {
  return JSON.stringify({ info: { name, schema: V21 }, item: items, ...extra });
}

const shop = postman(
  "Shop",
  [
    { name: "Orders", item: [{ name: "List", request: { method: "GET", url: "http://h/orders" } }] },
    {
      name: "Login",
      request: {
        method: "POST",
        url: "http://h/login",
        auth: { type: "bearer", bearer: [{ key: "token", value: "tok" }] },
      },
      event: [{ listen: "test", script: { exec: ["x()"] } }],
    },
  ],
  { variable: [{ key: "base", value: "http://h" }] },
);

function setup(workspace = true): Store {
  const store = createStore({ save: () => Promise.resolve(), freeze: false });
  if (workspace) store.dispatch({ type: "guest-enter", samplesSeeded: true });
  store.setImport(true);
  render(
    <StoreProvider store={store}>
      <ImportDialog />
    </StoreProvider>,
  );
  return store;
}

const paste = () => screen.getByLabelText("Paste");
const importButton = () => screen.getByRole("button", { name: /^Import/ });

function type(text: string) {
  fireEvent.change(paste(), { target: { value: text } });
}

function file(name: string, text: string, size?: number): File {
  const f = new File([text], name, { type: "application/json" });
  if (size !== undefined) Object.defineProperty(f, "size", { value: size });
  return f;
}

describe("texts of the dialog", () => {
  test.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1_048_575, "1024.0 KB"],
    [1_048_576, "1.0 MB"],
    [10_485_761, "10.0 MB"],
  ])("a file of %i bytes reads %s", (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });

  test.each<[Parameters<typeof countsLine>[0], string]>([
    [
      { requests: 2, folders: 1, variables: 1, secrets: [], collections: ["Shop"] },
      "2 requests, 1 folder, 1 variable in Shop",
    ],
    [{ requests: 1, folders: 0, variables: 3, secrets: [], collections: ["A"] }, "1 request, 3 variables in A"],
    [{ requests: 0, folders: 0, variables: 0, secrets: [], collections: ["Empty"] }, "in Empty"],
    [{ requests: 0, folders: 0, variables: 0, secrets: [], collections: [] }, ""],
  ])("counts line %#", (counts, line) => {
    expect(countsLine(counts)).toBe(line);
  });

  test("secrets line", () => {
    expect(secretsLine([])).toBe("");
    expect(secretsLine(["Login", "token"])).toBe("Secrets are encrypted and not shown here: Login, token.");
  });
});

describe("the import dialog", () => {
  test("opens with its texts and nothing to import", () => {
    setup();
    const dialog = screen.getByRole("dialog", { name: "Import" });
    expect(dialog).toHaveTextContent(
      "Drop a file or paste a Postman v2.1 collection or one cURL command. Nothing is saved until you import.",
    );
    expect(dialog).toHaveTextContent("Drop a .json or .txt file");
    expect(screen.getByRole("button", { name: "Choose file" })).toBeInTheDocument();
    expect(screen.getByTestId("import-file-input")).toHaveAttribute(
      "accept",
      ".json,.yaml,.yml,.txt,application/json,text/yaml,text/plain",
    );
    expect(paste()).toHaveAttribute("placeholder", "Paste JSON or a cURL command");
    expect(paste()).toHaveAttribute("rows", "6");
    expect(importButton()).toBeDisabled();
  });

  test("a pasted text is previewed 300 ms after the last edit, and an edit before that replaces it", async () => {
    vi.useFakeTimers();
    setup();
    type(postman("First", []));
    act(() => void vi.advanceTimersByTime(200));
    type(shop);
    act(() => void vi.advanceTimersByTime(299));
    expect(screen.queryByText("Checking this import…")).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.getByText("Checking this import…")).toBeInTheDocument();
    expect(importButton()).toBeDisabled();
    await act(() => vi.runAllTimersAsync());
    const panel = screen.getByRole("region", { name: "Import preview" });
    expect(panel).toHaveTextContent("Postman collection");
    expect(panel).toHaveTextContent("2 requests, 1 folder, 1 variable in Shop");
    expect(panel).toHaveTextContent("Secrets are encrypted and not shown here: Login.");
    expect(panel).toHaveTextContent("Login test script: scripts are not imported");
    expect(screen.queryByText(/in First/)).toBeNull();
    expect(importButton()).toBeEnabled();
  });

  test("Import adds the collection, reports the failures and Done closes", async () => {
    const store = setup();
    type(shop);
    await screen.findByRole("region", { name: "Import preview" });
    fireEvent.click(importButton());
    expect(await screen.findByText("Imported 5 of 6.")).toBeInTheDocument();
    const failures = screen.getByRole("list", { name: "Import failures" });
    expect(within(failures).getByText("Login test script")).toHaveClass("font-semibold");
    expect(within(failures).getByText("scripts are not imported")).toBeInTheDocument();
    const s = store.getState();
    expect(s.collections.map((c) => c.name)).toEqual(["Shop"]);
    expect(s.folders.map((f) => f.name)).toEqual(["Orders"]);
    expect(s.requests.map((r) => r.name)).toEqual(["List", "Login"]);
    expect(s.mode).toBe("collections");
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(store.getState().importOpen).toBe(false);
  });

  test("an import with nothing skipped says so", async () => {
    setup();
    type("curl http://localhost:3000/x");
    expect(await screen.findByRole("region", { name: "Import preview" })).toHaveTextContent(
      "cURL1 request in Imported cURL",
    );
    fireEvent.click(importButton());
    expect(await screen.findByText("Imported 2 of 2.")).toBeInTheDocument();
    expect(screen.getByText("Every item was imported.")).toBeInTheDocument();
  });

  test.each([
    ["not a collection", "hello", "This is not a Postman collection or a cURL command."],
    [
      "a v1 collection",
      JSON.stringify({
        info: { schema: "https://schema.getpostman.com/json/collection/v1.0.0/collection.json" },
        item: [],
      }),
      "Postman Collection v1 is not supported. Use v2.1.",
    ],
  ])("%s shows the message and nothing to import", async (_name, text, message) => {
    setup();
    type(text);
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(screen.queryByRole("region", { name: "Import preview" })).toBeNull();
    expect(importButton()).toBeDisabled();
  });

  test("without a workspace the preview asks for one", async () => {
    setup(false);
    type(shop);
    expect(await screen.findByRole("alert")).toHaveTextContent("Choose a workspace before importing.");
  });

  test("a chosen file is shown with its size and previewed at once; Remove previews the pasted text", async () => {
    setup();
    type("curl http://pasted.test/");
    fireEvent.change(screen.getByTestId("import-file-input"), { target: { files: [file("shop.json", shop)] } });
    expect(await screen.findByText("2 requests, 1 folder, 1 variable in Shop")).toBeInTheDocument();
    expect(screen.getByText("shop.json")).toBeInTheDocument();
    expect(screen.getByText(fileSizeText(new Blob([shop]).size))).toBeInTheDocument();
    expect(paste()).toBeDisabled();
    expect(paste()).toHaveValue("");
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    expect(await screen.findByText("1 request in Imported cURL")).toBeInTheDocument();
    expect(paste()).toHaveValue("curl http://pasted.test/");
  });

  test("a file over 10 MB is not read", async () => {
    setup();
    const big = file("huge.json", "{}", 10_485_761);
    const read = vi.spyOn(big, "text");
    fireEvent.change(screen.getByTestId("import-file-input"), { target: { files: [big] } });
    expect(await screen.findByRole("alert")).toHaveTextContent("Import is larger than 10 MB.");
    expect(screen.getByText("huge.json")).toBeInTheDocument();
    expect(screen.getByText("10.0 MB")).toBeInTheDocument();
    expect(read).not.toHaveBeenCalled();
  });

  test("a file that cannot be read is dropped with a message", async () => {
    setup();
    const broken = file("broken.json", "{}");
    vi.spyOn(broken, "text").mockRejectedValue(new Error("gone"));
    fireEvent.change(screen.getByTestId("import-file-input"), { target: { files: [broken] } });
    expect(await screen.findByRole("alert")).toHaveTextContent("This file could not be read.");
    expect(screen.queryByText("broken.json")).toBeNull();
  });

  test("dragging over the zone highlights it and a drop takes the first file", async () => {
    setup();
    const zone = screen.getByTestId("import-drop-zone");
    fireEvent.dragEnter(zone, { dataTransfer: { files: [] } });
    expect(zone).toHaveTextContent("Drop to import");
    fireEvent.dragLeave(zone, { relatedTarget: document.body });
    expect(zone).toHaveTextContent("Drop a .json or .txt file");
    fireEvent.dragEnter(zone, { dataTransfer: { files: [] } });
    fireEvent.drop(zone, { dataTransfer: { files: [file("first.json", shop), file("second.json", "x")] } });
    expect(await screen.findByText("first.json")).toBeInTheDocument();
    expect(zone).not.toHaveAttribute("data-dragging");
  });

  test("a long paste stays out of the field, is previewed whole, and Clear empties it", async () => {
    setup();
    const long = postman("Long", [
      { name: "r", request: { method: "POST", url: "http://h/", body: { mode: "raw", raw: "x".repeat(70_000) } } },
    ]);
    fireEvent.paste(paste(), { clipboardData: { getData: () => long } });
    expect(paste()).toHaveValue(`${long.slice(0, 2000)}…`);
    expect(paste()).toHaveAttribute("readonly");
    expect(screen.getByText("This text is long: only its beginning is shown.")).toBeInTheDocument();
    expect(await screen.findByText("1 request in Long")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(paste()).toHaveValue("");
    expect(paste()).not.toHaveAttribute("readonly");
    expect(screen.queryByRole("region", { name: "Import preview" })).toBeNull();
  });

  test("a short paste goes into the field as usual", () => {
    setup();
    const event = fireEvent.paste(paste(), { clipboardData: { getData: () => "curl http://h/" } });
    expect(event).toBe(true);
  });

  test("closing while a preview waits leaves nothing on reopening", async () => {
    vi.useFakeTimers();
    const store = setup();
    type(shop);
    act(() => void vi.advanceTimersByTime(300));
    expect(screen.getByText("Checking this import…")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(store.getState().importOpen).toBe(false);
    await act(() => vi.runAllTimersAsync());
    act(() => store.setImport(true));
    expect(paste()).toHaveValue("");
    expect(screen.queryByRole("region", { name: "Import preview" })).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByText("Checking this import…")).toBeNull();
  });
});
