/*
 * Checks the binary and text forms of SIDs and the owner and group that GetNamedSecurityInfoW
 * reports for a file. Unix ids are carried in SIDs of authority 22, with a first sub-authority of
 * 1 for users and 2 for groups. The tests turn the returned pointers back into Sid objects and
 * compare their texts.
 */
#include "FileCollectionSupport.h"
#include "win32/Security.h"

#include <gtest/gtest.h>

namespace {

using fimtest::MappedDirectory;

TEST(Sid, WritesAndReadsTheBinaryForm) {
  const win32::Sid user = win32::Sid::unixUser(4242);
  std::vector<BYTE> binary = user.binary();
  // One byte of revision, one for the count, six of authority and two sub-authorities of four
  // bytes each: 1 + 1 + 6 + 8 = 16.
  ASSERT_EQ(binary.size(), 16u);
  EXPECT_EQ(binary[0], 1);   // revision
  EXPECT_EQ(binary[1], 2);   // sub-authorities
  EXPECT_EQ(binary[7], 22);  // authority, most significant byte first
  const win32::Sid back = win32::Sid::fromBinary(binary.data());
  EXPECT_TRUE(back == user);
  std::uint32_t id = 0;
  EXPECT_TRUE(back.unixUserId(id));
  EXPECT_EQ(id, 4242u);
  // The first sub-authority is 1, a user, so asking for a group id must fail even though the
  // authority matches.
  EXPECT_FALSE(back.unixGroupId(id));

  EXPECT_EQ(user.text(), L"S-1-22-1-4242");
  EXPECT_EQ(win32::Sid::unixGroup(0).text(), L"S-1-22-2-0");
  EXPECT_EQ(win32::Sid::everyone().text(), L"S-1-1-0");
  // 0104755 without its file type is 04755, which is 2048 + 448 + 40 + 5 = 2541 in decimal.
  EXPECT_EQ(win32::Sid::unixMode(0104755).text(), L"S-1-5-88-3-2541");  // the file type is not kept
  EXPECT_EQ(win32::Sid(5, {18}).text(), L"S-1-5-18");
  EXPECT_FALSE(win32::Sid(5, {18}).unixUserId(id));
  EXPECT_THROW(win32::Sid::fromBinary(nullptr), std::invalid_argument);
}

TEST(NamedSecurityInfo, GivesTheOwnerAndGroupOfTheFileAsUnixAccountSids) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "a");
  CHOWN_WITHOUT_ACCOUNT_OR_SKIP(dir.host("a.txt"));
  PSID owner = nullptr;
  PSID group = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, &owner, &group, nullptr,
                                  nullptr, &descriptor),
            ERROR_SUCCESS);
  ASSERT_NE(descriptor, nullptr);
  // owner and group point into the descriptor, so they are read before LocalFree releases it.
  // LocalFree answers null on success.
  EXPECT_EQ(win32::Sid::fromBinary(owner).text(), L"S-1-22-1-4242");
  EXPECT_EQ(win32::Sid::fromBinary(group).text(), L"S-1-22-2-4343");
  EXPECT_EQ(LocalFree(descriptor), nullptr);
}

TEST(NamedSecurityInfo, AnswersOnlyWhatWasAskedFor) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "a");
  PSID owner = nullptr;
  PSID group = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, GROUP_SECURITY_INFORMATION, &owner, &group, nullptr,
                                  nullptr, &descriptor),
            ERROR_SUCCESS);
  // A place for the owner was passed, but its flag was not, so the pointer keeps its null.
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(win32::Sid::fromBinary(group).text(), L"S-1-22-2-" + std::to_wstring(::getgid()));
  LocalFree(descriptor);
}

TEST(NamedSecurityInfo, FailsWithAWindowsErrorCode) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "a");
  struct Case {
    std::wstring path;
    SE_OBJECT_TYPE type;
    SECURITY_INFORMATION information;
    DWORD error;
  };
  const SECURITY_INFORMATION both = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;
  // One unsupported bit fails the whole request, even beside the two supported ones. After a
  // failure nothing is handed out, so there is nothing to free.
  const Case cases[] = {
      {dir.windows("missing.txt"), SE_FILE_OBJECT, both, ERROR_FILE_NOT_FOUND},
      {L"Y:\\a.txt", SE_FILE_OBJECT, both, ERROR_FILE_NOT_FOUND},
      {path, SE_UNKNOWN_OBJECT_TYPE, both, ERROR_INVALID_PARAMETER},
      {path, SE_FILE_OBJECT, both | 0x4, ERROR_NOT_SUPPORTED},  // an access list
  };
  for (const Case& c : cases) {
    PSID owner = nullptr;
    PSID group = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoW(c.path.c_str(), c.type, c.information, &owner, &group, nullptr, nullptr,
                                    &descriptor),
              c.error);
    EXPECT_EQ(descriptor, nullptr);
    EXPECT_EQ(owner, nullptr);
  }
}

}  // namespace
