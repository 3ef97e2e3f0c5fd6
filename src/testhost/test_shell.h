#pragma once
// The shell of the test host: the save dialog writes into DIR/downloads and
// browser pages are recorded in DIR/opened-urls.txt, so tests can check both.
#include <mutex>
#include <string>

#include "shell/shell.h"

namespace pelkan::testhost {

class TestShell : public shell::Shell {
 public:
  explicit TestShell(std::string dir) : dir_(std::move(dir)) {}

  // DIR/downloads/<name>; the user "cancels" while DIR/cancel-save-dialog exists.
  Result<std::optional<std::string>> saveFileDialog(std::string_view suggestedName) override;
  Result<void> openUrl(std::string_view url) override;

 private:
  const std::string dir_;
  std::mutex mu_;  // guards the two record files
};

}  // namespace pelkan::testhost
