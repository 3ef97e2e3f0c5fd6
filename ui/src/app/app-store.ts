// The one store of the running interface.
import { createStore } from "../core";
import { showNotice } from "./notices";

export const appStore = createStore({ notify: showNotice, freeze: import.meta.env.DEV });
