#include "FileIntegrityMonitor.h"

namespace FileIntegrity {

// 2 MiB until a policy says otherwise; shared by every monitor in the process.
unsigned long long FileIntegrityMonitor::c_maxFileSize = 2097152;

unsigned long long FileIntegrityMonitor::maxFileSize() { return c_maxFileSize; }

void FileIntegrityMonitor::maxFileSize(unsigned long long value) { c_maxFileSize = value; }

}  // namespace FileIntegrity
