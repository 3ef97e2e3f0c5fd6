// Every account operation goes to the host through the core's native bridge.
import { callNative, type NativeMethod } from "../../core/native";

export function nativeCall<T>(method: NativeMethod, args: readonly unknown[]): Promise<T> {
  return callNative<T>(method, args);
}
