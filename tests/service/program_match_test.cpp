#include "tastora/program_match.hpp"

#include <gtest/gtest.h>

namespace tastora {
namespace {

TEST(ProgramName, TakesTheTrimmedLowerCaseLastComponent) {
  struct Case {
    const char* path;
    const char* name;
  };
  for (const auto& c : {
           Case{R"(C:\Program Files\KeePass\KeePass.exe)", "keepass.exe"},
           Case{"C:/Tools/Notepad++.EXE", "notepad++.exe"},
           Case{"  Proton Pass.exe \t", "proton pass.exe"},
           Case{R"(C:\Programme\ÜBERSICHT.EXE)", "übersicht.exe"},
           Case{"ŽURNAL.exe", "žurnal.exe"},
           Case{"ПРОГРАММА.exe", "программа.exe"},
           Case{"/usr/bin/gedit", "gedit"},
           Case{"/usr/lib/libreoffice/program/soffice.bin", "soffice.bin"},
           Case{"", ""},
           Case{R"(C:\Folder\)", ""},
           Case{"folder/", ""},
       }) {
    EXPECT_EQ(programName(c.path), c.name) << c.path;
  }
}

TEST(IsExcluded, MatchesOnTheFileNameWithOptionalExe) {
  struct Case {
    const char* program;
    std::vector<std::string> list;
    bool excluded;
  };
  for (const auto& c : {
           Case{"keepass.exe", {"KeePass"}, true},
           Case{"keepass.exe", {R"(C:\Apps\KeePass.exe)"}, true},
           Case{"keepassxc.exe", {"keepass"}, false},
           Case{"keepass.exe", {"  keepass.exe  "}, true},
           Case{"keepass.exe", {}, false},
           Case{"", {"keepass.exe"}, false},
           Case{"notepad.exe", {"keepass.exe", "NOTEPAD"}, true},
           Case{"notepad.exe.exe", {"notepad.exe"}, false},
           Case{"exe", {""}, false},
           // Linux programs have no ".exe"; the default list names them with it.
           Case{"/usr/bin/keepassxc", {"keepassxc.exe"}, true},
           Case{"/usr/bin/keepassxc", {"keepass.exe"}, false},
           Case{"/usr/bin/keepassxc", {"KeePassXC"}, true},
           Case{".exe", {".exe"}, true},
           Case{"", {".exe"}, false},
       }) {
    EXPECT_EQ(isExcluded(c.program, c.list), c.excluded) << c.program;
  }
}

}  // namespace
}  // namespace tastora
