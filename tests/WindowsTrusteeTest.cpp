/*
 * Checks which trustees a file has, the rights each one gets and how each is named. seen() lists
 * the trustees of a path and asks each for its rights, and expectSeen() compares the result in
 * order, so the order of the listing is part of what is tested. Ownership, mode bits and access
 * lists are set through the host path first. The later tests count account lookups to show what an
 * AccountNameCache saves while it is in force.
 */
#include "FileCollectionSupport.h"
#include "FileInfo.h"
#include "agent/WindowsTrustee.h"

#include <gtest/gtest.h>

#include <sys/acl.h>
#include <unistd.h>

#include <map>
#include <optional>

namespace {

using fimtest::MappedDirectory;
using OVAL::WindowsTrustee;

// The three masks share bits, 0x120000 in all of them and 0x80 in read and execute, so they are
// joined with OR and never added. Read and write give 0x12019F, and all three 0x1201BF.
constexpr DWORD kRead = 0x120089;
constexpr DWORD kWrite = 0x120116;
constexpr DWORD kExecute = 0x1200A0;

struct Seen {
  std::wstring sid;
  DWORD rights;
  bool group;
};

// The trustees asked here come from a listing of the same path, so their rights are the ones found
// by that listing. trusteeOf() makes a trustee without one.
std::vector<Seen> seen(const std::wstring& path) {
  std::vector<WindowsTrustee> trustees;
  WindowsTrustee::trusteesFromFile(path, trustees);
  std::vector<Seen> result;
  for (const WindowsTrustee& trustee : trustees) {
    result.push_back({trustee.sidString(), trustee.effectiveRightsForFile(path), trustee.isGroup()});
  }
  return result;
}

void expectSeen(const std::vector<Seen>& actual, const std::vector<Seen>& expected) {
  // A failed ASSERT returns from this helper alone, and that needs a void function. It also keeps
  // the loop from indexing past a shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].sid, expected[i].sid) << i;
    EXPECT_EQ(actual[i].rights, expected[i].rights) << expected[i].sid;
    EXPECT_EQ(actual[i].group, expected[i].group) << expected[i].sid;
  }
}

// False when the file system keeps no access lists.
bool setAccessList(const std::string& hostPath, const char* text) {
  acl_t acl = acl_from_text(text);
  const bool set = acl != nullptr && acl_set_file(hostPath.c_str(), ACL_TYPE_ACCESS, acl) == 0;
  acl_free(acl);
  return set;
}

WindowsTrustee trusteeOf(const win32::Sid& sid) {
  std::vector<BYTE> binary = sid.binary();
  return WindowsTrustee(binary.data());
}

TEST(WindowsTrustee, GivesOwnerGroupAndEveryoneTheRightsOfTheirModeBits) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.sh", "#!/bin/sh\n");
  CHOWN_WITHOUT_ACCOUNT_OR_SKIP(dir.host("a.sh"));
  ::chmod(dir.host("a.sh").c_str(), 0751);
  // 0751 by digit: 7 is read, write and execute for the owner, 5 read and execute for the group, 1
  // execute for everyone. Everyone counts as a group.
  expectSeen(seen(path), {{L"S-1-22-1-4242", kRead | kWrite | kExecute, false},
                          {L"S-1-22-2-4343", kRead | kExecute, true},
                          {L"S-1-1-0", kExecute, true}});
  ::chmod(dir.host("a.sh").c_str(), 0);
  // Trustees without any right are still listed, with rights of 0.
  expectSeen(seen(path), {{L"S-1-22-1-4242", 0, false}, {L"S-1-22-2-4343", 0, true}, {L"S-1-1-0", 0, true}});
}

TEST(WindowsTrustee, AFileWithASpecialModeBitHasItsModeAsALastTrustee) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.sh", "#!/bin/sh\n");
  CHOWN_WITHOUT_ACCOUNT_OR_SKIP(dir.host("a.sh"));
  const std::vector<Seen> plain = {{L"S-1-22-1-4242", kRead | kWrite | kExecute, false},
                                   {L"S-1-22-2-4343", kRead | kExecute, true},
                                   {L"S-1-1-0", kRead | kExecute, true}};
  ::chmod(dir.host("a.sh").c_str(), 04755);
  std::vector<Seen> withMode = plain;
  // 2541 is 04755 in decimal, so the SID carries the special bit together with the permission
  // bits. The entry grants nothing and is no group.
  withMode.push_back({L"S-1-5-88-3-2541", 0, false});
  expectSeen(seen(path), withMode);
  std::vector<WindowsTrustee> trustees;
  WindowsTrustee::trusteesFromFile(path, trustees);
  EXPECT_EQ(trustees.back().formattedNameOrSid(), L"S-1-5-88-3-2541");
  ::chmod(dir.host("a.sh").c_str(), 0755);
  // Without the special bit the extra trustee is gone, though the permission bits are the same.
  expectSeen(seen(path), plain);
}

