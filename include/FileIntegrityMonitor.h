#pragma once
// The scan engine's monitor.
namespace FileIntegrity {

class FileIntegrityMonitor {
 public:
  // The process-wide size limit, in bytes, for the text copies of version-tracked files.
  static unsigned long long maxFileSize();
  // Unchecked: 0 is accepted and leaves room only for empty files.
  static void maxFileSize(unsigned long long value);

 private:
  static unsigned long long c_maxFileSize;
};

}  // namespace FileIntegrity
