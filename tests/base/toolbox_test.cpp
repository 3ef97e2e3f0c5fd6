// The shared toolbox: ASCII folding and trimming, strict UTF-8, SHA-256 and
// files on a real temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/sha256.h"
#include "base/utf8.h"

using namespace pelkan;
namespace fs = std::filesystem;

TEST(Ascii, FoldsOnlyAsciiLetters) {
  // Bytes of other scripts pass untouched (a Latin-1 locale's tolower would
  // turn 0xC9 into 0xE9 and break the UTF-8 sequence).
  EXPECT_EQ(ascii::lowered("Content-TYPE \xC4\xB0 \xC3\x89 I"), "content-type \xC4\xB0 \xC3\x89 i");
  // The t between the two accented letters is raised, while the bytes C3 A9 on either side stay as
  // they are.
  EXPECT_EQ(ascii::uppered("gzip, \xC3\xA9t\xC3\xA9"), "GZIP, \xC3\xA9T\xC3\xA9");

  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Content-Length", "content-length", true},
      {"LOCALHOST", "localhost", true},
      {"[", "{", false},  // 0x5B and 0x7B differ by 32 but are not letters
      {"@", "`", false},
      {"\xC3\x89", "\xC3\xA9", false},
      {"abc", "abcd", false},
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ascii::equalFold(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
}

TEST(Ascii, TrimsTheGivenBytesAtBothEnds) {
  EXPECT_EQ(ascii::trim("  \t a b \r\n"), "a b");
  EXPECT_EQ(ascii::trim(" \t\r\n"), "");
  EXPECT_EQ(ascii::trim(""), "");
  // C2 A0 is the no-break space in UTF-8.
  EXPECT_EQ(ascii::trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0") << "not Unicode's white space";
  // A second argument replaces the default set. Here \r is not in it, so trimming at the end stops
  // there and the space before it stays.
  EXPECT_EQ(ascii::trim(" x \r", " \t"), "x \r");
}

TEST(Utf8, StrictChecksAndRepair) {
  // Each offending byte becomes its own U+FFFD, written EF BF BD: the overlong C0 AF gives two and
  // F4 90 80 80 gives four. Good text around it comes through unchanged, and valid input is
  // returned as it was.
  struct Case {
    const char* label;
    std::string bytes;
    bool valid;
    std::string repaired;
  } cases[] = {
      {"ascii", "plain text", true, "plain text"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
      {"overlong slash", "a\xC0\xAFz", false, "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"overlong three bytes", "\xE0\x80\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut short at the end", "abcdefgh\xE2\x82", false, "abcdefgh\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"lone continuation after a long ASCII run", std::string(20, 'a') + "\x80", false,
       std::string(20, 'a') + "\xEF\xBF\xBD"},
      {"NUL is text", std::string("a\0b", 3), true, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(utf8::valid(c.bytes), c.valid);
    EXPECT_EQ(utf8::repaired(c.bytes), c.repaired);
    // Repair must always end in valid text, whatever went in.
    EXPECT_TRUE(utf8::valid(utf8::repaired(c.bytes)));
  }
  char32_t cp = 0;
  // The result is the number of bytes used, counted from the given offset: the sequence at offset
  // 1 takes 3.
  EXPECT_EQ(utf8::decodeAt("x\xE2\x82\xAC", 1, cp), 3u);
  EXPECT_EQ(cp, U'\u20AC');
  EXPECT_EQ(utf8::decodeAt("\xF0\x9F\x98\x80", 0, cp), 4u);
  EXPECT_EQ(cp, U'\U0001F600');
}

TEST(Sha256, KnownDigests) {
  // The base64 is taken over the 32 raw digest bytes, not over their hexadecimal text.
  EXPECT_EQ(base64::encode(sha256Bytes("")), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
  EXPECT_EQ(base64::encode(sha256Bytes("abc")), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  // The array form and the string form must hold the same bytes in the same order.
  Sha256 d = sha256("abc");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data()), d.size()), sha256Bytes("abc"));
}

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so it needs this writable copy.
    std::string t = (fs::temp_directory_path() / "pelkan-files-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() {
    // With an error code passed in, a failed clean-up does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Keeps the permission bits and drops the file type. st starts zeroed, so a failed stat reads as
// mode 0, which matches none of the modes expected here.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(Files, MakeDirectoriesCreatesOwnerOnlyParentsAndRefusesAFile) {
  TempDir tmp;
  const fs::path deep = tmp.path / "a" / "b" / "c";
  ASSERT_TRUE(files::makeDirectories(deep.string()));
  EXPECT_TRUE(fs::is_directory(deep));
  // The parents made along the way must be as private as the last directory.
  EXPECT_EQ(modeOf(tmp.path / "a"), 0700u);
  EXPECT_EQ(modeOf(deep), 0700u);
  EXPECT_TRUE(files::makeDirectories(deep.string() + "/")) << "existing directories are fine";

  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // loop uses it.
  std::ofstream(tmp.path / "plain") << "x";
  // The file blocks the path once as its last part and once in the middle. Both must read "Not a
  // directory", although mkdir itself would report for the first that the name already exists.
  for (const fs::path& p : {tmp.path / "plain", tmp.path / "plain" / "under"}) {
    auto r = files::makeDirectories(p.string());
    ASSERT_FALSE(r) << p;
    EXPECT_NE(r.error().message().find("mkdir " + (tmp.path / "plain").string()), std::string::npos)
        << r.error().message();
    EXPECT_NE(r.error().message().find("Not a directory"), std::string::npos) << r.error().message();
  }
}

TEST(Files, AtomicWriteReplacesWholeWithTheModeAndLeavesNoTemporary) {
  TempDir tmp;
  const std::string path = (tmp.path / "item").string();
  ::umask(077);
  // The umask of 077 just set would cut 0644 down to 0600 if the mode were only passed when
  // creating the file. The umask belongs to the whole process, so it is set again after the
  // writes.
  ASSERT_TRUE(files::writeAtomically(path, "first", 0644));
  EXPECT_EQ(modeOf(path), 0644u) << "the mode holds whatever the umask";
  // The second write must replace the mode along with the content. The explicit length of 7
  // carries the NUL through.
  ASSERT_TRUE(files::writeAtomically(path, std::string("se\0cond", 7), 0600));
  ::umask(022);
  EXPECT_EQ(files::readIfExists(path).value(), std::string("se\0cond", 7));
  EXPECT_EQ(modeOf(path), 0600u);
  // One entry means that only the item itself is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 1);

  // A missing file is a normal answer, success without content, whereas reading a directory below
  // is an error.
  EXPECT_EQ(files::readIfExists((tmp.path / "absent").string()).value(), std::nullopt);
  // The write does not create missing parent directories.
  auto missingDir = files::writeAtomically((tmp.path / "no" / "item").string(), "x");
  ASSERT_FALSE(missingDir);
  EXPECT_NE(missingDir.error().message().find("create "), std::string::npos) << missingDir.error().message();
  auto dirRead = files::readIfExists(tmp.path.string());
  ASSERT_FALSE(dirRead) << "a directory is not a file";
  EXPECT_NE(dirRead.error().message().find(tmp.path.string()), std::string::npos);
}
