#pragma once
// Reads a whole text file as UTF-8 bytes, through the drive table. A UTF-16 file with a
// byte-order mark is converted to UTF-8 (without the mark); any other file must already be
// UTF-8. A file that is not text or cannot be read gives a failure code, never an exception.
#include <limits>
#include <string>

namespace AgentCommon {

class KstTextFileReader {
 public:
  enum ReadResult {
    READ_OPEN_FAILED = 0,  // missing, on no mapped drive, or not permitted
    READ_FAILED = 1,       // opened, but reading failed (a directory, an I/O error)
    READ_OK = 2,
    READ_NOT_TEXT = 3,     // a NUL character, malformed UTF-8 or malformed UTF-16
    READ_TOO_LARGE = 4     // more bytes than maxBytes
  };

  // text is replaced only on READ_OK. The read stops at the first block that takes the file
  // past maxBytes, so a file that grew since its size was looked at costs no more memory.
  ReadResult ReadWholeFile(const std::wstring& path, std::string& text,
                           unsigned long long maxBytes = std::numeric_limits<unsigned long long>::max()) const;
};

}  // namespace AgentCommon
