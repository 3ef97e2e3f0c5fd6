#pragma once
// The saves of the crash test: save number k writes workspace(k). Each step
// inserts, rewrites, reseals, moves and deletes rows, so that a kill can land
// anywhere inside a transaction.
#include <string>

#include "store/store.h"

namespace storetest {

inline pelkan::store::Workspace crashWorkspace(long k) {
  pelkan::store::Workspace ws;
  auto& requests = ws.lists[2];
  const int n = 80;
  for (int i = 0; i < n; ++i) {
    int j = static_cast<int>((i + k) % n);  // the order turns a little every save
    if ((j + k) % 9 == 0) continue;         // a few rows come and go
    std::string id = std::to_string(j);
    requests.push_back(R"({"id":"r)" + id + R"(","name":"request )" + id + R"(","body":")" +
                       std::string(200, static_cast<char>('a' + (j * 7 + k / 4) % 26)) +
                       R"(","auth":{"type":"bearer","token":"tok-)" + id + "-" + std::to_string(k / 3) + R"("}})");
  }
  ws.lists[3].push_back(R"({"id":"e1","variables":[{"key":"s","secret":true,"value":"v)" + std::to_string(k) +
                        R"("}]})");
  ws.meta = R"({"k":)" + std::to_string(k) + "}";
  return ws;
}

}  // namespace storetest
