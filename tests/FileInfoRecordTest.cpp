/*
 * Pins down how a FileInfo record is built, compared and ordered. Records come from three routes:
 * raw digests as stored, text fields that are decoded, and a bare path with a mode; a fourth group
 * covers the two marker records. The routes differ in what an absent digest becomes, empty or
 * filled with zeros, and equality depends on that difference. The helpers build records that vary
 * in one or two fields, so each expectation can be traced to a single input.
 */
#include "FileInfo.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <set>

using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using boost::posix_time::ptime;

namespace {

// Takes ints because a braced list of char would refuse 0xFF as a narrowing conversion where char
// is signed; the cast keeps the bit pattern.
std::vector<char> bytes(std::initializer_list<int> values) {
  std::vector<char> result;
  for (int v : values) result.push_back(static_cast<char>(v));
  return result;
}

// Pads a short digest with zero bytes and cuts a long one: two bytes resized to 16 gain 14 zeros.
// The vector is taken by value, so the caller's copy is untouched.
std::vector<char> withZeros(std::vector<char> head, size_t size) {
  head.resize(size, 0);
  return head;
}

// The same time text serves as creation and modification time, so a refused text does not tell
// which of the two fields refused it. The SHA1 text stays empty.
FileInfo fromText(const std::wstring& md5, const std::wstring& lastSent = L"", const std::wstring& permission = L"",
                  const std::wstring& time = L"2012-03-04T05:06:07") {
  return FileInfo(L"C:\\a.txt", md5, L"", L"owner", L"group", time, time, 12, L"MODIFIED", 0x20,
                  PathDefinition::COLLECTION_HASHED, permission, lastSent);
}

// The permission digest decides how much equality looks at: pass an empty one for the short
// comparison, 20 bytes for the full one. Content digests are fixed, so they match between any two
// records made here.
FileInfo stored(const std::wstring& path, const std::vector<char>& permissionHash, unsigned int attributes = 0x20,
                const ptime& modified = ptime(boost::gregorian::date(2020, 1, 2))) {
  return FileInfo(path, std::vector<char>(16, 1), std::vector<char>(20, 2), L"owner", L"group",
                  ptime(boost::gregorian::date(2020, 1, 1)), modified, 10, attributes,
                  PathDefinition::COLLECTION_HASHED, permissionHash, {});
}

}  // namespace

TEST(FileInfoRecord, DigestTextIsUpperCaseHexOfEveryByte) {
  std::vector<char> md5;
  for (int i = 0; i < 16; ++i) md5.push_back(static_cast<char>(i));
  // 0xAB is negative where char is signed. Formatting it without going through an unsigned byte
  // would print sign-extended digits instead of AB.
  std::vector<char> sha1(20, static_cast<char>(0xAB));
  const FileInfo record(L"C:\\a", md5, sha1, L"", L"", ptime(), ptime(), 0, 0, PathDefinition::COLLECTION_HASHED,
                        {}, bytes({0xFF, 0x10}));
  EXPECT_EQ(record.getMD5HashStr(), L"000102030405060708090A0B0C0D0E0F");
  EXPECT_EQ(record.getSHA1HashStr(), L"ABABABABABABABABABABABABABABABABABABABAB");
  EXPECT_EQ(record.getPermissionHashStr(), L"");    // empty digest
  EXPECT_EQ(record.getLastSentHashStr(), L"FF10");  // a short stored digest gives what it holds
}

