// tools/layering.py over small trees: what reaches up is found, what stays level or goes
// down is not.
#include "ProcessSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

// Each row lays out a small tree and runs the script on it: status 0 means no problem, 1 means a
// line on standard output names one.
TEST(Layering, FindsEveryIncludeThatReachesUp) {
  struct Case {
    std::map<std::string, std::string> files;  // path in the tree -> content
    int exitStatus;
    std::string problem;  // a line the check prints, or empty when it passes
  };
  // A header in include/ ranks with the directory that holds the .cpp of the same name:
  // FimEnforcer.h counts as policy, so model may not include it, and FileInfo.h counts as model. A
  // directory unknown to the script fails even without an include.
  const Case cases[] = {
      {{{"base/Text.h", ""},
        {"agent/Log.cpp", "#include \"base/Text.h\"\n#include \"Log.h\"\n"},
        {"agent/Log.h", ""},
        {"host/main.cpp", "#include <vector>\n#include \"agent/Log.h\"\n#include \"FimExport.h\"\n"},
        {"include/FimExport.h", ""},
        {"tests/Any.cpp", "#include \"host/main.cpp\"\n"}},
       0,
       ""},
      {{{"store/Rows.cpp", "#include \"results/Document.h\"\n"}, {"results/Document.h", ""}}, 0, ""},
      {{{"win32/File.cpp", "#include \"agent/Log.h\"\n"}, {"agent/Log.h", ""}},
       1,
       "win32/File.cpp includes agent/Log.h, a layer above its own"},
      {{{"model/Rule.cpp", "#  include \"FimEnforcer.h\"\n"}, {"include/FimEnforcer.h", ""}, {"policy/FimEnforcer.cpp", ""}},
       1,
       "model/Rule.cpp includes FimEnforcer.h, a layer above its own"},
      {{{"include/FileInfo.h", "#include \"FimEnforcer.h\"\n"},
        {"model/FileInfo.cpp", ""},
        {"include/FimEnforcer.h", ""},
        {"policy/FimEnforcer.cpp", ""}},
       1,
       "include/FileInfo.h includes FimEnforcer.h, a layer above its own"},
      {{{"extra/Tool.cpp", ""}}, 1, "extra/ holds sources but is in no layer of tools/layering.py"},
  };
  for (const Case& c : cases) {
    fimtest::TempDir tree;
    for (const auto& file : c.files) {
      const std::string path = tree.path() + "/" + file.first;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      fimtest::writeFile(path, file.second);
    }
    const fimtest::ProgramRun run = fimtest::runProgram(PYTHON3_PROGRAM, {LAYERING_SCRIPT, tree.path()}, {}, tree.path());
    // The map is sorted, so the trace shows the first path by name, not the first one written in
    // the row.
    SCOPED_TRACE(c.files.begin()->first);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out << run.err;
    // Python also exits with 1 on an uncaught exception; an empty standard error tells a reported
    // problem from a crash.
    EXPECT_EQ(run.err, "");
    if (!c.problem.empty()) {
      // The added newline makes the match run to the end of the printed line.
      EXPECT_NE(run.out.find(c.problem + "\n"), std::string::npos) << run.out;
    }
  }
}
