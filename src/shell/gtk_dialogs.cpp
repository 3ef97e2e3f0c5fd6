#include "shell/gtk_dialogs.h"

#include <chrono>

namespace pelkan::shell {
namespace {

// The user's cancel (no path). Out of line: g++ 12 under ThreadSanitizer
// warns falsely about an inlined empty optional string.
[[gnu::noinline]] DialogResult cancelled() { return DialogResult(std::in_place); }

}  // namespace

DialogResult SaveDialogs::ask(std::string_view suggestedName) {
  auto done = std::make_shared<std::promise<DialogResult>>();
  auto answer = done->get_future();
  auto show = [this, done, name = std::string(suggestedName)] { this->show(name, done); };
  if (glib::onMainThread()) {
    // Not the bridge's way (calls come from workers), but keep it usable:
    // wait in a nested loop.
    show();
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      g_main_context_iteration(nullptr, TRUE);
    return answer.get();
  }
  if (closing_) return cancelled();
  glib::postToMain(std::move(show));
  return answer.get();
}

void SaveDialogs::show(const std::string& name, std::shared_ptr<std::promise<DialogResult>> done) {
  if (closing_) {
    done->set_value(cancelled());
    return;
  }
  GtkFileChooserNative* raw =
      gtk_file_chooser_native_new(nullptr, parent_(), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  if (!raw) {
    done->set_value(fail("the file chooser could not be created"));
    return;
  }
  auto& open = open_.emplace_back(Open{glib::adopt(raw), std::move(done)});
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(raw);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(raw), TRUE);
  g_signal_connect(raw, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer self) {
                     static_cast<SaveDialogs*>(self)->onResponse(d, response);
                   }),
                   this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(open.dialog.get()));
}

void SaveDialogs::onResponse(GtkNativeDialog* d, int response) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (GTK_NATIVE_DIALOG(it->dialog.get()) != d) continue;
    DialogResult result = cancelled();
    if (response == GTK_RESPONSE_ACCEPT) {
      glib::Ref<GFile> file = glib::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d)));
      glib::CharPtr path{file ? g_file_get_path(file.get()) : nullptr};
      if (path)
        result = std::optional<std::string>(path.get());
      else
        result = fail("the chosen location is not a local file");
    }
    auto done = std::move(it->done);
    // Destroying the dialog inside its own signal is unsafe: later.
    auto* dialog = it->dialog.release();
    open_.erase(it);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer p) -> gboolean {
          gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(p));
          g_object_unref(p);
          return G_SOURCE_REMOVE;
        },
        dialog, nullptr);
    done->set_value(std::move(result));
    return;
  }
}

void SaveDialogs::closeAll() {
  closing_ = true;
  // Out of the list first: a response emitted while a dialog goes away
  // then finds nothing to answer twice.
  std::list<Open> open = std::move(open_);
  open_.clear();
  for (auto& d : open) {
    g_signal_handlers_disconnect_by_data(d.dialog.get(), this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(d.dialog.get()));
    d.done->set_value(cancelled());
  }
}

}  // namespace pelkan::shell
