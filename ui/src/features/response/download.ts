// Saving a response body through the native save-file dialog.
import { toast } from "../../ui";
import { callNative, saveBlobToFile, type ResponseRecord } from "../../core";
import { base64ToBytes, bodyBytes, downloadName } from "./body";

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
