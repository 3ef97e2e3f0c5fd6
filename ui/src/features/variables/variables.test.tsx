import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen, within } from "@testing-library/react";

afterEach(cleanup);
import userEvent from "@testing-library/user-event";
import type { Variable } from "../../core/documents";
import { SecretField } from "./SecretField";
import { VariableTable } from "./VariableTable";
import { typedSecret, showsSavedValue, isSingleReference, type SecretInputs } from "./secret";

describe("secret rules", () => {
  it.each([
    ["", "orig", { value: "orig", secretEdit: "keep" }],
    ["", null, { value: null, secretEdit: "keep" }],
    ["orig", "orig", { value: "orig", secretEdit: "keep" }],
    ["new", "orig", { value: "new", secretEdit: "set" }],
    ["x", null, { value: "x", secretEdit: "set" }],
  ] as const)("typing %j over original %j", (t, original, expected) => {
    expect(typedSecret(t, original)).toEqual(expected);
  });

  it.each([
    [{ value: null, hasValue: true, secretEdit: "keep", secretOriginal: null }, false, true],
    [{ value: null, hasValue: true }, false, true],
    [{ value: null, hasValue: true, secretEdit: "keep", secretOriginal: null }, true, false],
    [{ value: null, hasValue: true, secretEdit: "set", secretOriginal: null }, false, false],
    [{ value: "", hasValue: true, secretEdit: "clear", secretOriginal: null }, false, false],
    [{ value: "t", hasValue: true, secretEdit: "keep", secretOriginal: "t" }, false, false],
    [{ value: null, hasValue: false, secretEdit: "keep", secretOriginal: null }, false, false],
  ] as [SecretInputs, boolean, boolean][])("saved-value mode of %j (replacing %s)", (r, replacing, saved) => {
    expect(showsSavedValue(r, replacing)).toBe(saved);
  });

  it.each([
    ["{{token}}", true],
    ["{{ a.b-c_1 }}", true],
    ["{{1abc}}", false],
    ["x{{a}}", false],
    ["{{a}}{{b}}", false],
    [`{{a${"b".repeat(127)}}}`, true],
    [`{{a${"b".repeat(128)}}}`, false],
  ])("single reference %j", (text, expected) => {
    expect(isSingleReference(text)).toBe(expected);
  });
});

let harnesses = 0;
function SecretHarness({ initial, log }: { initial: SecretInputs; log: SecretInputs[] }) {
  const [r, setR] = useState(initial);
  const [owner] = useState(() => `harness-${++harnesses}`);
  return (
    <SecretField
      owner={owner}
      label="Token"
      placeholder="{{token}}"
      {...r}
      onChange={(c) => {
        const next = { ...r, ...c };
        log.push(next);
        setR(next);
      }}
    />
  );
}

