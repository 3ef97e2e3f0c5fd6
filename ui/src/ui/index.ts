// The interface's one toolbox: widgets, their looks and the window's preferences.
// It knows no feature and no store.
export {
  Button,
  CheckBox,
  IconButton,
  Kbd,
  MethodBadge,
  Spinner,
  TextInput,
  dialogContent,
  dialogOverlay,
  focusRing,
  menuContent,
  menuItem,
  selectTrigger,
} from "./kit";
export type { ButtonProps } from "./kit";
export { TOOLTIP_DELAY, Tip } from "./tip";
export { MenuButton, SimpleSelect, useLazyPopup, useLazySelect } from "./controls";
export type { SimpleSelectProps } from "./controls";
export { ConfirmDialog } from "./ConfirmDialog";
export type { ConfirmDialogProps } from "./ConfirmDialog";
export { ErrorLine, PasswordField, TextField } from "./fields";
export { EnvBadge } from "./EnvBadge";
export * from "./badges";
export { WIDE_FROM, useWide, useWindowWidth } from "./useWide";
export * from "./appearance";
export { readPref, writePref } from "./prefs";
export { toast, loadNotices, loadedNotices } from "./notify";
export { Notices } from "./Notices";
