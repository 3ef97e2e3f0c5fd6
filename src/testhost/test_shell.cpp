/*
 * Stands in for the desktop shell in tests. Both calls take the same mutex and append a line to a
 * text file under the test directory, so concurrent calls cannot mix their lines. A save request
 * makes the download folder and answers with a path, but leaves writing the file to the caller.
 */
#include "testhost/test_shell.h"

#include <filesystem>
#include <fstream>

#include "base/files.h"

namespace pelkan::testhost {
namespace fs = std::filesystem;

Result<std::optional<std::string>> TestShell::saveFileDialog(std::string_view suggestedName) {
  std::lock_guard lock(mu_);
  std::error_code ec;
  // An empty optional is a success that means the user backed out. It is decided before the name
  // is looked at, so a cancelled dialog makes no folder and records nothing.
  if (fs::exists(fs::path(dir_) / "cancel-save-dialog", ec)) return std::optional<std::string>();
  std::string name(suggestedName);
  // The dialog only ever proposes a bare name; anything else is refused.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return fail("the save dialog got an unusable name " + name);
  fs::path folder = fs::path(dir_) / "downloads";
  if (auto made = files::makeDirectories(folder.string()); !made)
    return fail(Error::wrap("create " + folder.string(), std::move(made).error()));
  fs::path chosen = folder / name;
  std::ofstream log(fs::path(dir_) / "saved-files.txt", std::ios::app);
  log << chosen.string() << '\n';
  return std::optional<std::string>(chosen.string());
}

Result<void> TestShell::openUrl(std::string_view url) {
  std::lock_guard lock(mu_);
  std::ofstream log(fs::path(dir_) / "opened-urls.txt", std::ios::app);
  log << url << '\n';
  if (!log) return fail("record the opened address");
  return {};
}

}  // namespace pelkan::testhost
