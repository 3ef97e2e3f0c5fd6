// Command-line options of the programs: --help and --version, nothing else.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

namespace pelkan::cli {

struct Program {
  std::string_view name;  // as typed: "pelkan"
  std::string_view version;
  std::string_view help;        // the whole --help text
  bool takesArguments = false;  // plain words after the options are allowed
};

// Handles the options in argv. Returns the exit status when the program must
// stop here (0 after --help or --version, 2 for a wrong option), or nothing
// when it should go on.
inline std::optional<int> handle(const Program& p, int argc, char** argv) {
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i] ? argv[i] : "";
    if (!optionsEnd && a == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && (a == "--help" || a == "-h")) {
      std::fwrite(p.help.data(), 1, p.help.size(), stdout);
      return 0;
    } else if (!optionsEnd && (a == "--version" || a == "-V")) {
      std::printf("%.*s %.*s\n", int(p.name.size()), p.name.data(), int(p.version.size()), p.version.data());
      return 0;
    } else if (!optionsEnd && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "%.*s: unknown option '%.*s' (try '%.*s --help')\n", int(p.name.size()), p.name.data(),
                   int(a.size()), a.data(), int(p.name.size()), p.name.data());
      return 2;
    } else if (!p.takesArguments) {
      std::fprintf(stderr, "%.*s: unexpected argument '%.*s' (try '%.*s --help')\n", int(p.name.size()), p.name.data(),
                   int(a.size()), a.data(), int(p.name.size()), p.name.data());
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace pelkan::cli
