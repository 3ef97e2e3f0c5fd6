// The error codes that cross between the native side and the interface, in
// one list. The native side sends them in its error records; the interface
// reads them here and adds `error` for a failure of its own.
export const ErrorCode = {
  /** a host failure that carries no code of its own */
  native: "native",
  /** the workspace database could not be read or written */
  storage: "storage",
  /** the saved secrets could not be unlocked with the key ring's key */
  locked: "locked",
  /** the key ring refused or is unavailable */
  keychain: "keychain",
  /** the request could not be prepared, sent or answered */
  upstream: "upstream",
  timeout: "timeout",
  responseTooLarge: "response_too_large",
  tooManyRedirects: "too_many_redirects",
  /** a document that does not have the form asked for */
  validationError: "validation_error",
  // The account service's answers to a sign-in code.
  invalidCode: "invalid_code",
  expiredCode: "expired_code",
  tooManyAttempts: "too_many_attempts",
  /** a failure inside the interface itself */
  error: "error",
} as const;

export type ErrorCode = (typeof ErrorCode)[keyof typeof ErrorCode];
