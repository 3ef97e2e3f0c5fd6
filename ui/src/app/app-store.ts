// The one store of the running interface.
import { createStore } from "../core";
import { showNotice } from "./notices";

export const appStore = createStore({ notify: showNotice, freeze: import.meta.env.DEV });

// Under the test host (never inside the program's own window) journeys may
// read the state directly, next to what is on screen.
{
  const w = globalThis as { webkit?: unknown; location?: Location; pelkanStore?: unknown };
  if (!w.webkit && w.location && new URLSearchParams(w.location.search).has("token")) w.pelkanStore = appStore;
}
