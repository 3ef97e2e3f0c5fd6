#pragma once
// One plain sentence for a failed send.
#include <string>

#include "base/error.h"

namespace pelkan::send {

// A transport failure as the send saw it.
struct Failure {
  enum Kind {
    Transport,         // the transport's own failure (curl code below)
    Cancelled,         // the caller's cancellation
    TooManyRedirects,  // the redirect policy stopped the send
    Deadline,          // the send's overall limit ran out
    Read,              // the body could not be read or decoded (text below)
    Unsendable,        // the client would not put the request on the wire (text below)
  };
  Kind kind = Transport;
  int curlCode = 0;        // CURLcode for Transport
  int osErrno = 0;         // the last socket error the transport saw
  std::string text;        // the transport's description
  std::string lookupHost;  // for a name lookup failure: the name (no port)
};

// The user's sentence for a failure of the send whose first request went to
// url. Never fails.
Error explain(const Failure& f, const std::string& url);

}  // namespace pelkan::send
