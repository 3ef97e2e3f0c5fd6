#pragma once
// Save-file dialogs on the window, asked for from any thread.
#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/gtk_glib.h"

namespace pelkan::shell {

// The chosen path, or nothing when the user cancelled.
using DialogResult = Result<std::optional<std::string>>;

class SaveDialogs {
 public:
  // parent gives the window to sit on (or none), read on the main thread.
  explicit SaveDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}
  SaveDialogs(const SaveDialogs&) = delete;
  SaveDialogs& operator=(const SaveDialogs&) = delete;

  // Shows the dialog proposing suggestedName and waits for the user. From a
  // worker it waits for the main thread; on the main thread itself it turns
  // a nested loop.
  DialogResult ask(std::string_view suggestedName);
  // Main thread, after the main loop: every open dialog closes as
  // cancelled, and every later ask is answered as cancelled at once.
  void closeAll();

 private:
  struct Open {
    glib::Ref<GtkFileChooserNative> dialog;
    std::shared_ptr<std::promise<DialogResult>> done;
  };

  void show(const std::string& name, std::shared_ptr<std::promise<DialogResult>> done);
  void onResponse(GtkNativeDialog* d, int response);

  std::function<GtkWindow*()> parent_;
  std::list<Open> open_;  // main thread only
  std::atomic<bool> closing_ = false;
};

}  // namespace pelkan::shell
