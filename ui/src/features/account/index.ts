// The account screens: everything else reaches the account through these.
export { startAccountCheck, isSignedIn, useAccount, openAccountDialog, closeAccountDialog } from "./state";
export type { User, AccountState } from "./state";
export { WelcomeScreen, AccountRailButton, AccountSettingsSection } from "./AccountScreens";
export { SignInLayer } from "./SignInDialog";
export { readWelcomed, writeWelcomed } from "./welcomed";
