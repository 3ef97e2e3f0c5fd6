import type { RequestAuth } from "../../core";
import { SecretField, variableHint } from "../variables";
import { SimpleSelect, TextInput } from "../../ui";

const types: [RequestAuth["type"], string][] = [
  ["none", "No auth"],
  ["bearer", "Bearer"],
  ["basic", "Basic"],
  ["apikey", "API key"],
];

const fresh = { hasValue: false, secretEdit: "set" as const, secretOriginal: null };

export function freshAuth(type: RequestAuth["type"]): RequestAuth {
  switch (type) {
    case "bearer":
      return { type, token: "", ...fresh };
    case "basic":
      return { type, username: "", password: "", ...fresh };
    case "apikey":
      return { type, key: "", value: "", in: "header", ...fresh };
    default:
      return { type: "none" };
  }
}

const fieldLabel = "mb-1 block text-xs font-medium text-slate-600 dark:text-slate-400";

/** `owner` names the draft (the tab's id). */
export function AuthTab({
  owner,
  auth,
  onChange,
}: {
  owner: string;
  auth: RequestAuth;
  onChange: (a: RequestAuth) => void;
}) {
  return (
    <div className="flex max-w-xl flex-col gap-4">
      <SimpleSelect
        label="Auth type"
        value={auth.type}
        options={types}
        onChange={(t) => onChange(freshAuth(t as RequestAuth["type"]))}
        className="w-40"
      />
      {auth.type === "bearer" && (
        <div>
          <span className={fieldLabel}>Token</span>
          <SecretField
            label="Token"
            owner={`${owner}:token`}
            placeholder="{{token}}"
            value={auth.token}
            hasValue={auth.hasValue}
            secretEdit={auth.secretEdit}
            secretOriginal={auth.secretOriginal}
            onChange={(c) => onChange({ ...auth, token: c.value, secretEdit: c.secretEdit })}
          />
        </div>
      )}
      {auth.type === "basic" && (
        <>
          <div>
            <label className={fieldLabel} htmlFor="auth-username">
              Username
            </label>
            <TextInput
              id="auth-username"
              placeholder="Username"
              value={auth.username}
              onChange={(e) => onChange({ ...auth, username: e.target.value })}
            />
          </div>
          <div>
            <span className={fieldLabel}>Password</span>
            <SecretField
              label="Password"
              owner={`${owner}:password`}
              placeholder="{{password}}"
              value={auth.password}
              hasValue={auth.hasValue}
              secretEdit={auth.secretEdit}
              secretOriginal={auth.secretOriginal}
              onChange={(c) => onChange({ ...auth, password: c.value, secretEdit: c.secretEdit })}
            />
          </div>
        </>
      )}
      {auth.type === "apikey" && (
        <>
          <div>
            <label className={fieldLabel} htmlFor="auth-key">
              Key
            </label>
            <TextInput
              id="auth-key"
              mono
              placeholder="Key"
              value={auth.key}
              onChange={(e) => onChange({ ...auth, key: e.target.value })}
            />
          </div>
          <div>
            <span className={fieldLabel}>Value</span>
            <SecretField
              label="Value"
              owner={`${owner}:apikey`}
              placeholder="{{apiKey}}"
              value={auth.value}
              hasValue={auth.hasValue}
              secretEdit={auth.secretEdit}
              secretOriginal={auth.secretOriginal}
              onChange={(c) => onChange({ ...auth, value: c.value, secretEdit: c.secretEdit })}
            />
          </div>
          <div>
            <span className={fieldLabel}>Send API key in</span>
            <SimpleSelect
              label="Send API key in"
              value={auth.in}
              options={[
                ["header", "Header"],
                ["query", "Query param"],
              ]}
              onChange={(v) => onChange({ ...auth, in: v === "query" ? "query" : "header" })}
              className="w-40"
            />
          </div>
        </>
      )}
      {auth.type !== "none" && <p className="text-xs text-slate-500 dark:text-slate-400">{variableHint}</p>}
    </div>
  );
}
