#pragma once
// fim.db holds the baseline that every later scan trusts, so it is opened only where no other
// user can have planted or changed it: a file of the process's own user that nobody else may
// write, not reached through a symbolic link. A missing one is made owner-only.
#include <string>

namespace FileIntegrity {

// Makes the file name in the host directory ready for SQLite's no-follow open: creates the
// file owner-only when it is missing, else checks it. openPath is the path to hand SQLite,
// with the directory's own links resolved, as a configured install path may well lead
// through one; false, with the reason, when the file is refused. A failure that is not a
// refusal (a missing directory) is left to SQLite's open to meet and report.
bool prepareDatabaseFile(const std::string& hostDirectory, const std::string& name, std::string& openPath,
                         std::wstring& refusal);

// One enforcement at a time per install directory: takes an exclusive advisory lock (flock) on
// "<name>.lock" beside the file, made owner-only when missing and refused as the file would be.
// While another process holds it, waits up to the host environment's lock wait. The
// descriptor that holds the lock, or -1 with the reason as a sentence.
int lockDatabaseFile(const std::string& hostDirectory, const std::string& name, std::wstring& reason);

}  // namespace FileIntegrity