TEST(WindowsTrustee, AListedTrusteeAnswersFromItsListingForThatPathAlone) {
  MappedDirectory dir;
  const std::wstring listed = dir.write("listed.txt", "a");
  const std::wstring other = dir.write("other.txt", "b");
  ::chmod(dir.host("listed.txt").c_str(), 0644);
  ::chmod(dir.host("other.txt").c_str(), 0600);
  std::vector<WindowsTrustee> trustees;
  // The listing is taken while the mode is 0644. The mode is cleared afterwards, so an answer from
  // the listing differs from a fresh one.
  WindowsTrustee::trusteesFromFile(listed, trustees);
  ASSERT_EQ(trustees.size(), 3u);
  ::chmod(dir.host("listed.txt").c_str(), 0);
  // Index 2 is Everyone, after the owner and the group. It keeps the read right of 0644, while the
  // trustee made from the bare SID below sees the new mode and gets 0.
  EXPECT_EQ(trustees[2].effectiveRightsForFile(listed), kRead);  // as listed
  EXPECT_EQ(trustees[2].effectiveRightsForFile(other), 0u);      // read afresh
  EXPECT_EQ(trusteeOf(win32::Sid::everyone()).effectiveRightsForFile(listed), 0u);
}

TEST(WindowsTrustee, ListsTheNamedEntriesOfTheAccessListUnderItsMask) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "a");
  CHOWN_WITHOUT_ACCOUNT_OR_SKIP(dir.host("a.txt"));
  // The owner's own named entry never counts; the owning group's named entry adds to it.
  if (!setAccessList(dir.host("a.txt"),
                     "u::rw-,u:4242:rwx,u:4244:rwx,g::r--,g:4343:-w-,g:4345:r-x,m::rw-,o::---")) {
    GTEST_SKIP() << "the temporary file system keeps no access lists (errno " << errno << ")";
  }
  // The mask rw- cuts named entries and the owning group. User 4244 goes from rwx to rw, group
  // 4345 from r-x to r. The owning group joins r-- with its named -w- to rw. The owner has rw-
  // from its own entry, without the x of the named one. Named users come before named groups, and
  // Everyone is last.
  expectSeen(seen(path), {{L"S-1-22-1-4242", kRead | kWrite, false},
                          {L"S-1-22-2-4343", kRead | kWrite, true},
                          {L"S-1-22-1-4244", kRead | kWrite, false},
                          {L"S-1-22-2-4345", kRead, true},
                          {L"S-1-1-0", 0, true}});
}

TEST(WindowsTrustee, NamesAccountsAndFallsBackToTheSidText) {
  std::wstring name = L"untouched";
  EXPECT_FALSE(trusteeOf(win32::Sid::unixUser(fimtest::kUserWithoutAccount)).formattedName(name));
  // A failed lookup must leave the caller's string as it was.
  EXPECT_EQ(name, L"untouched");
  if (fimtest::hasNoAccount(fimtest::kUserWithoutAccount, fimtest::kGroupWithoutAccount)) {
    EXPECT_EQ(trusteeOf(win32::Sid::unixUser(4242)).formattedNameOrSid(), L"S-1-22-1-4242");
    EXPECT_EQ(trusteeOf(win32::Sid::unixGroup(4343)).formattedNameOrSid(), L"S-1-22-2-4343");
  }
  // A SID that is neither a Unix account nor Everyone has no name to look up: its text stands in,
  // and it is not taken for a group.
  EXPECT_EQ(trusteeOf(win32::Sid(5, {18})).formattedNameOrSid(), L"S-1-5-18");
  EXPECT_FALSE(trusteeOf(win32::Sid(5, {18})).isGroup());

  // The names of id 0 are read from the host's own account database, so the test does not depend
  // on what they are called there.
  const std::wstring rootUser = base::fromHostBytes(::getpwuid(0)->pw_name);
  const std::wstring rootGroup = base::fromHostBytes(::getgrgid(0)->gr_name);
  ASSERT_TRUE(trusteeOf(win32::Sid::unixUser(0)).formattedName(name));
  EXPECT_EQ(name, rootUser);
  EXPECT_EQ(trusteeOf(win32::Sid::unixGroup(0)).formattedNameOrSid(), rootGroup);
  EXPECT_EQ(trusteeOf(win32::Sid::everyone()).formattedNameOrSid(), L"Everyone");
}

