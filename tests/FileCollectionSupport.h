#pragma once
// A temporary directory mapped as drive Q:, and helpers that lay out files in it.
#include "TestSupport.h"
#include "base/HostText.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>

namespace fimtest {

class MappedDirectory {
 public:
  MappedDirectory() : m_drive(L'Q', m_directory.path()) {}

  std::string host(const std::string& name) const { return m_directory.path() + "/" + name; }
  // Q:\name, each '/' of the name a backslash.
  std::wstring windows(const std::string& name) const {
    std::wstring text = L"Q:\\" + base::fromHostBytes(name);
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return text;
  }
  std::wstring write(const std::string& name, const std::string& bytes) const {
    std::ofstream(host(name), std::ios::binary) << bytes;
    return windows(name);
  }
  std::wstring makeDirectory(const std::string& name) const {
    ::mkdir(host(name).c_str(), 0755);
    return windows(name);
  }
  // False when this file system keeps no user extended attributes.
  bool setDosAttributes(const std::string& name, const std::string& value) const {
    return ::setxattr(host(name).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
  }

 private:
  TempDir m_directory;
  ScopedDrive m_drive;
};

// Ids that the permission tests give files; the tests check that no account has them.
constexpr uid_t kUserWithoutAccount = 4242;
constexpr gid_t kGroupWithoutAccount = 4343;

inline bool hasNoAccount(uid_t uid, gid_t gid) { return ::getpwuid(uid) == nullptr && ::getgrgid(gid) == nullptr; }

}  // namespace fimtest

// Skips the test unless the file can be given an owner and group that no account has
// (which takes root, as in CI).
#define CHOWN_WITHOUT_ACCOUNT_OR_SKIP(hostPath)                                                          \
  do {                                                                                                   \
    if (!fimtest::hasNoAccount(fimtest::kUserWithoutAccount, fimtest::kGroupWithoutAccount)) {           \
      GTEST_SKIP() << "an account has id 4242 or 4343 on this host";                                     \
    }                                                                                                    \
    if (::chown((hostPath).c_str(), fimtest::kUserWithoutAccount, fimtest::kGroupWithoutAccount) != 0) { \
      GTEST_SKIP() << "cannot give a file another owner (errno " << errno << "); run as root";           \
    }                                                                                                    \
  } while (0)

// Skips the test when the temporary file system cannot hold user.DOSATTRIB.
#define SET_DOS_ATTRIBUTES_OR_SKIP(directory, name, value)                                   \
  do {                                                                                       \
    if (!(directory).setDosAttributes((name), (value))) {                                    \
      GTEST_SKIP() << "the temporary file system keeps no user extended attributes (errno " \
                   << errno << ")";                                                          \
    }                                                                                        \
  } while (0)
