#pragma once

#include <cstdint>
#include <string>

// Small file jobs for the whole client. Paths are GBK byte strings, as the
// rest of the core keeps them; this is the one place where such a path meets
// the file system, whose names are UTF-8.

// A GBK path as the file system names it (UTF-8 bytes).
std::string NativePath(const std::string& path);

// True when the path names a file that can be opened for reading (a folder
// is not a file).
bool FileExists(const std::string& path);

// Replaces the file with the first len bytes of data. The new content is
// written beside the file and renamed over it, so the old content stays
// whole until the new one is complete. True when all of it was written.
bool WriteWholeFile(const std::string& path, const std::string& data, int len);

// Appends len bytes, creating the file when missing; true when all of them
// were written.
bool AppendToFile(const std::string& path, const char* data, int len);

// The file's size in bytes; -1 when the file cannot be examined.
int64_t GetFileLength(const std::string& path);

// Reads the file as text: at most its first 1 MiB, up to the first zero
// byte. True when the file could be opened.
bool ReadWholeFile(std::string& out, const std::string& path);

// True when nothing stands in the way of writing the file: it is missing, or
// it can be opened for appending (a running program's file cannot).
bool IsFileWritable(const std::string& path);

// True when the file or folder is missing or this process may write it, by
// its rights alone: nothing is opened, so the file of a database open in
// this process is checked safely (closing another descriptor of it would
// drop the database's locks).
bool IsPlaceWritable(const std::string& path);

// The bytes of the first line without its line feed (a carriage return
// stays). Empty when the file cannot be opened for reading and writing.
std::string ReadFileLine(const std::string& path);

// The last-write time as "Y-M-D hh:mm:ss" of the UTC date with 8 added to the
// UTC hour alone, without carry into the date (hours run 8 to 31). Stamps
// stored in the fax-box database were made with exactly this text. Empty
// when the file cannot be opened for reading and writing.
std::string GetFileTimeText(const std::string& path);

// Makes the folder and everything below it private to the owner: folders
// 0700, files 0600. Links are left alone (neither changed nor followed).
// The folder itself is narrowed last, so that a walk cut short leaves it
// open. False when some entry could not be changed.
bool MakePrivate(const std::string& folder);

// MakePrivate for a folder that is not the owner's alone yet; one that is
// (0700) was narrowed whole before, and what is made in it since is
// private or shut in by it: it is not walked again.
bool MakePrivateOnce(const std::string& folder);

// Makes every missing folder of the path. As with a path handed to the
// Windows original, only the part up to the last '/' is taken as folders: a
// folder path must end with '/'.
bool MakeDirPath(const std::string& path);
