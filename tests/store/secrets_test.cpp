/*
 * Checks which values of a saved document are stored sealed, and when they can be opened again.
 * The tests save through a Workbench, which has to be reopened and loaded before its first save,
 * and compare the raw rows that Peek reads with what the store loads back. reopen(true) also
 * replaces the vault, so the key must come from the ring again. Later tests move a sealed value to
 * another row, plant malformed ones, remove the key, and search the database files for plain text.
 */
#include <random>
#include <sstream>

#include "base/json.h"
#include "fixture.h"
#include "store/canonical.h"
#include "store/secrets.h"

using namespace storetest;
using pelkan::is;
using pelkan::store::kLocked;
using pelkan::store::normalise;

namespace {

// The value at a dotted path ("auth.token", "variables.1.value").
const pelkan::json::Value* at(const pelkan::json::Value& root, const std::string& path) {
  // For "variables.1.value" this takes a member, then element 1 of the array, then a member of
  // that. A missing step makes v null, which ends the loop. The result points into root and is
  // good for as long as root lives.
  const pelkan::json::Value* v = &root;
  std::stringstream ss(path);
  std::string part;
  while (v && std::getline(ss, part, '.')) {
    if (v->IsArray()) {
      size_t i = std::stoul(part);
      v = i < v->Size() ? &(*v)[static_cast<rapidjson::SizeType>(i)] : nullptr;
    } else {
      v = pelkan::json::member(*v, part);
    }
  }
  return v;
}

// Sealed means an object with "$sealed" as its one member, holding text that starts with "v1:".
// The order of the checks matters: rapidjson asserts when HasMember is called on a non-object or
// GetString on a non-string.
bool isSealed(const pelkan::json::Value* v) {
  return v && v->IsObject() && v->MemberCount() == 1 && v->HasMember("$sealed") &&
         v->FindMember("$sealed")->value.IsString() &&
         std::string_view(v->FindMember("$sealed")->value.GetString()).starts_with("v1:");
}

// Opens a new connection for every call, so it sees what has been committed by then. at() throws
// when the row is missing.
std::string rowData(Workbench& wb, const std::string& kind, const std::string& id) {
  return Peek(wb.dbFile()).byKey().at({kind, id}).data;
}

// Paths are written as at() takes them. Those in sealed have to lead to text in doc, since the
// test reads them with GetString.
struct SlotCase {
  const char* name;
  const char* kind;
  std::string doc;
  std::vector<std::string> sealed;  // paths stored sealed
  std::vector<std::string> clear;   // paths stored exactly as sent
};

}  // namespace

