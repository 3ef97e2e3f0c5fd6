import { lazy, Suspense } from "react";
import { bodyRows, isFormMode, withRows, type BodyMode, type RequestBody } from "../../core";
import { SimpleSelect, useDark } from "../../ui";
import { KeyValueTable } from "./KeyValueTable";

const BodyEditor = lazy(() => import("./BodyEditor"));
const modeOptions = (["none", "json", "form", "urlencoded", "raw"] as const).map((m) => [m, m] as const);

/** The body after a change of type. */
export function switchBodyMode(body: RequestBody, mode: BodyMode): RequestBody {
  if (mode === body.mode) return body;
  if (isFormMode(mode)) {
    // From the other form mode the rows stay; raw text offers the rows split from it.
    // JSON text split at "&" and "=" would only give nonsense rows, so it starts empty.
    if (body.mode === "json") return withRows({ mode, content: "" }, []);
    return withRows({ mode, content: "" }, bodyRows(body));
  }
  if (isFormMode(body.mode)) return { mode, content: "" };
  return { mode, content: body.content };
}

export function BodyTab({
  draftKey,
  body,
  onChange,
}: {
  draftKey: string;
  body: RequestBody;
  onChange: (b: RequestBody) => void;
}) {
  const dark = useDark();
  return (
    <div className="flex h-full min-h-0 flex-col gap-3">
      <div className="flex items-center gap-2">
        <SimpleSelect
          label="Body type"
          value={body.mode}
          options={modeOptions}
          onChange={(m) => onChange(switchBodyMode(body, m as BodyMode))}
          className="w-36"
        />
      </div>
      {isFormMode(body.mode) && (
        <KeyValueTable label="Form fields" rows={bodyRows(body)} onChange={(rows) => onChange(withRows(body, rows))} />
      )}
      {(body.mode === "json" || body.mode === "raw") && (
        <div className="min-h-0 flex-1">
          <Suspense fallback={<div className="h-40 rounded-md border border-slate-300 dark:border-slate-700" />}>
            <BodyEditor
              draftKey={draftKey}
              value={body.content}
              json={body.mode === "json"}
              dark={dark}
              onChange={(content) => onChange({ ...body, content })}
            />
          </Suspense>
        </div>
      )}
    </div>
  );
}
