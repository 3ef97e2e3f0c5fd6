// pelkan-send: reads one send request (JSON) on standard input, sends it and
// prints the response record (exit 0) or the error object (exit 2) as one
// line of JSON.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "base/cli.h"
#include "base/json.h"
#include "send/client.h"

namespace {

// Written by hand: the field names, defaults and exit statuses here have to change along with
// parseRequest, toJson and the returns in main.
constexpr std::string_view kHelp =
    "Usage: pelkan-send [--help | --version] < request.json\n"
    "\n"
    "Sends one HTTP request the way Pelkan sends it and prints the response as one line of JSON.\n"
    "\n"
    "Standard input holds the request, a JSON object:\n"
    "  {\"method\": \"POST\", \"url\": \"https://example.com/items?q=1\",\n"
    "   \"headers\": [{\"name\": \"Content-Type\", \"value\": \"application/json\"}],\n"
    "   \"body\": \"{\\\"a\\\":1}\", \"hasSecrets\": false}\n"
    "  method and url are required; headers, body and hasSecrets may be left out or null.\n"
    "  With hasSecrets true, a redirect to another origin is not followed.\n"
    "\n"
    "On success (exit status 0) standard output holds the response:\n"
    "  {\"status\": 200, \"headers\": [{\"name\": \"content-type\", \"value\": \"...\"}],\n"
    "   \"body\": \"...\", \"encoding\": \"utf-8\" or \"base64\", \"durationMs\": 12.345,\n"
    "   \"sizeBytes\": 42, \"phases\": [{\"name\": \"DNS\", \"ms\": 0.5}, ...],\n"
    "   \"redirectBlocked\": \"...\" (only when a redirect was refused)}\n"
    "\n"
    "On failure (exit status 2) it holds the error: {\"code\": \"...\", \"message\": \"...\"}.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Proxies are taken from HTTPS_PROXY, HTTP_PROXY and NO_PROXY (or their lower-case forms).\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace pelkan;
  // Comes before the read of standard input, so a call that is answered here ends with its own
  // status and does not wait for input.
  if (auto status = cli::handle({"pelkan-send", PELKAN_VERSION, kHelp}, argc, argv)) return *status;
  // The extra parentheses keep this from being parsed as a function declaration. The stream buffer
  // iterators take every character up to end of input, whitespace included.
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  auto doc = json::parse(input);
  if (!doc) {
    // Errors go to standard output, where a response would go, so a caller tells the two apart by
    // the exit status.
    std::cout << json::errorObject(Error::wrap("read the request", doc.error())) << "\n";
    return 2;
  }
  auto request = send::parseRequest(*doc);
  if (!request) {
    std::cout << json::errorObject(request.error()) << "\n";
    return 2;
  }
  // The two literals are joined at compile time, so PELKAN_VERSION has to be a macro for a string
  // literal.
  send::Client client("Pelkan/" PELKAN_VERSION);
  auto response = client.send(*request);
  if (!response) {
    std::cout << json::errorObject(response.error()) << "\n";
    return 2;
  }
  // main checks only that send gave a response, not its HTTP status: a 404 that comes back as a
  // response is printed here and exits 0.
  std::cout << send::toJson(*response) << "\n";
  return 0;
}