TEST(Secrets, EverySlotIsSealedAndOpensAgain) {
  // 1 + 127 = 128 characters, the longest name still taken as a reference, and 1 + 128 = 129, the
  // first that is not.
  const std::string name128 = "a" + std::string(127, 'b');
  const std::string name129 = "a" + std::string(128, 'b');
  // A value that is one {{name}} with nothing but blanks around it stays in the clear. The near
  // misses each break one rule: a space inside the name, text before the braces, a leading digit,
  // and a vertical tab, which does not count as a blank. For variables the flag has to be the
  // boolean true; the text "true" seals nothing.
  const SlotCase cases[] = {
      {"request auth, every member",
       "requests",
       R"({"id":"r1","auth":{"type":"basic","token":"tok-1","password":"pw-1","value":"val-1","secretOriginal":"orig-1","username":"u"}})",
       {"auth.token", "auth.password", "auth.value", "auth.secretOriginal"},
       {"auth.username", "auth.type"}},
      {"variable references stay in the clear",
       "requests",
       R"({"id":"r2","auth":{"token":"{{ token }}","password":" {{_p.x-1}}\t","value":"\n{{v}}\r\f"}})",
       {},
       {"auth.token", "auth.password", "auth.value"}},
      {"near misses of a reference are sealed",
       "requests",
       "{\"id\":\"r3\",\"auth\":{\"token\":\"{{a b}}\",\"password\":\"Bearer {{token}}\",\"value\":\"{{1x}}\","
       "\"secretOriginal\":\"\\u000b{{x}}\"}}",
       {"auth.token", "auth.password", "auth.value", "auth.secretOriginal"},
       {}},
      {"128-character name is a reference",
       "requests",
       R"({"id":"r4","auth":{"token":"{{)" + name128 + R"(}}"}})",
       {},
       {"auth.token"}},
      {"129-character name is sealed",
       "requests",
       R"({"id":"r5","auth":{"token":"{{)" + name129 + R"(}}"}})",
       {"auth.token"},
       {}},
      {"empty, null and non-text values are left alone",
       "requests",
       R"({"id":"r6","auth":{"token":"","password":null,"value":5,"secretOriginal":[true]}})",
       {},
       {"auth.token", "auth.password", "auth.value", "auth.secretOriginal"}},
      {"auth that is not an object", "requests", R"({"id":"r7","auth":"token"})", {}, {"auth"}},
      {"tab: only the draft's auth",
       "tabs",
       R"({"id":"t1","auth":{"token":"top"},"draft":{"auth":{"token":"tab-secret","password":"tab-password"}}})",
       {"draft.auth.token", "draft.auth.password"},
       {"auth.token"}},
      {"history: only the snapshot's auth",
       "history",
       R"({"id":"h1","draft":{"auth":{"token":"d"}},"snapshot":{"auth":{"value":"hist-secret"}}})",
       {"snapshot.auth.value"},
       {"draft.auth.token"}},
      {"collection variables marked secret",
       "collections",
       R"({"id":"c1","variables":[{"key":"a","value":"col-secret","secret":true,"secretOriginal":"col-original"},{"key":"b","value":"2","secret":"true"},{"key":"c","value":"3"}]})",
       {"variables.0.value", "variables.0.secretOriginal"},
       {"variables.0.key", "variables.1.value", "variables.2.value"}},
      {"environment variables marked secret",
       "environments",
       R"({"id":"e1","variables":[{"key":"a","value":"x","secret":false},{"key":"b","value":"env-secret","secret":true}],"auth":{"token":"t"}})",
       {"variables.1.value"},
       {"variables.0.value", "auth.token"}},
      {"folders hold no secrets",
       "folders",
       R"({"id":"f1","auth":{"token":"t"},"variables":[{"value":"v","secret":true}]})",
       {},
       {"auth.token", "variables.0.value"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a database of its own, so the row count below is exactly one.
    Workbench wb;
    wb.reopen();
    wb.load();
    wb.save(workspace({{c.kind, c.doc}}));

    auto sent = pelkan::json::parse(c.doc).value();
    auto id = std::string(at(sent, "id")->GetString());
    auto stored = pelkan::json::parse(rowData(wb, c.kind, id)).value();
    for (const auto& p : c.sealed) {
      EXPECT_TRUE(isSealed(at(stored, p))) << p;
      // The shape alone is not enough: the plain text must not turn up anywhere else in the row
      // either.
      EXPECT_EQ(rowData(wb, c.kind, id).find(std::string(at(sent, p)->GetString())), std::string::npos)
          << p << " appears in the clear";
    }
    for (const auto& p : c.clear) {
      ASSERT_NE(at(stored, p), nullptr) << p;
      EXPECT_EQ(pelkan::json::stringify(*at(stored, p)), pelkan::json::stringify(*at(sent, p))) << p;
    }
    // A new vault reads the key from the ring again, as after a restart.
    wb.reopen(true);
    Workspace ws = wb.load();
    ASSERT_EQ(ws.lists[kindIndex(c.kind)].size(), 1u);
    // The store returns the normalised form, so a document sent with its members in another order
    // would not match as it was sent.
    EXPECT_EQ(ws.lists[kindIndex(c.kind)][0], normalise(c.doc).value());
  }
}

TEST(Secrets, EachValueGetsItsOwnNonce) {
  Workbench wb;
  wb.reopen();
  wb.load();
  // The same text twice in one row under one key: equal stored values would give away that the two
  // secrets are equal.
  wb.save(workspace({{"requests", R"({"id":"r1","auth":{"token":"same","password":"same"}})"}}));
  auto stored = pelkan::json::parse(rowData(wb, "requests", "r1")).value();
  EXPECT_NE(pelkan::json::stringify(*at(stored, "auth.token")), pelkan::json::stringify(*at(stored, "auth.password")));
}

TEST(Secrets, ASealedValueOpensOnlyInItsOwnRow) {
  // One case changes the id and keeps the kind, the other changes the kind and keeps the id, so a
  // sealed value is shown to be tied to both.
  const struct {
    const char* name;
    const char* to;  // "kind/id" of the row receiving r1's sealed token
  } cases[] = {{"another request", "requests/r2"}, {"another kind, same id", "tabs/r1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workbench wb;
    wb.reopen();
    wb.load();
    wb.save(workspace({{"requests", R"({"id":"r1","auth":{"token":"one"}})"},
                       {"requests", R"({"id":"r2","auth":{"token":"two"}})"},
                       {"tabs", R"({"id":"r1","draft":{"auth":{"token":"three"}}})"}}));
    // The parsed document is a temporary that lives to the end of this statement, long enough for
    // stringify to read through the pointer from at().
    auto sealed =
        pelkan::json::stringify(*at(pelkan::json::parse(rowData(wb, "requests", "r1")).value(), "auth.token"));
    std::string to(c.to);
    std::string kind = to.substr(0, to.find('/')), id = to.substr(to.find('/') + 1);
    // A tab keeps its auth under draft; at the top level the value would not be treated as a
    // secret.
    std::string doc = kind == "tabs" ? R"({"id":")" + id + R"(","draft":{"auth":{"token":)" + sealed + "}}}"
                                     : R"({"id":")" + id + R"(","auth":{"token":)" + sealed + "}}";
    Peek(wb.dbFile()).exec("UPDATE items SET data = ? WHERE kind = ? AND id = ?", {doc, kind, id});

    // Called on the store directly, since Workbench::load would count the expected error as a test
    // failure.
    auto ws = wb.store->load(false);
    ASSERT_FALSE(ws);
    // The error answers to both kLocked and the reason underneath, and its message joins the two
    // texts.
    EXPECT_TRUE(is(ws.error(), kLocked));
    EXPECT_TRUE(is(ws.error(), pelkan::vault::kUndecryptable));
    EXPECT_EQ(ws.error().message(), "the saved secrets could not be unlocked: a saved secret could not be decrypted");
  }
}

TEST(Secrets, AnObjectWithoutSealedTextIsAValueThatDoesNotOpen) {
  Workbench wb;
  wb.reopen();
  wb.load();
  // Makes sure a key exists, so the load below fails over the shape of the values and not over a
  // missing key.
  wb.save(workspace({{"requests", R"({"id":"r0","auth":{"token":"make a key"}})"}}));
  Peek(wb.dbFile())
      .exec("INSERT INTO items VALUES ('requests', 'r1', 1, ?)",
            {R"({"auth":{"token":{"$sealed":5},"password":{"other":"x"}},"id":"r1"})"});
  auto locked = wb.store->load(false);
  ASSERT_FALSE(locked);
  EXPECT_TRUE(is(locked.error(), kLocked));
  // Discarding empties both objects, even the one that has no $sealed member. r1 is at index 1
  // because it was inserted at position 1, after r0.
  Workspace ws = wb.load(true);
  EXPECT_EQ(ws.lists[kindIndex("requests")][1], R"({"auth":{"password":"","token":""},"id":"r1"})");
}

TEST(Secrets, LostKeyLocksThenDiscardRewritesWithANewKey) {
  Workbench wb;
  wb.reopen();
  wb.load();
  wb.save(workspace({{"requests", R"({"id":"r1","auth":{"token":"old","username":"u"}})"},
                     {"requests", R"({"id":"r2","auth":{"token":"{{ref}}"}})"},
                     {"environments", R"({"id":"e1","variables":[{"key":"k","value":"old2","secret":true}]})"}}));
  ASSERT_TRUE(wb.ring->remove(pelkan::vault::kKeyItem));
  const fs::path keyFile = wb.dir / "development.secrets-key";
  ASSERT_FALSE(fs::exists(keyFile));

  wb.reopen(true);  // a restart: the vault no longer knows the key
  auto locked = wb.store->load(false);
  ASSERT_FALSE(locked);
  EXPECT_TRUE(is(locked.error(), kLocked));
  EXPECT_TRUE(is(locked.error(), pelkan::vault::kNotFound));
  EXPECT_EQ(locked.error().message(), "the saved secrets could not be unlocked: not in the keychain");
  EXPECT_EQ(wb.store->save(Workspace{}).error().message(), "the workspace is not loaded")
      << "a failed load does not count as loaded";

  Workspace ws = wb.load(true);
  EXPECT_EQ(ws.lists[kindIndex("requests")][0], R"({"auth":{"token":"","username":"u"},"id":"r1"})");
  EXPECT_EQ(ws.lists[kindIndex("requests")][1], R"({"auth":{"token":"{{ref}}"},"id":"r2"})");
  EXPECT_EQ(ws.lists[kindIndex("environments")][0],
            R"({"id":"e1","variables":[{"key":"k","secret":true,"value":""}]})");
  EXPECT_FALSE(fs::exists(keyFile)) << "opening never creates a key";

  // Sent back unchanged, the emptied rows are rewritten; the untouched one is not.
  wb.save(ws);
  // These are r1 and e1. The store must count them as changed although they are just what load
  // returned, or the sealed text that no longer opens would stay in the database.
  EXPECT_EQ(wb.store->lastSave().written, 2);
  EXPECT_EQ(rowData(wb, "requests", "r1"), R"({"auth":{"token":"","username":"u"},"id":"r1"})");
  EXPECT_FALSE(fs::exists(keyFile)) << "empty text is never sealed";

  // The first secret entered afterwards creates the new key.
  ws.lists[kindIndex("requests")][0] = R"({"id":"r1","auth":{"token":"fresh"}})";
  wb.save(ws);
  EXPECT_TRUE(fs::exists(keyFile));
  wb.reopen(true);
  Workspace back = wb.load(false);
  EXPECT_EQ(back.lists[kindIndex("requests")][0], R"({"auth":{"token":"fresh"},"id":"r1"})");
}

TEST(Secrets, NoSecretReachesTheDatabaseFiles) {
  Workbench wb;
  wb.reopen();
  wb.load();
  std::mt19937_64 rng(20261220);
  // 26 + 26 + 10 = 62 characters, none of which JSON escapes, so a leaked secret would appear in
  // the files byte for byte.
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  auto secret = [&] {
    std::string s(24, ' ');
    for (char& c : s) c = alphabet[rng() % 62];
    return s;
  };
  std::vector<std::string> secrets;
  Workspace ws;
  for (int i = 0; i < 250; ++i) {
    std::string a = secret(), b = secret(), c = secret(), d = secret();
    secrets.insert(secrets.end(), {a, b, c, d});
    std::string n = std::to_string(i);
    ws.lists[kindIndex("requests")].push_back(R"({"id":"r)" + n + R"(","auth":{"type":"bearer","token":")" + a +
                                              R"(","secretOriginal":")" + b + R"("}})");
    // c stands before its secret flag and d after it: the order of the members must not decide
    // what is sealed.
    ws.lists[kindIndex("environments")].push_back(R"({"id":"e)" + n + R"(","variables":[{"key":"k","value":")" + c +
                                                  R"(","secret":true},{"key":"j","secret":true,"value":")" + d +
                                                  R"("}]})");
  }
  wb.save(ws);
  ASSERT_EQ(secrets.size(), 1000u);

  auto scan = [&](const char* when) {
    // The database, its write-ahead log and the log's shared-memory index; the last two may be
    // gone after the close.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      fs::path file = wb.dir / (std::string("workspace.db") + suffix);
      if (!fs::exists(file)) continue;
      std::string bytes = readFile(file);
      for (const auto& s : secrets) ASSERT_EQ(bytes.find(s), std::string::npos) << when << ": " << file;
    }
  };
  // Without a log the first scan would not cover the place where fresh writes go.
  ASSERT_TRUE(fs::exists(wb.dir / "workspace.db-wal"));
  scan("while open");
  ASSERT_TRUE(wb.store->close());  // the log is folded into the database
  scan("after close");

  // And they all come back.
  wb.reopen(true);
  Workspace back = wb.load();
  for (size_t i = 0; i < 250; ++i)
    EXPECT_EQ(back.lists[kindIndex("requests")][i], normalise(ws.lists[kindIndex("requests")][i]).value());
}
