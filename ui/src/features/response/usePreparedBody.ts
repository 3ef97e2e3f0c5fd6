// Prepares the pretty and raw forms of the active response. A result that
// arrives after the response changed again is dropped.
import { useCallback, useLayoutEffect, useRef, useState } from "react";
import type { ResponseRecord } from "../../core";
import { largeBody, withOffsets, type FormattedBody } from "./body";
import { formatBody } from "./formatter";

export type BodyView = "pretty" | "raw" | "preview" | "headers";

export function usePreparedBody(response: ResponseRecord | null) {
  const [pretty, setPretty] = useState<FormattedBody | null>(null);
  const [raw, setRaw] = useState<FormattedBody | null>(null);
  const [view, setView] = useState<BodyView>("pretty");
  const [large, setLarge] = useState(false);
  const generation = useRef(0);

  // Before paint, so a large body never flashes the Pretty placeholder first.
  useLayoutEffect(() => {
    const gen = ++generation.current;
    setPretty(null);
    setRaw(null);
    if (!response) return;
    const isLarge = response.sizeBytes > largeBody;
    setLarge(isLarge);
    if (isLarge) {
      setView("raw");
      void formatBody(response.body, false).then((r) => gen === generation.current && setRaw(r));
    } else {
      setView("pretty");
      void formatBody(response.body, true).then((r) => gen === generation.current && setPretty(r));
      setRaw(withOffsets(response.body));
    }
  }, [response]);

  const format = useCallback(() => {
    if (!response) return;
    const gen = generation.current;
    setView("pretty");
    void formatBody(response.body, true).then((r) => gen === generation.current && setPretty(r));
  }, [response]);

  return { pretty, raw, view, setView, large, format };
}
