#pragma once
// One include or exclude rule: a directory pattern, a file-name pattern, the recurse and
// follow-links flags, and the collection mode of every file the rule covers.
#include "FimExport.h"

#include <string>

namespace FileIntegrity {

class FIM_EXPORT PathDefinition {
 public:
  // 32 bits wide, so that any stored number is a value of the type.
  enum FimCollectionMode : int {
    COLLECTION_HASHED = 0,
    COLLECTION_VERSION_TRACKED = 1,
    COLLECTION_METADATA_ONLY = 2
  };

  PathDefinition();
  ~PathDefinition();

  bool operator==(const PathDefinition& other) const;
  bool operator!=(const PathDefinition& other) const;

  void setFilename(const std::wstring& name);
  const std::wstring& getFilename() const;
  // Keeps the text with one trailing backslash.
  void setPath(const std::wstring& path);
  const std::wstring& getPath() const;
  // The directory pattern with its %NAME% references expanded.
  std::wstring getExpandedPath() const;
  std::wstring getPathGlob() const;
  std::wstring getFilenameGlob() const;

  FimCollectionMode getCollectionMode() const;
  void setCollectionMode(FimCollectionMode mode);
  int getModeWeight() const;
  // The weight that decides between rules covering one file: version tracking 2,
  // hashing 1, metadata only 0.
  static int getModeWeight(FimCollectionMode mode);

  bool m_recurse;
  bool m_followSymlinks;

 private:
  FimCollectionMode m_collectionMode;
  std::wstring m_path;
  std::wstring m_filename;
};

}  // namespace FileIntegrity
