/*
 * Checks how environment variables become a data directory, an instance id, an application id and
 * a development flag, and how a derived id is cleaned until GApplication accepts it. locations()
 * receives its variable lookup as a callable, so the cases feed it maps and the real environment
 * plays no part. The second test calls applicationId() directly with awkward names that a
 * directory could produce.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <map>

#include "host/locations.h"

using namespace pelkan;

TEST(Locations, FromTheEnvironment) {
  using Env = std::map<std::string, std::string>;
  // A relative XDG_CONFIG_HOME is passed over for $HOME/.config. The id takes the last non-empty
  // path element: rel//x// stays as it is in dir but gives the suffix x.
  struct Case {
    Env env;
    std::string dir, id, appId;
    bool dev;
  } cases[] = {
      {{{"HOME", "/home/ada"}}, "/home/ada/.config/Pelkan", "com.pelkan.desktop", "com.pelkan.desktop", false},
      {{{"HOME", "/home/ada"}, {"PELKAN_DATA_DIR", ""}},
       "/home/ada/.config/Pelkan",
       "com.pelkan.desktop",
       "com.pelkan.desktop",
       false},
      {{{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "/cfg"}},
       "/cfg/Pelkan",
       "com.pelkan.desktop",
       "com.pelkan.desktop",
       false},
      {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "relative"}},
       "/h/.config/Pelkan",
       "com.pelkan.desktop",
       "com.pelkan.desktop",
       false},
      {{{"PELKAN_DATA_DIR", "/tmp/data2"}},
       "/tmp/data2",
       "com.pelkan.desktop.dev.data2",
       "com.pelkan.desktop.dev.data2",
       true},
      {{{"PELKAN_DATA_DIR", "/tmp/data2/"}},
       "/tmp/data2/",
       "com.pelkan.desktop.dev.data2",
       "com.pelkan.desktop.dev.data2",
       true},
      {{{"PELKAN_DATA_DIR", "rel//x//"}}, "rel//x//", "com.pelkan.desktop.dev.x", "com.pelkan.desktop.dev.x", true},
  };
  for (const auto& c : cases) {
    // Unset comes back as nullopt and set-but-empty as an empty string; the case with an empty
    // PELKAN_DATA_DIR expects the latter to count as unset.
    auto loc = locations([&](const char* n) -> std::optional<std::string> {
      auto it = c.env.find(n);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    ASSERT_TRUE(loc) << c.dir;
    EXPECT_EQ(loc->dir, c.dir);
    EXPECT_EQ(loc->instanceId, c.id);
    EXPECT_EQ(loc->appId, c.appId);
    EXPECT_EQ(loc->development, c.dev);
  }
  EXPECT_EQ(locations([](const char*) { return std::nullopt; }).error().message(),
            "neither $XDG_CONFIG_HOME nor $HOME are defined");
}

TEST(Locations, DerivedApplicationIds) {
  // Names the shell refuses get a cleaned id with a hash of the original, so
  // two directories never share one instance.
  auto a = applicationId("com.pelkan.desktop.dev.my data");
  auto b = applicationId("com.pelkan.desktop.dev.my_data");
  auto c = applicationId("com.pelkan.desktop.dev.2nd");
  auto d = applicationId("com.pelkan.desktop.dev.");
  EXPECT_EQ(b, "com.pelkan.desktop.dev.my_data");
  EXPECT_TRUE(a.starts_with("com.pelkan.desktop.dev.my_data_")) << a;
  EXPECT_NE(a, b);
  // An element of an application id may not start with a digit, so 2nd gains a leading underscore.
  EXPECT_TRUE(c.starts_with("com.pelkan.desktop.dev._2nd_")) << c;
  EXPECT_TRUE(d.starts_with("com.pelkan.desktop.dev.__")) << d;
  EXPECT_EQ(applicationId("com.pelkan.desktop.dev.my data"), a) << "deterministic";
  for (const auto& id : {a, b, c, d}) EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
}
