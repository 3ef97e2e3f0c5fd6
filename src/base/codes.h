#pragma once
// The codes of the errors a native method answers with ({code, message}),
// which the interface tells apart. The interface keeps the same list on its
// side: a new code goes into both.
namespace pelkan::codes {

// A method failed in a way that has no code of its own (also what the
// bridge answers when a method throws).
inline constexpr char kNative[] = "native";
// The workspace could not be read or written.
inline constexpr char kStorage[] = "storage";
// The key ring is locked or unusable, so sealed values cannot be opened.
inline constexpr char kLocked[] = "locked";
// A request could not be sent, or its answer could not be read.
inline constexpr char kUpstream[] = "upstream";
inline constexpr char kTimeout[] = "timeout";
inline constexpr char kCancelled[] = "cancelled";

// The account service: not reached (transport, time limit, cancellation),
// answered something unusable, or signed in but the record not kept.
inline constexpr char kUnreachable[] = "unreachable";
inline constexpr char kServiceError[] = "error";
inline constexpr char kKeychain[] = "keychain";
// The service's own code for a session that has ended.
inline constexpr char kUnauthenticated[] = "unauthenticated";

}  // namespace pelkan::codes
