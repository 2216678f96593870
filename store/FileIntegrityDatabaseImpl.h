#pragma once
// What copies of one store share: the connection and where the file lies.
#include "FileIntegrityDatabase.h"

#include <sqlite3.h>

#include <string>

struct FileIntegrity::FileIntegrityDatabase::FileIntegrityDatabaseImpl {
  sqlite3* m_db = nullptr;
  bool m_isOpen = false;
  // The file's directory followed by a forward slash.
  std::wstring m_installPath;
  // Holds the install directory's lock while the store is open; -1 when closed.
  int m_lock = -1;
};
