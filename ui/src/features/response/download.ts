// Saving a response body through the native save-file dialog.
import { toast } from "sonner";
import { callNative, type ResponseRecord } from "../../core";
import { base64ToBytes, bodyBytes, downloadName } from "./body";

export function bytesToBase64(bytes: Uint8Array): string {
  let out = "";
  // Chunks keep String.fromCharCode's argument list short.
  for (let i = 0; i < bytes.length; i += 0x8000) out += btoa(String.fromCharCode(...bytes.subarray(i, i + 0x8000)));
  return out;
}

/** Hands the bytes and a suggested name to the native SaveFile; true when a file was written. */
export async function saveBlobToFile(name: string, bytes: Uint8Array): Promise<boolean> {
  return (await callNative<boolean>("SaveFile", [name, bytesToBase64(bytes)])) === true;
}

export async function downloadResponse(response: ResponseRecord): Promise<void> {
  const name = downloadName(response.headers);
  try {
    // A valid base64 body goes as it is; re-encoding 50 MiB would only cost time.
    if (response.encoding === "base64" && base64ToBytes(response.body) !== null && !/\s/.test(response.body)) {
      await callNative("SaveFile", [name, response.body]);
    } else {
      await saveBlobToFile(name, bodyBytes(response.body, response.encoding));
    }
  } catch (e) {
    const message = e instanceof Error && e.message !== "" ? e.message : "The file could not be saved.";
    toast.error(message);
  }
}
