// Where notices appear. Renders nothing until the notice library is in (see
// notify.ts); notices raised before then are shown as soon as it is.
import { useEffect, useState, type ComponentProps } from "react";
import type { Toaster } from "sonner";
import { loadedNotices, noticesArrived } from "./notify";

export function Notices(props: ComponentProps<typeof Toaster>) {
  const [library, setLibrary] = useState(loadedNotices);
  useEffect(() => {
    let live = true;
    void noticesArrived().then((l) => live && setLibrary(() => l));
    return () => {
      live = false;
    };
  }, []);
  if (!library) return null;
  const Host = library.Toaster;
  return <Host {...props} />;
}
