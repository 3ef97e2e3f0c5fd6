import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
import { Root } from "./app/root";
import { loadEarly } from "./app/startup";
import { startAccountCheck } from "./features/account";

const mount = document.getElementById("root");
if (mount) {
  loadEarly(startAccountCheck);
  createRoot(mount).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}
