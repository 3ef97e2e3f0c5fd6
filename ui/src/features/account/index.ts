// The account screens: everything else reaches the account through these.
export { startAccountCheck, isSignedIn, useAccount, openAccountDialog, closeAccountDialog } from "./state";
export type { User, AccountState } from "./state";
export { AccountRailButton } from "./RailButton";
export { WelcomeScreen, AccountSettingsSection, SignInLayer } from "./deferred";
export { readWelcomed, writeWelcomed } from "./welcomed";
