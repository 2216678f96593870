#pragma once
// The state of one monitored file at one moment, ordered and keyed by its full path.
#include "FimExport.h"
#include "PathDefinition.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <string>
#include <vector>

namespace FileIntegrity {

class CollectionScope;

class FIM_EXPORT FileInfo {
 public:
  enum FileInfoEnum : int {
    STATUS_UNCHANGED = 0,
    STATUS_ADDED = 1,
    STATUS_MODIFIED = 2,
    STATUS_DELETED = 3,
    STATUS_ACKNOWLEDGE = 4,
    STATUS_BASELINE_RESET = 5,
    STATUS_SCAN_COMPLETED = 6
  };

  enum TextConversionResult { CONVERSION_OK = 0, CONVERSION_TOO_LARGE = 1, CONVERSION_FAILED = 2 };

  struct FIM_PERMISSION_INFO {
    std::wstring m_trusteeName;
    unsigned int m_rights;
    bool m_isGroup;
  };

  // A current file, to be collected with initialize().
  FileInfo(const std::wstring& fullPath, PathDefinition::FimCollectionMode mode);
  // A stored record: the arguments are the columns of its baseline row.
  FileInfo(const std::wstring& fullPath, const std::vector<char>& md5, const std::vector<char>& sha1,
           const std::wstring& owner, const std::wstring& group,
           const boost::posix_time::ptime& createTime, const boost::posix_time::ptime& modifiedTime,
           unsigned long long size, unsigned int attributes, PathDefinition::FimCollectionMode mode,
           const std::vector<char>& permissionHash, const std::vector<char>& lastSentHash);
  // A record from policy text: hexadecimal digests and ISO extended times.
  FileInfo(const std::wstring& fullPath, const std::wstring& md5Text, const std::wstring& sha1Text,
           const std::wstring& owner, const std::wstring& group, const std::wstring& createTimeText,
           const std::wstring& modifiedTimeText, unsigned long long size, const std::wstring& statusText,
           unsigned int attributes, PathDefinition::FimCollectionMode mode,
           const std::wstring& permissionHashText, const std::wstring& lastSentHashText);
  FileInfo(const FileInfo& other);
  FileInfo& operator=(const FileInfo& other) = default;

  std::wstring getFullPathToFile() const;
  const std::vector<char>& getMD5Hash() const;
  const std::vector<char>& getSHA1Hash() const;
  const std::vector<char>& getPermissionHash() const;
  const std::vector<char>& getLastSentHash() const;
  std::wstring getMD5HashStr() const;
  std::wstring getSHA1HashStr() const;
  std::wstring getPermissionHashStr() const;
  std::wstring getLastSentHashStr() const;
  const std::vector<FIM_PERMISSION_INFO>& getPermissions() const;
  std::wstring getOwner() const;
  std::wstring getGroup() const;
  const boost::posix_time::ptime& getCreateTime() const;
  const boost::posix_time::ptime& getModifiedTime() const;
  unsigned long long getFilesize() const;
  FileInfoEnum getStatus() const;
  void setStatus(FileInfoEnum status);
  unsigned int getAttributes() const;
  PathDefinition::FimCollectionMode getCollectionMode() const;
  void setCollectionMode(PathDefinition::FimCollectionMode mode);
  bool initialized() const;
  int getModeWeight() const;
  // The directory holding the file, ending with one backslash.
  std::wstring getPath() const;
  std::wstring getFilename() const;

  static FileInfoEnum toFileInfoEnum(const std::wstring& text);
  static FileInfo createBaselineReset();
  static FileInfo createScanCompleted();

  // Whether the file changed against its baseline.
  bool operator==(const FileInfo& other) const;
  bool operator!=(const FileInfo& other) const;
  bool operator<(const FileInfo& other) const;
  // Whether the file falls under the rule's directory (or one below it) and file name.
  bool operator==(const PathDefinition& rule) const;

  // Collects the state from the file system, once.
  void initialize();
  // False when the collection found nothing at the path: the file was gone by then, and its
  // state is none of the file's. True for every record not collected.
  bool found() const;
  // The file's text, compressed and Base64-encoded.
  TextConversionResult getFileContents(std::wstring& text) const;

 protected:
  std::wstring hashToString(const std::vector<char>& digest, size_t length) const;
  void populateFileInfo();

 private:
  // What stands for a collection within one run: a stored row and the permission entries
  // that the run's earlier collection of the file found.
  friend class CollectionScope;

  static FileInfo createMarker(FileInfoEnum status);
  // populateFileInfo with the attribute word already queried.
  void populateFileInfo(unsigned int attributes);
  // False when a step wrote a line: such a collection is made afresh each time.
  bool collect();
  void takeStored(const FileInfo& row, const std::vector<FIM_PERMISSION_INFO>& permissions);

  std::wstring m_fullPath;
  std::vector<char> m_md5Hash;
  std::vector<char> m_sha1Hash;
  std::vector<char> m_permissionHash;
  std::vector<FIM_PERMISSION_INFO> m_permissions;
  std::vector<char> m_lastSentHash;
  std::wstring m_group;
  std::wstring m_owner;
  boost::posix_time::ptime m_createTime;
  boost::posix_time::ptime m_modifiedTime;
  unsigned long long m_filesize;
  FileInfoEnum m_status;
  bool m_initialized;
  unsigned int m_attributes;
  PathDefinition::FimCollectionMode m_collectionMode;
  bool m_found = true;
};

}  // namespace FileIntegrity
