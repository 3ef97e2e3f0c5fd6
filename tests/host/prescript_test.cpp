// The appearance pre-script of the built index page, run as it stands in a
// real JavaScript engine over a stand-in storage, media query and document.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <memory>
#include <string>

#include "host/files.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The engine keeps allocations of its own to the end of the process.
#define ENGINE_ALLOCATIONS_ARE_NOT_LEAKS __lsan::ScopedDisabler engineAllocations
#else
#define ENGINE_ALLOCATIONS_ARE_NOT_LEAKS
#endif

using namespace pelkan;

namespace {

std::string preScript() {
  std::string page(embeddedFiles().read("dist/index.html").value_or(""));
  size_t at = page.find("pelkan-appearance");
  if (at == std::string::npos) return {};
  size_t open = page.rfind("<script>", at), close = page.find("</script>", at);
  if (open == std::string::npos || close == std::string::npos) return {};
  open += 8;
  return page.substr(open, close - open);
}

struct Outcome {
  std::string text;  // JSON of what the script left behind, or the failure
};

// stored: the JavaScript expression getItem answers with; "throw" makes
// storage fail. systemDark: what the media query matches. staleDark: the
// class list already holds "dark", so a light result has to remove it.
Outcome run(const std::string& script, const std::string& stored, bool systemDark, bool staleDark) {
  ENGINE_ALLOCATIONS_ARE_NOT_LEAKS;
  // One engine for the whole run, never torn down: its teardown calls a
  // library-internal helper that the sanitizer build's copy misjudges.
  static JSCVirtualMachine* const vm = jsc_virtual_machine_new();
  std::unique_ptr<JSCContext, decltype(&g_object_unref)> ctx(jsc_context_new_with_virtual_machine(vm), g_object_unref);
  std::string setup =
      "var seen = {};\n"
      "var localStorage = { getItem: function (k) { seen.key = k; " +
      (stored == "throw" ? std::string("throw new Error('storage is off');") : "return " + stored + ";") +
      " } };\n"
      "var window = { matchMedia: function (q) { seen.query = q; return { matches: " +
      (systemDark ? "true" : "false") +
      " }; } };\n"
      "var classes = { dark: " +
      (staleDark ? "true" : "false") +
      " };\n"
      "var document = { documentElement: { style: {}, classList: { toggle: function (c, on) {"
      " if (on === undefined) on = !classes[c]; classes[c] = on; return on; } } } };\n";
  auto eval = [&](const std::string& code) {
    std::unique_ptr<JSCValue, decltype(&g_object_unref)> v(
        jsc_context_evaluate(ctx.get(), code.c_str(), static_cast<gssize>(code.size())), g_object_unref);
    if (JSCException* e = jsc_context_get_exception(ctx.get())) {
      std::string msg = std::string("exception: ") + jsc_exception_get_message(e);
      jsc_context_clear_exception(ctx.get());
      return msg;
    }
    char* s = jsc_value_to_string(v.get());
    std::string out = s ? s : "";
    g_free(s);
    return out;
  };
  eval(setup);
  std::string ran = eval(script);
  if (ran.starts_with("exception: ")) return {ran};
  return {
      eval("JSON.stringify({ dark: classes.dark === true, scheme: document.documentElement.style.colorScheme || null,"
           " key: seen.key || null })")};
}

}  // namespace

TEST(PreScript, StoredAppearanceAndSystemPreferenceDecideTheStartingTheme) {
  const std::string script = preScript();
  ASSERT_FALSE(script.empty()) << "no pre-script in the built page";
  const std::string dark = R"({"dark":true,"scheme":"dark","key":"pelkan-appearance"})";
  const std::string light = R"({"dark":false,"scheme":"light","key":"pelkan-appearance"})";
  struct Case {
    const char* stored;
    bool systemDark;
    const std::string& want;
  } cases[] = {
      {"null", false, light},     {"null", true, dark},  // nothing stored: the system decides
      {"''", false, light},       {"''", true, dark},    // an empty value counts as nothing
      {"'system'", false, light}, {"'system'", true, dark}, {"'dark'", false, dark}, {"'dark'", true, dark},
      {"'light'", false, light},  {"'light'", true, light},  // light even when the system prefers dark
      {"'sepia'", true, light},                              // an unknown value is not the system's
  };
  for (const Case& c : cases) {
    Outcome o = run(script, c.stored, c.systemDark, /*staleDark=*/!c.systemDark);
    EXPECT_EQ(o.text, c.want) << "stored " << c.stored << ", system " << (c.systemDark ? "dark" : "light");
  }
  // Storage that fails leaves the fresh page light and raises nothing.
  Outcome off = run(script, "throw", true, false);
  EXPECT_EQ(off.text, R"({"dark":false,"scheme":null,"key":"pelkan-appearance"})");
}
