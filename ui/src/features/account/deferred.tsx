// The account screens the first frame does not need load on first use: the
// sign-in dialog when the account state first asks for it, the welcome screen
// and the settings section when they are first shown.
import { lazy, Suspense, useState, type ComponentProps } from "react";
import { useAccount } from "./state";

const Dialog = lazy(() => import("./SignInDialog").then((m) => ({ default: m.SignInLayer })));
const Welcome = lazy(() => import("./AccountScreens").then((m) => ({ default: m.WelcomeScreen })));
const Settings = lazy(() => import("./AccountScreens").then((m) => ({ default: m.AccountSettingsSection })));

export function SignInLayer() {
  const { dialog } = useAccount();
  // Once asked for, the dialog stays mounted so that it can close as it opened.
  const [wanted, setWanted] = useState(false);
  if (dialog !== "closed" && !wanted) setWanted(true);
  if (!wanted) return null;
  return (
    <Suspense fallback={null}>
      <Dialog />
    </Suspense>
  );
}

export function WelcomeScreen(props: ComponentProps<typeof Welcome>) {
  return (
    <Suspense fallback={null}>
      <Welcome {...props} />
    </Suspense>
  );
}

export function AccountSettingsSection() {
  return (
    <Suspense fallback={null}>
      <Settings />
    </Suspense>
  );
}