TEST(FileInfoRecord, TextConstructorDecodesDigestsIntoFullSizeFields) {
  // Two adjacent hex digits make one byte and the rest of the field stays zero. In "0a1" the lone
  // 1 is dropped; the 34-digit text loses its 17th byte, 10; in "0a-1b zz 2c" the other characters
  // are skipped. "no digits" does hold a hex digit, d, but it has no partner and gives no byte.
  const struct { std::wstring text; std::vector<char> md5; } cases[] = {
      {L"0a1B", withZeros(bytes({0x0A, 0x1B}), 16)},
      {L"000102030405060708090A0B0C0D0E0F10", withZeros(bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), 16)},
      {L"0a1", withZeros(bytes({0x0A}), 16)},
      {L"0a-1b zz 2c", withZeros(bytes({0x0A, 0x1B, 0x2C}), 16)},
      {L"", std::vector<char>(16, 0)},
      {L"no digits", std::vector<char>(16, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(fromText(c.text).getMD5Hash(), c.md5) << c.text;

  // The third argument is the permission text, so FF must turn up there and not in the last-sent
  // digest.
  const FileInfo record = fromText(L"", L"", L"ff");
  EXPECT_EQ(record.getSHA1Hash(), std::vector<char>(20, 0));
  EXPECT_EQ(record.getLastSentHash(), std::vector<char>(20, 0));  // not an empty digest
  EXPECT_EQ(record.getPermissionHash(), withZeros(bytes({0xFF}), 20));
}

TEST(FileInfoRecord, TextConstructorReadsFieldsStatusAndTimes) {
  // 5368709120 is 5 * 2^30 and does not fit in 32 bits; cut to 32 bits it would read 1073741824.
  // The attributes use the highest unsigned 32-bit value.
  const FileInfo record(L"C:\\a.txt", L"", L"", L"owner", L"group", L"2012-03-04T05:06:07",
                        L"2013-01-02T03:04:05.250000", 5368709120ull, L"NEW", 0xFFFFFFFF,
                        PathDefinition::COLLECTION_VERSION_TRACKED, L"", L"");
  EXPECT_EQ(record.getCreateTime(), ptime(boost::gregorian::date(2012, 3, 4), boost::posix_time::time_duration(5, 6, 7)));
  EXPECT_EQ(record.getModifiedTime(),
            ptime(boost::gregorian::date(2013, 1, 2), boost::posix_time::time_duration(3, 4, 5) +
                                                          boost::posix_time::milliseconds(250)));
  EXPECT_EQ(record.getStatus(), FileInfo::STATUS_ADDED);
  EXPECT_EQ(record.getFilesize(), 5368709120ull);
  EXPECT_EQ(record.getAttributes(), 0xFFFFFFFFu);
  EXPECT_EQ(record.getCollectionMode(), PathDefinition::COLLECTION_VERSION_TRACKED);
  EXPECT_EQ(record.getOwner(), L"owner");
  EXPECT_EQ(record.getGroup(), L"group");
  EXPECT_TRUE(record.initialized());
  EXPECT_TRUE(record.getPermissions().empty());

  // An empty or unreadable time throws; it does not quietly become not_a_date_time.
  EXPECT_THROW(fromText(L"", L"", L"", L""), std::exception);
  EXPECT_THROW(fromText(L"", L"", L"", L"yesterday"), std::exception);
}

TEST(FileInfoRecord, TextConstructorRefusesTimesOutsideTheCalendarOrUnreadableToBoost) {
  // Boost dates run from the year 1400 to 9999, and the two accepted rows are the outer ends. 25
  // hours on the last day would land in year 10000, so a valid date part alone is not enough.
  const struct { std::wstring time; bool accepted; } cases[] = {
      {L"9999-12-31T23:59:59.999999", true},
      {L"1400-01-01T00:00:00", true},
      {L"9999-12-31T25:00:00", false},             // the hours carry it past the last year
      {L"1400-01-01T-1:00:00", false},             // before the first year
      {L"2017-10-24T00:00:1\u00b000000", false},   // a long number holding a byte below '0'
      {L"2017-10-24\u00b021400-01-01T00", false},
      {L"2017-10-24T00:00:1+00000", false},
  };
  for (const auto& c : cases) {
    if (c.accepted) {
      EXPECT_NO_THROW(fromText(L"", L"", L"", c.time)) << c.time;
    } else {
      EXPECT_THROW(fromText(L"", L"", L"", c.time), std::exception) << c.time;
    }
  }
}

TEST(FileInfoRecord, StatusTexts) {
  // The match is exact, including case and trailing blanks. Unknown text gives STATUS_UNCHANGED
  // and does not throw.
  const struct { std::wstring text; FileInfo::FileInfoEnum status; } cases[] = {
      {L"ADDED", FileInfo::STATUS_ADDED},       {L"NEW", FileInfo::STATUS_ADDED},
      {L"MODIFIED", FileInfo::STATUS_MODIFIED}, {L"DELETED", FileInfo::STATUS_DELETED},
      {L"added", FileInfo::STATUS_UNCHANGED},   {L"", FileInfo::STATUS_UNCHANGED},
      {L"ADDED ", FileInfo::STATUS_UNCHANGED},
  };
  for (const auto& c : cases) EXPECT_EQ(FileInfo::toFileInfoEnum(c.text), c.status) << c.text;
}

TEST(FileInfoRecord, EqualityIgnoresMetadataWhenEitherPermissionDigestIsEmpty) {
  const FileInfo a = stored(L"C:\\a", {}, 0x20);
  // Differs from the first record in all but path and content digests. One empty permission digest
  // is enough to skip the metadata, whichever side of the comparison it is on.
  const FileInfo b(L"C:\\a", std::vector<char>(16, 1), std::vector<char>(20, 2), L"other", L"other",
                   ptime(), ptime(), 99, 0x1, PathDefinition::COLLECTION_METADATA_ONLY, std::vector<char>(20, 7),
                   std::vector<char>(20, 9));
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(b == a);
  EXPECT_FALSE(a != b);

  // Only the SHA1 counts here: 3 against 2 in each byte makes the records unequal even though the
  // metadata is skipped.
  FileInfo contentChanged(L"C:\\a", std::vector<char>(16, 1), std::vector<char>(20, 3), L"owner", L"group", ptime(),
                          ptime(), 10, 0x20, PathDefinition::COLLECTION_HASHED, {}, {});
  EXPECT_TRUE(a != contentChanged);
  EXPECT_TRUE(stored(L"C:\\a", {}) != stored(L"C:\\A", {}));
}

TEST(FileInfoRecord, EqualityComparesPermissionsAttributesAndTimesWhenBothDigestsExist) {
  const std::vector<char> permission(20, 0);  // as the text form gives for an empty permission text
  const FileInfo base = stored(L"C:\\a", permission);
  EXPECT_TRUE(base == stored(L"C:\\a", permission));
  // From here each line changes one field of the base record, so a field dropped from the
  // comparison fails its own line.
  EXPECT_TRUE(base != stored(L"C:\\a", std::vector<char>(20, 1)));
  EXPECT_TRUE(base != stored(L"C:\\a", permission, 0x21));
  EXPECT_TRUE(base != stored(L"C:\\a", permission, 0x20, ptime(boost::gregorian::date(2020, 1, 3))));
  // Two unset modification times count as equal, so such records do not look changed.
  EXPECT_TRUE(stored(L"C:\\a", permission, 0x20, ptime()) == stored(L"C:\\a", permission, 0x20, ptime()));

  // Size, owner, group, status, mode, last-sent digest never count.
  FileInfo other(L"C:\\a", std::vector<char>(16, 1), std::vector<char>(20, 2), L"x", L"y",
                 ptime(boost::gregorian::date(2020, 1, 1)), ptime(boost::gregorian::date(2020, 1, 2)), 1, 0x20,
                 PathDefinition::COLLECTION_VERSION_TRACKED, permission, std::vector<char>(20, 5));
  other.setStatus(FileInfo::STATUS_DELETED);
  EXPECT_TRUE(base == other);
}

TEST(FileInfoRecord, OrderIsByExactPath) {
  // The set relies on operator< alone, not on ==. The second C:\a is dropped as a duplicate, while
  // C:\A stays and comes first because 'A' (65) sorts before 'a' (97).
  std::set<FileInfo> files;
  for (const wchar_t* path : {L"C:\\b", L"C:\\a", L"C:\\A", L"C:\\a"}) {
    files.insert(FileInfo(path, PathDefinition::COLLECTION_HASHED));
  }
  std::vector<std::wstring> order;
  for (const FileInfo& f : files) order.push_back(f.getFullPathToFile());
  EXPECT_EQ(order, (std::vector<std::wstring>{L"C:\\A", L"C:\\a", L"C:\\b"}));
}

TEST(FileInfoRecord, PathAndModeConstructorStartsUncollected) {
  const FileInfo record(L"C:\\data\\a.txt", PathDefinition::COLLECTION_VERSION_TRACKED);
  EXPECT_FALSE(record.initialized());
  // Digests start empty here, unlike the text route, which fills them with zeros. An uncollected
  // record therefore compares without metadata.
  EXPECT_TRUE(record.getMD5Hash().empty());
  EXPECT_TRUE(record.getSHA1Hash().empty());
  EXPECT_TRUE(record.getPermissionHash().empty());
  EXPECT_TRUE(record.getLastSentHash().empty());
  EXPECT_TRUE(record.getCreateTime().is_not_a_date_time());
  EXPECT_EQ(record.getFilesize(), 0u);
  EXPECT_EQ(record.getAttributes(), 0u);
  EXPECT_EQ(record.getStatus(), FileInfo::STATUS_UNCHANGED);
  EXPECT_EQ(record.getModeWeight(), 2);
  // The directory keeps its trailing backslash, so path plus file name gives the full path again,
  // also directly under a drive root.
  EXPECT_EQ(record.getPath(), L"C:\\data\\");
  EXPECT_EQ(record.getFilename(), L"a.txt");
  EXPECT_EQ(FileInfo(L"C:\\a.txt", PathDefinition::COLLECTION_HASHED).getPath(), L"C:\\");
}

TEST(FileInfoRecord, MarkerRecords) {
  // Cut to whole seconds like the marker's own modification time. With fractions, a start at 10.7
  // s would be later than a marker stamped 10 s, and the check below would fail.
  const ptime before = boost::posix_time::second_clock::universal_time();
  const FileInfo reset = FileInfo::createBaselineReset();
  const FileInfo completed = FileInfo::createScanCompleted();
  EXPECT_EQ(reset.getStatus(), FileInfo::STATUS_BASELINE_RESET);
  EXPECT_EQ(completed.getStatus(), FileInfo::STATUS_SCAN_COMPLETED);
  for (const FileInfo& marker : {reset, completed}) {
    EXPECT_EQ(marker.getFullPathToFile(), L"N/A");
    EXPECT_EQ(marker.getCollectionMode(), PathDefinition::COLLECTION_METADATA_ONLY);
    EXPECT_EQ(marker.getMD5Hash(), std::vector<char>(16, 0));
    EXPECT_EQ(marker.getSHA1Hash(), std::vector<char>(20, 0));
    EXPECT_EQ(marker.getPermissionHash(), std::vector<char>(20, 0));
    // The last-sent digest is empty while the other three are filled with zeros.
    EXPECT_TRUE(marker.getLastSentHash().empty());
    EXPECT_FALSE(marker.initialized());
    EXPECT_GE(marker.getModifiedTime(), before);
    EXPECT_EQ(marker.getModifiedTime().time_of_day().fractional_seconds(), 0);
    EXPECT_GE(marker.getCreateTime(), marker.getModifiedTime());
  }
}
