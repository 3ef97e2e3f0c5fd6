// pelkan-send: reads one send request (JSON) on standard input, sends it and
// prints the response record (exit 0) or the error object (exit 2) as one
// line of JSON.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "base/json.h"
#include "send/client.h"

int main() {
  using namespace pelkan;
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  auto doc = json::parse(input);
  if (!doc) {
    std::cout << json::errorObject(Error::wrap("read the request", doc.error())) << "\n";
    return 2;
  }
  auto request = send::parseRequest(*doc);
  if (!request) {
    std::cout << json::errorObject(request.error()) << "\n";
    return 2;
  }
  send::Client client("Pelkan/0.1.0");
  auto response = client.send(*request);
  if (!response) {
    std::cout << json::errorObject(response.error()) << "\n";
    return 2;
  }
  std::cout << send::toJson(*response) << "\n";
  return 0;
}
