// Environment files: what the export writes the import reads back, secrets
// aside; the import dialog is all or nothing.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import { createStore, readEnvironmentFile, type Store } from "../../core";
import { environment, variable, workspaceState } from "../../core/testing";
import { StoreProvider } from "../../store-react";
import { closeShellLayer, openShellLayer } from "../shell";
import { buildPostmanEnvironment } from "./environment";
import { ENVIRONMENT_IMPORT_LAYER, EnvironmentImportDialog } from "./EnvironmentImportDialog";
import { environmentFile } from "./save";

afterEach(() => {
  act(() => closeShellLayer(ENVIRONMENT_IMPORT_LAYER));
  cleanup();
});

describe("environment files", () => {
  const variables = [
    variable("base", "http://127.0.0.1:9"),
    variable("off", "x", { enabled: false }),
    variable("tok", "t-secret", { secret: true, hasValue: true }),
    variable("echo", "Bearer t-secret"),
    variable("none", null, { secret: true }),
  ];

  test("the export writes each value with its type, every secret empty", () => {
    expect(buildPostmanEnvironment(environment("env", variables, { name: "Local" }))).toEqual({
      name: "Local",
      values: [
        { key: "base", value: "http://127.0.0.1:9", type: "default", enabled: true },
        { key: "off", value: "x", type: "default", enabled: false },
        { key: "tok", value: "", type: "secret", enabled: true },
        { key: "echo", value: "Bearer {{tok}}", type: "default", enabled: true },
        { key: "none", value: "", type: "secret", enabled: true },
      ],
    });
  });

  test("the import reads the exported file back to the same variables, secrets aside", () => {
    const file = environmentFile(
      workspaceState({ environments: [environment("env", variables, { name: "Local" })] }),
      "env",
    )!;
    expect(file.name).toBe("Local.postman_environment.json");
    const back = readEnvironmentFile(file.text);
    expect(back.name).toBe("Local");
    expect(back.variables.map((v) => [v.key, v.secret ? "(secret)" : v.value, v.enabled, v.secret])).toEqual(
      variables.map((v) => [
        v.key,
        v.secret ? "(secret)" : v.key === "echo" ? "Bearer {{tok}}" : v.value,
        v.enabled,
        v.secret,
      ]),
    );
  });
});

describe("the import dialog", () => {
  function setup(): Store {
    const store = createStore({ save: () => Promise.resolve(), freeze: false });
    store.dispatch({ type: "guest-enter", samplesSeeded: true });
    render(
      <StoreProvider store={store}>
        <EnvironmentImportDialog />
      </StoreProvider>,
    );
    act(() => openShellLayer(ENVIRONMENT_IMPORT_LAYER));
    return store;
  }
  const area = () => screen.getByLabelText("Or paste the file");
  const importButton = () => screen.getByRole("button", { name: "Import" });
  const paste = (text: string) => fireEvent.change(area(), { target: { value: text } });
  const file = (text: string, size?: number) => {
    const f = new File([text], "env.json", { type: "application/json" });
    if (size !== undefined) Object.defineProperty(f, "size", { value: size });
    return f;
  };

  test("titles, and Import waits for a text", () => {
    setup();
    expect(screen.getByRole("dialog", { name: "Import environment" })).toHaveTextContent(
      "Postman environment JSON. Secret values stay secret.",
    );
    expect(area()).toHaveAttribute("rows", "8");
    expect(importButton()).toBeDisabled();
    paste("   ");
    expect(importButton()).toBeDisabled();
  });

  test("a pasted file becomes the active environment and the dialog closes", async () => {
    const store = setup();
    paste(
      JSON.stringify({
        name: " Staging ",
        values: [
          { key: "n", value: 5, enabled: "false" },
          { key: "tok", value: "s", type: "secret" },
        ],
      }),
    );
    fireEvent.click(importButton());
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const s = store.getState();
    const added = s.environments.at(-1)!;
    expect(s.environmentId).toBe(added.id);
    expect(added.name).toBe("Staging");
    expect(added.variables.map((v) => [v.key, v.value, v.enabled, v.secret])).toEqual([
      ["n", "5", true, false],
      ["tok", "s", true, true],
    ]);
  });

  test.each([
    [
      "101 values",
      { name: "x", values: Array.from({ length: 101 }, (_, i) => ({ key: `k${i}` })) },
      "An environment can have at most 100 variables.",
    ],
    [
      "a reserved key after a good one",
      { name: "x", values: [{ key: "ok" }, { key: "__PEL_x" }] },
      "This file is not a Postman environment.",
    ],
    ["a collection", { info: {}, item: [], name: "x", values: [] }, "This file is not a Postman environment."],
  ])("%s is refused whole and the workspace is unchanged", async (_name, doc, message) => {
    const store = setup();
    const before = store.getState();
    paste(JSON.stringify(doc));
    fireEvent.click(importButton());
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(store.getState()).toBe(before);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  test("a chosen file replaces the text; one over 10 MB is not read", async () => {
    setup();
    paste("old");
    const input = screen.getByTestId("environment-file-input");
    fireEvent.change(input, { target: { files: [file("{}", 10_485_761)] } });
    expect(await screen.findByRole("alert")).toHaveTextContent("Import is larger than 10 MB.");
    expect(area()).toHaveValue("old");
    fireEvent.change(input, { target: { files: [file('{"name":"F","values":[]}')] } });
    await waitFor(() => expect(area()).toHaveValue('{"name":"F","values":[]}'));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test("closing clears the text and the error", async () => {
    setup();
    paste("{");
    fireEvent.click(importButton());
    await screen.findByRole("alert");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    act(() => openShellLayer(ENVIRONMENT_IMPORT_LAYER));
    expect(area()).toHaveValue("");
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
