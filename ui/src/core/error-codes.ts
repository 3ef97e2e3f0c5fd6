// The error codes that cross between the native side and the interface, in
// one list. The native side keeps its own list (src/base/codes.h); a code
// added there goes here too, which error-codes.test.ts checks.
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
  /** a call the interface cancelled */
  cancelled: "cancelled",
  responseTooLarge: "response_too_large",
  tooManyRedirects: "too_many_redirects",
  /** a document that does not have the form asked for */
  validationError: "validation_error",
  /** the account service was not reached */
  unreachable: "unreachable",
  /** the account service's session has ended */
  unauthenticated: "unauthenticated",
  // The account service's answers to a sign-in code.
  invalidCode: "invalid_code",
  expiredCode: "expired_code",
  tooManyAttempts: "too_many_attempts",
  /** the account service answered something unusable; in a tab, a failure of the interface itself */
  error: "error",
} as const;

export type ErrorCode = (typeof ErrorCode)[keyof typeof ErrorCode];
