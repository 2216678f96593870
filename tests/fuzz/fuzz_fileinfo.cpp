// The record made from policy text. Lines, in order: MD5, SHA-1, creation time, modification
// time, status, permission digest, last-sent digest, full path, owner, group. A text that
// does not parse may raise a std::exception; anything else is a record of full-size digests
// whose times read back from the text the result document writes for them.
#include "FileInfo.h"
#include "FuzzInput.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <memory>

namespace {

using FileIntegrity::FileInfo;
using fimfuzz::require;

void checkTime(const boost::posix_time::ptime& time) {
  if (time.is_special()) return;
  const std::string text = boost::posix_time::to_iso_extended_string(time);
  require(boost::date_time::parse_delimited_time<boost::posix_time::ptime>(text, 'T') == time,
          "a record time reads back from its ISO extended text");
}

void checkRecord(const FileInfo& record) {
  require(record.getMD5Hash().size() == 16 && record.getMD5HashStr().size() == 32, "the MD5 digest is full-size");
  require(record.getSHA1Hash().size() == 20 && record.getSHA1HashStr().size() == 40, "the SHA-1 digest is full-size");
  require(record.getPermissionHash().size() == 20 && record.getPermissionHashStr().size() == 40,
          "the permission digest is full-size");
  require(record.getLastSentHash().size() == 20 && record.getLastSentHashStr().size() == 40,
          "the last-sent digest is full-size");
  require(record == record, "a record equals itself");
  checkTime(record.getCreateTime());
  checkTime(record.getModifiedTime());
  record.getPath();
  record.getFilename();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> lines = fimfuzz::lines(data, size);
  auto text = [&lines](size_t index) { return fimfuzz::wide(fimfuzz::line(lines, index)); };
  std::unique_ptr<FileInfo> record;
  try {
    record = std::make_unique<FileInfo>(text(7), text(0), text(1), text(8), text(9), text(2), text(3), size, text(4),
                                        0x20, FileIntegrity::PathDefinition::COLLECTION_HASHED, text(5), text(6));
  } catch (const std::exception&) {
    return 0;  // a text that does not parse: the caller decides what follows
  }
  checkRecord(*record);
  return 0;
}
