/*
 * Carries the workspace between the page's JSON and the store. loadEarly opens and reads the store
 * on its own thread and leaves the text in app.early; Load hands that text over once, or reads the
 * store itself. Save needs a store that one of them has opened. app.mu serialises use of the
 * store, while app.earlyMu covers only the future.
 */
#include "host/store_methods.h"

#include "base/codes.h"
#include "store/secrets.h"
#include "store/store.h"
#include "vault/ring.h"

namespace pelkan {

namespace {

std::string workspaceJson(const store::Workspace& ws) {
  std::string out = "{";
  for (size_t k = 0; k < store::kKinds.size(); ++k) {
    out += json::quote(store::kKinds[k]);
    out += ":[";
    const auto& list = ws.lists[k];
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) out += ',';
      // Documents, like meta below, are already JSON text, so they go in unquoted.
      out += list[i];
    }
    // The comma is unconditional because "meta" follows the last list.
    out += "],";
  }
  out += "\"meta\":";
  out += ws.meta.empty() ? std::string("null") : ws.meta;
  out += '}';
  return out;
}

Result<store::Workspace> workspaceFrom(const json::Value& v) {
  if (!v.IsObject()) return fail("the workspace must be a JSON object");
  store::Workspace ws;
  for (size_t k = 0; k < store::kKinds.size(); ++k) {
    const json::Value* list = json::member(v, store::kKinds[k]);
    // A missing or null list leaves that kind empty in the workspace to be saved.
    if (!list || list->IsNull()) continue;
    if (!list->IsArray()) return fail("the workspace's " + std::string(store::kKinds[k]) + " must be a list");
    ws.lists[k].reserve(list->Size());
    for (const auto& doc : list->GetArray()) ws.lists[k].push_back(json::stringify(doc));
  }
  const json::Value* meta = json::member(v, "meta");
  // An absent meta becomes empty text, which workspaceJson writes back as null.
  ws.meta = meta ? json::stringify(*meta) : std::string();
  return ws;
}

// The early load's text, once: later Loads read the store again.
std::optional<std::string> takeEarly(App& app) {
  std::future<std::optional<std::string>> early;
  {
    std::lock_guard lock(app.earlyMu);
    // Moving the future out leaves app.early invalid, so a second caller gets nothing. The wait in
    // get() happens after earlyMu is released.
    early = std::move(app.early);
  }
  return early.valid() ? early.get() : std::nullopt;
}

}  // namespace

void loadEarly(App& app) {
  std::lock_guard lock(app.earlyMu);
  // The async policy starts the thread at once; a deferred task would not run until someone asked
  // for its result.
  app.early = std::async(std::launch::async, [&app]() -> std::optional<std::string> {
    std::lock_guard lock(app.mu);
    if (!app.store) {
      auto opened = store::Store::open(app.dir, app.vault);
      if (!opened) return std::nullopt;
      // The store stays open even if the load below fails, so a later Load or Save reuses it.
      app.store = std::move(*opened);
    }
    auto ws = app.store->load(false);
    if (!ws) return std::nullopt;
    return workspaceJson(*ws);
  });
}

void installStoreMethods(App& app) {
  app.add("Load", [&app](const json::Value& args, std::stop_token) -> Result<std::string> {
    json::Args a(args);
    PELKAN_TRYV(a.atMost(1));
    bool discard = a.size() > 0 ? PELKAN_TRY(a.boolean(0, "removeUnreadableSecrets")) : false;

    // A failed early load is not reported: this Load tries again and says why.
    std::optional<std::string> early = takeEarly(app);
    // With discard set, the early text is dropped because it was read without discarding, and the
    // store is read again.
    if (early && !discard) return std::move(*early);

    // Locked only after takeEarly has returned: the early thread needs app.mu too, so waiting for
    // it with the mutex held would deadlock.
    std::lock_guard lock(app.mu);
    if (!app.store) {
      auto opened = store::Store::open(app.dir, app.vault);
      if (!opened) return fail(std::move(opened).error().withCode(codes::kStorage));
      app.store = std::move(*opened);
    }
    auto ws = app.store->load(discard);
    if (!ws) {
      if (auto told = vault::userError(ws.error())) return fail(std::move(*told));
      // Worked out before the error is moved from on the next line.
      const bool locked = is(ws.error(), store::kLocked);
      return fail(std::move(ws).error().withCode(locked ? codes::kLocked : codes::kStorage));
    }
    return workspaceJson(*ws);
  });

  app.add("Save", [&app](const json::Value& args, std::stop_token) -> Result<std::string> {
    json::Args a(args);
    PELKAN_TRYV(a.atMost(1));
    const json::Value* v = PELKAN_TRY(a.value(0, "workspace"));
    // Converted before the lock is taken, so a malformed workspace is rejected without touching
    // the store.
    store::Workspace ws = PELKAN_TRY(workspaceFrom(*v));

    std::lock_guard lock(app.mu);
    // Save does not open the store itself; until a load has done so, it is refused.
    if (!app.store) return fail("the workspace is not loaded");
    auto saved = app.store->save(ws);
    if (!saved) {
      // The key ring's trouble in words the user can act on, under the code
      // Load uses for the same trouble.
      if (auto told = vault::userError(saved.error())) return fail(std::move(*told));
      return fail(std::move(saved).error());
    }
    return std::string("null");
  });

  app.onClose([&app] {
    takeEarly(app);  // a load still running finishes before the store shuts
    std::lock_guard lock(app.mu);
    if (!app.store) return;
    ignore(app.store->close(), "nothing more can be done about it at exit");
    // After this a Save is refused as not loaded, and running the step again does nothing.
    app.store.reset();
  });
}

}  // namespace pelkan