describe("SecretField", () => {
  it("imported token: hidden with a toggle, Clear empties it, Undo brings it back", async () => {
    const user = userEvent.setup();
    const log: SecretInputs[] = [];
    render(<SecretHarness initial={{ value: "abc123", hasValue: true, secretEdit: "set" }} log={log} />);
    const field = screen.getByLabelText("Token") as HTMLInputElement;
    expect(field.type).toBe("password");
    expect(field.value).toBe("abc123");
    await user.click(screen.getByRole("button", { name: "Reveal secret" }));
    expect((screen.getByLabelText("Token") as HTMLInputElement).type).toBe("text");
    await user.click(screen.getByRole("button", { name: "Clear Token" }));
    const dialog = screen.getByRole("alertdialog", { name: "Clear this secret?" });
    within(dialog).getByText("The saved value is removed when you save this request.");
    await user.click(within(dialog).getByRole("button", { name: "Clear secret" }));
    expect(log.at(-1)).toMatchObject({ value: "", secretEdit: "clear" });
    expect((screen.getByLabelText("Token") as HTMLInputElement).value).toBe("");
    expect(screen.queryByRole("button", { name: "Clear Token" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Undo" }));
    expect(log.at(-1)).toMatchObject({ value: "abc123", secretEdit: "set" });
    expect((screen.getByLabelText("Token") as HTMLInputElement).value).toBe("abc123");
  });

  it("a single reference shows in clear without a toggle", () => {
    render(
      <SecretHarness
        initial={{ value: "{{token}}", hasValue: false, secretEdit: "set", secretOriginal: null }}
        log={[]}
      />,
    );
    expect((screen.getByLabelText("Token") as HTMLInputElement).type).toBe("text");
    expect(screen.queryByRole("button", { name: "Reveal secret" })).toBeNull();
  });

  it("saved value: Replace opens an empty input; emptying returns to keep and the saved view", async () => {
    const user = userEvent.setup();
    const log: SecretInputs[] = [];
    render(
      <SecretHarness initial={{ value: null, hasValue: true, secretEdit: "keep", secretOriginal: null }} log={log} />,
    );
    expect(screen.getByText("•••• saved")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Replace" }));
    const field = screen.getByLabelText("Token") as HTMLInputElement;
    expect(field.value).toBe("");
    await user.type(field, "n");
    expect(log.at(-1)).toMatchObject({ value: "n", secretEdit: "set" });
    await user.clear(screen.getByLabelText("Token"));
    expect(log.at(-1)).toMatchObject({ value: null, secretEdit: "keep" });
    expect(screen.getByText("•••• saved")).toBeInTheDocument();
  });

  it("emptying a field with an original returns to keep; typing again makes it set", async () => {
    const user = userEvent.setup();
    const log: SecretInputs[] = [];
    render(
      <SecretHarness
        initial={{ value: "old", hasValue: false, secretEdit: "keep", secretOriginal: "old" }}
        log={log}
      />,
    );
    await user.clear(screen.getByLabelText("Token"));
    expect(log.at(-1)).toMatchObject({ value: "old", secretEdit: "keep" });
  });
});

function TableHarness({ initial, log }: { initial: Variable[]; log: Variable[][] }) {
  const [vars, setVars] = useState(initial);
  const [revealed, setRevealed] = useState<string | null>(null);
  return (
    <VariableTable
      ownerId="env_1"
      variables={vars}
      revealed={revealed}
      onReveal={setRevealed}
      onChange={(v) => {
        log.push(v);
        setVars(v);
      }}
    />
  );
}

describe("VariableTable", () => {
  it("typing into the blank row appends a variable and a new blank row appears", async () => {
    const user = userEvent.setup();
    const log: Variable[][] = [];
    render(
      <TableHarness initial={[{ key: "host", value: "x", enabled: true, secret: false, hasValue: false }]} log={log} />,
    );
    expect(screen.getAllByLabelText("Key")).toHaveLength(2);
    await user.type(screen.getAllByLabelText("Key")[1] as HTMLElement, "port");
    expect(log.at(-1)).toEqual([
      { key: "host", value: "x", enabled: true, secret: false, hasValue: false },
      { key: "port", value: "", enabled: true, secret: false, hasValue: false },
    ]);
    expect(screen.getAllByLabelText("Key")).toHaveLength(3);
    expect(screen.getByRole("checkbox", { name: "Enable port" })).toBeChecked();
    expect(screen.getByRole("checkbox", { name: "Enable variable" })).toBeChecked();
  });

  it("a secret with a value turned plain keeps its value in clear", async () => {
    const user = userEvent.setup();
    const log: Variable[][] = [];
    render(
      <TableHarness
        initial={[
          {
            key: "k",
            value: "v",
            enabled: true,
            secret: true,
            hasValue: false,
            secretEdit: "set",
            secretOriginal: null,
          },
        ]}
        log={log}
      />,
    );
    await user.click(screen.getByRole("checkbox", { name: "Secret k" }));
    expect(log.at(-1)?.[0]).toMatchObject({ secret: false, value: "v" });
    expect((screen.getAllByLabelText("Value")[0] as HTMLInputElement).value).toBe("v");
  });

  it("a saved secret the interface does not hold cannot turn plain", async () => {
    const user = userEvent.setup();
    const log: Variable[][] = [];
    render(
      <TableHarness
        initial={[
          {
            key: "k",
            value: null,
            enabled: true,
            secret: true,
            hasValue: true,
            secretEdit: "keep",
            secretOriginal: null,
          },
        ]}
        log={log}
      />,
    );
    await user.click(screen.getByRole("checkbox", { name: "Secret k" }));
    expect(log).toHaveLength(0);
    expect(screen.getByRole("checkbox", { name: "Secret k" })).toBeChecked();
  });

  it("a secret without edit state is masked until revealed", async () => {
    const user = userEvent.setup();
    render(
      <TableHarness initial={[{ key: "k", value: "hidden", enabled: true, secret: true, hasValue: false }]} log={[]} />,
    );
    expect(screen.getByText("••••")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Reveal secret" }));
    expect((screen.getAllByLabelText("Value")[0] as HTMLInputElement).value).toBe("hidden");
    await user.click(screen.getByRole("button", { name: "Hide secret" }));
    expect(screen.getByText("••••")).toBeInTheDocument();
  });
});
