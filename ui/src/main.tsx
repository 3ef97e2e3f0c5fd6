import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import "./styles.css";
import { Root } from "./app/root";
import { createStart } from "./app/startup";
import { appStore } from "./app/app-store";
import { startAccountCheck } from "./features/account";

// For the start-up benchmark: when the script has run.
performance.mark("pelkan:script run");
const mount = document.getElementById("root");
if (mount) {
  // Load and the account check are asked for now, not after a first render.
  // The page's own loader shows until both are in; the first render then
  // builds the shell (or the error screen) at once.
  const start = createStart(appStore, startAccountCheck);
  const root = createRoot(mount);
  let shown = false;
  const show = () => {
    if (shown || start.state().phase.kind === "loading") return;
    shown = true;
    stop();
    flushSync(() =>
      root.render(
        <StrictMode>
          <Root start={start} />
        </StrictMode>,
      ),
    );
  };
  const stop = start.subscribe(show);
  start.begin();
}