// Counts the account lookups that reach the host.
class CountingAccounts : public fimtest::TestEnvironment {
 public:
  // User 5002 is set to have no account, which lets the tests tell a remembered failure from a
  // remembered name.
  CountingAccounts() {
    setUserName(5001, std::string("alice"));
    setUserName(5002, std::nullopt);
    setGroupName(6001, std::string("staff"));
  }
  bool userName(uid_t uid, std::string& name) override {
    // Counted before the answer is known, so failed lookups count too. The first access creates
    // the entry at 0.
    ++m_userLookups[uid];
    return TestEnvironment::userName(uid, name);
  }
  bool groupName(gid_t gid, std::string& name) override {
    ++m_groupLookups[gid];
    return TestEnvironment::groupName(gid, name);
  }
  // An id that was never asked for has no entry, so comparing whole maps also shows that no other
  // account was looked up.
  std::map<uid_t, int> m_userLookups;
  std::map<gid_t, int> m_groupLookups;
};

TEST(AccountNameCache, LooksEachAccountUpOnceWhileItLives) {
  CountingAccounts accounts;
  {
    OVAL::AccountNameCache cache;
    for (int i = 0; i < 3; ++i) {
      std::wstring name = L"untouched";
      EXPECT_TRUE(trusteeOf(win32::Sid::unixUser(5001)).formattedName(name));
      EXPECT_EQ(name, L"alice");
      name = L"untouched";
      EXPECT_FALSE(trusteeOf(win32::Sid::unixUser(5002)).formattedName(name));  // no account, also kept
      EXPECT_EQ(name, L"untouched");
      EXPECT_EQ(trusteeOf(win32::Sid::unixGroup(6001)).formattedNameOrSid(), L"staff");
    }
    // Three rounds, one lookup each: the missing account 5002 is remembered like the found ones.
    EXPECT_EQ(accounts.m_userLookups, (std::map<uid_t, int>{{5001, 1}, {5002, 1}}));
    EXPECT_EQ(accounts.m_groupLookups, (std::map<gid_t, int>{{6001, 1}}));
  }
  // Without one, every naming asks the host: a renamed account shows at once.
  accounts.setUserName(5001, std::string("alicia"));
  EXPECT_EQ(trusteeOf(win32::Sid::unixUser(5001)).formattedNameOrSid(), L"alicia");
  EXPECT_EQ(trusteeOf(win32::Sid::unixUser(5001)).formattedNameOrSid(), L"alicia");
  // One lookup through the cache and two without it.
  EXPECT_EQ(accounts.m_userLookups[5001], 3);
  EXPECT_EQ(OVAL::AccountNameCache::current(), nullptr);
}

TEST(AccountNameCache, FilesCollectedWhileItLivesCostOneLookupPerAccount) {
  MappedDirectory dir;
  CountingAccounts accounts;
  // Never used by name: it takes effect by being alive while the files are collected.
  const OVAL::AccountNameCache cache;
  for (int i = 0; i < 10; ++i) {
    FileIntegrity::FileInfo info(dir.write("f" + std::to_string(i), "x"),
                                 FileIntegrity::PathDefinition::COLLECTION_METADATA_ONLY);
    info.initialize();
  }
  // The process creates all ten files, so they share its effective user and group, and each is
  // looked up once.
  EXPECT_EQ(accounts.m_userLookups, (std::map<uid_t, int>{{::geteuid(), 1}}));
  EXPECT_EQ(accounts.m_groupLookups, (std::map<gid_t, int>{{::getegid(), 1}}));
}

TEST(AccountNameCache, TheInnermostIsInForceAndTheOuterComesBack) {
  CountingAccounts accounts;
  OVAL::AccountNameCache outer;
  // The name is thrown away; the call is made for the lookup it causes and for what the outer
  // cache then keeps.
  trusteeOf(win32::Sid::unixUser(5001)).formattedNameOrSid();
  {
    OVAL::AccountNameCache inner;
    EXPECT_EQ(OVAL::AccountNameCache::current(), &inner);
    trusteeOf(win32::Sid::unixUser(5001)).formattedNameOrSid();
  }
  EXPECT_EQ(OVAL::AccountNameCache::current(), &outer);
  trusteeOf(win32::Sid::unixUser(5001)).formattedNameOrSid();
  // The outer and the inner cache each cost one lookup. The last call costs none, because the
  // outer one still holds its answer.
  EXPECT_EQ(accounts.m_userLookups[5001], 2);
}

TEST(WindowsTrustee, RaisesForAFileItCannotRead) {
  MappedDirectory dir;
  std::vector<WindowsTrustee> trustees;
  for (const std::wstring& path : {dir.windows("missing.txt"), std::wstring(L"Y:\\a.txt")}) {
    EXPECT_THROW(WindowsTrustee::trusteesFromFile(path, trustees), std::runtime_error);
    // The rights of Everyone depend on the file as well, so this fails like the listing although
    // the SID needs no lookup.
    EXPECT_THROW(trusteeOf(win32::Sid::everyone()).effectiveRightsForFile(path), std::runtime_error);
  }
}

}  // namespace
