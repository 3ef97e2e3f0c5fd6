// The welcomed flag: "pelkan-welcomed" holding "1". A storage that cannot be
// read counts as not set; a failed write is ignored.
export const WELCOMED_KEY = "pelkan-welcomed";

export function readWelcomed(storage: Pick<Storage, "getItem"> | undefined = safeStorage()): boolean {
  try {
    return storage?.getItem(WELCOMED_KEY) === "1";
  } catch {
    return false;
  }
}

export function writeWelcomed(storage: Pick<Storage, "setItem"> | undefined = safeStorage()): void {
  try {
    storage?.setItem(WELCOMED_KEY, "1");
  } catch {
    /* ignored */
  }
}

function safeStorage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}
