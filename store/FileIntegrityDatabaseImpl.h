#pragma once
// What copies of one store share: the connection and where the file lies.
#include "FileIntegrityDatabase.h"
#include "store/SqlStatement.h"

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

struct FileIntegrity::FileIntegrityDatabase::FileIntegrityDatabaseImpl {
  sqlite3* m_db = nullptr;
  bool m_isOpen = false;
  // The file's directory followed by a forward slash.
  std::wstring m_installPath;
  // Holds the install directory's lock while the store is open; -1 when closed.
  int m_lock = -1;
  // The statements written once per row, kept prepared until the connection closes, by
  // their constant texts.
  std::map<const std::string*, std::unique_ptr<FileIntegrity::SqlStatement>> m_keptStatements;
};
